// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ContentView.h"

#include "desktop/BackgroundTask.h"
#include "library/LibraryStore.h"
#include "library/LocalFileUrl.h"
#include "platform/Log.h"
#include "shell/DetailArea.h"
#include "shell/DropHighlight.h"
#include "shell/EmptyModeScreen.h"
#include "shell/FileDropTarget.h"
#include "shell/IncomingRouter.h"
#include "shell/ModeScreens.h"
#include "shell/PatientPill.h"
#include "shell/PersistenceAlerts.h"
#include "shell/ShellColors.h"
#include "ui/WindowTheme.h"
#include "shell/SliceWarningBanner.h"
#include "shell/StartupTrace.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QThreadPool>
#include <QtCore/QVariantAnimation>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>

namespace quor::shell {

namespace {

// Places every child of the main window by hand and sends incoming files to the right screen. The
// animation, store signals, resizes and layout requests all end in `layoutChildren`, which sets
// positions and stacking in one pass. `m_showLibrary` holds the state the library is heading for,
// while the animation's value holds how far the panel has slid; the two differ during a slide.
// Dropped files and items from outside share `offerToShownScreen` and then `routeIncoming`, which
// classifies on a background task and opens the item afterwards.
constexpr int sidebarWidth = 330;
constexpr int sidebarTop = 40;
constexpr int sidebarInset = 14;
constexpr int tabAreaLeading = 70;
constexpr int tabAreaTop = 12;
constexpr int libraryAnimationMs = 180;

/// The dimming layer behind the sidebar; its opacity follows the slide.
class Scrim : public QWidget {
public:
    // `paintEvent` fills with a translucent colour, so Qt must not put a background of its own
    // under it.
    explicit Scrim(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }
    // Takes 0 (clear) to 1 (full dimming). The level multiplies the palette colour's own alpha, so
    // an alpha of 0.4 at level 0.5 paints as 0.2.
    void setLevel(double level)
    {
        m_level = level;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor colour = ui::QuorPalette::scrim();
        colour.setAlphaF(static_cast<float>(colour.alphaF() * m_level));
        painter.fillRect(rect(), colour);
    }

private:
    double m_level = 0;
};

/// The large glass panel that holds the sidebar.
class SidebarPanel : public QWidget {
public:
    explicit SidebarPanel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintGlassPlate(painter, QRectF(rect()), 14, ui::QuorGlassWeight::large);
    }
    // The panel has no layout, so a child follows its size only through this loop. A child added
    // later gets no resize from here and needs a first geometry of its own, which `buildSidebar`
    // sets.
    void resizeEvent(QResizeEvent*) override
    {
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setGeometry(rect());
    }
};

// One local file is enough: a drag mixing files and web links counts, and `handleDrop` later
// leaves the links out. A drag with web links alone is refused.
bool isFileDrag(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

ContentView::ContentView(library::LibraryStore& store, const ModeScreens& screens, ModeSwitches switches,
                         QWidget* parent)
    : QWidget(parent), m_store(store), m_screens(screens)
{
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, ui::windowBackgroundColour());
    setPalette(background);

    markStartup("content view: begin");
    m_detail = new DetailArea(store, screens, switches, this);
    markStartup("detail area");

    m_scrim = new Scrim(this);
    // The scrim covers the whole view but lies under the panel, so the filter sees the clicks
    // beside the sidebar and not those inside it.
    m_scrim->installEventFilter(this);
    m_scrim->hide();
    m_sidebarPanel = new SidebarPanel(this);
    m_sidebarPanel->setObjectName(QStringLiteral("sidebarPanel"));
    m_sidebarPanel->hide();

    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(libraryAnimationMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this] { layoutChildren(); });
    // Runs only when a slide reaches its end, as `stop()` does not emit `finished`. A slide
    // reversed halfway therefore hides nothing early, and after a slide out the scrim is gone and
    // no longer catches clicks.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        m_scrim->setVisible(m_showLibrary);
        m_sidebarPanel->setVisible(m_showLibrary);
    });

    m_highlight = new DropHighlight(this);
    m_banner = new SliceWarningBanner(store, this);
    m_failureBanner = new SliceWarningBanner(store, this, SliceWarningBanner::Topic::openFailure);
    m_alerts = new PersistenceAlerts(this, this);
    m_alerts->listenToStores();

    auto* libraryShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    libraryShortcut->setContext(Qt::WindowShortcut);
    connect(libraryShortcut, &QShortcut::activated, this, &ContentView::toggleLibrary);
    connect(&store, &library::LibraryStore::libraryToggleRequestChanged, this, &ContentView::toggleLibrary);
    connect(&store, &library::LibraryStore::openTabsChanged, this, &ContentView::rebuildTabArea);
    // Both banners change height or visibility with their message, and the second sits under the
    // first, so either change needs a full layout.
    connect(&store, &library::LibraryStore::sliceWarningChanged, this, &ContentView::layoutChildren);
    connect(&store, &library::LibraryStore::lastErrorChanged, this, &ContentView::layoutChildren);

    // Must come after all the children exist: it ends in `layoutChildren`, which uses the detail
    // area, slide, scrim, panel, highlight and both banners without null checks.
    rebuildTabArea();
    markStartup("content view: done");
}

ContentView::~ContentView() = default;

// The result is the tab area's right edge, its left offset included: a width of 200 gives 270. A
// width of 0 means not measured yet and gives 0, not 70.
double ContentView::patientPillTrailing(bool libraryShown, std::size_t openTabs, double pillWidth)
{
    if (libraryShown || openTabs == 0 || pillWidth <= 0)
        return 0;
    return pillWidth + tabAreaLeading;
}

void ContentView::buildSidebar()
{
    if (m_sidebar)
        return;
    m_sidebar = m_screens.sidebar ? m_screens.sidebar(m_store, m_detail) : nullptr;
    // The factory may be missing or return null. The placeholder keeps `m_sidebar` set, so later
    // calls return early.
    if (!m_sidebar)
        m_sidebar = new EmptyModeScreen(QStringLiteral("Библиотека"), EmptyModeScreen::Backdrop::none);
    m_sidebar->setParent(m_sidebarPanel);
    m_sidebar->setGeometry(m_sidebarPanel->rect());
    m_sidebar->show();
}

void ContentView::toggleLibrary()
{
    setLibraryShown(!m_showLibrary);
}

void ContentView::hideLibrary()
{
    setLibraryShown(false);
}

// Asking for the state already set does nothing: no slide starts and no signal goes out. This lets
// `hideLibrary` be called at any time.
void ContentView::setLibraryShown(bool shown)
{
    if (shown == m_showLibrary)
        return;
    // Set before the rest because `rebuildTabArea` and the `finished` handler both read it.
    m_showLibrary = shown;
    buildSidebar();
    m_scrim->show();
    m_sidebarPanel->show();
    m_sidebarPanel->raise();
    // A toggle during a slide continues from where the panel is: closing at 0.6 runs from 0.6 to 0
    // instead of jumping to 1 first. The state has to be read before `stop()`, after which it
    // would no longer be Running.
    const double from = m_slide->state() == QAbstractAnimation::Running ? m_slide->currentValue().toDouble()
                                                                         : (shown ? 0.0 : 1.0);
    m_slide->stop();
    m_slide->setStartValue(from);
    m_slide->setEndValue(shown ? 1.0 : 0.0);
    m_slide->start();
    rebuildTabArea();
    emit libraryShownChanged(shown);
}

// With one open study the pill is wanted, with two or more the tab bar; without a bar factory the
// pill stays for any number. The widget is rebuilt only when the kind changes, so a third tab
// keeps the existing bar.
void ContentView::rebuildTabArea()
{
    const std::size_t tabs = m_store.openTabs().size();
    const bool wanted = !m_showLibrary && tabs > 0;
    const bool wantBar = tabs >= 2 && static_cast<bool>(m_screens.tabBar);
    if (!wanted) {
        // Hidden, not deleted: a click on the pill leads here through `toggleLibrary`, and
        // deleting it would destroy the sender while its signal is still being delivered.
        if (m_tabArea)
            m_tabArea->hide();
    } else if (!m_tabArea || wantBar != m_tabAreaIsBar) {
        // The `QPointer` turns null on deletion, so if the bar factory returns null the checks
        // below and in `layoutChildren` hold.
        delete m_tabArea;
        if (wantBar) {
            m_tabArea = m_screens.tabBar(m_store, [this] { toggleLibrary(); });
        } else {
            auto* pill = new PatientPill(m_store);
            connect(pill, &QAbstractButton::clicked, this, &ContentView::toggleLibrary);
            m_tabArea = pill;
        }
        m_tabAreaIsBar = wantBar;
        if (m_tabArea) {
            m_tabArea->setParent(this);
            m_tabArea->setObjectName(QStringLiteral("tabArea"));
            // The width can change outside `layoutChildren`; the filter passes each resize and
            // show on to `updatePillTrailing`.
            m_tabArea->installEventFilter(this);
            m_tabArea->show();
        }
    } else {
        m_tabArea->show();
    }
    // Needed even when the area was just hidden, because the layout also resets the trailing value
    // to 0 for the screens below.
    layoutChildren();
}

void ContentView::updatePillTrailing()
{
    // Measured only while visible; a hidden tab area keeps its last width. Before the window first
    // appears the width stays 0 until the Show event reaches `eventFilter`.
    if (m_tabArea && m_tabArea->isVisible())
        m_pillWidth = m_tabArea->width();
    m_detail->setPillTrailing(patientPillTrailing(m_showLibrary, m_store.openTabs().size(), m_pillWidth));
}

// Each `raise()` puts its widget above those raised before it, so the order of the calls here is
// the stacking order. Moving a block changes what covers what.
void ContentView::layoutChildren()
{
    m_detail->setGeometry(rect());
    // Before the first slide the animation has no start or end value and its current value is
    // invalid, so the level comes from the flag.
    const double level = m_slide->currentValue().isValid() ? m_slide->currentValue().toDouble()
                                                            : (m_showLibrary ? 1.0 : 0.0);
    m_scrim->setGeometry(rect());
    static_cast<Scrim*>(m_scrim)->setLevel(level);
    const int hiddenX = -(sidebarWidth + sidebarInset);
    // Runs from just outside the left edge to the inset: level 0 gives -344, level 0.5 gives -165
    // and level 1 gives 14.
    const int x = hiddenX + static_cast<int>(std::lround((sidebarInset - hiddenX) * level));
    m_sidebarPanel->setGeometry(x, sidebarTop, sidebarWidth, std::max(0, height() - sidebarTop - sidebarInset));
    m_scrim->raise();
    m_sidebarPanel->raise();
    if (m_tabArea) {
        // No layout sizes the tab area, so it is fitted to its content before it is placed.
        m_tabArea->adjustSize();
        m_tabArea->move(tabAreaLeading, tabAreaTop);
        m_tabArea->raise();
    }
    m_highlight->setGeometry(rect());
    m_highlight->raise();
    const int bannerWidth = std::max(0, width() - 48);
    m_banner->setGeometry(24, 8, bannerWidth, m_banner->heightFor(bannerWidth));
    m_banner->raise();
    // `bottom()` is the last row inside the banner, hence the extra 1 before the gap of 8: a first
    // banner 40 high ends at row 47 and the second starts at 56. `isVisibleTo` also works before
    // the window itself is shown.
    const int failureTop = m_banner->isVisibleTo(this) ? m_banner->geometry().bottom() + 1 + 8 : 8;
    m_failureBanner->setGeometry(24, failureTop, bannerWidth, m_failureBanner->heightFor(bannerWidth));
    m_failureBanner->raise();
    updatePillTrailing();
}

bool ContentView::event(QEvent* event)
{
    // The tab area has no layout above it: when its text changes (the pill learns the
    // patient's name only after the tab has opened) it asks its parent for a new layout,
    // and that request lands here.
    if (event->type() == QEvent::LayoutRequest)
        layoutChildren();
    return QWidget::event(event);
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    // The press is consumed, so it closes the library without also reaching a screen underneath.
    if (watched == m_scrim && event->type() == QEvent::MouseButtonPress) {
        hideLibrary();
        return true;
    }
    if (watched == m_tabArea && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updatePillTrailing();
    return QWidget::eventFilter(watched, event);
}

// Tells the highlight and the detail area's screens together, and only on a change.
void ContentView::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    m_highlight->setTargeted(targeted);
    m_detail->setFileHovering(targeted);
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    // An enter event left unaccepted makes Qt send no moves or drop for this drag.
    if (!isFileDrag(event->mimeData()))
        return;
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ContentView::dragMoveEvent(QDragMoveEvent* event)
{
    if (isFileDrag(event->mimeData()))
        event->acceptProposedAction();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTargeted(false);
}

void ContentView::dropEvent(QDropEvent* event)
{
    // No leave event follows a drop, so the highlight has to be cleared here.
    setDropTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (handleDrop(std::vector<QUrl>(urls.begin(), urls.end())))
        event->acceptProposedAction();
}

bool ContentView::handleDrop(const std::vector<QUrl>& urls)
{
    if (urls.empty())
        return false;
    std::vector<std::filesystem::path> items;
    for (const QUrl& url : urls)
        if (auto path = library::localFilePath(url))
            items.push_back(std::move(*path));
    // A drop of web links alone ends here as accepted with nothing opened. The shown screen is
    // offered the whole list at once.
    if (items.empty() || offerToShownScreen(items))
        return true;
    // Only the first item is opened: of three dropped folders that no screen takes, the other two
    // are ignored.
    routeIncoming(items.front());
    return true;
}

void ContentView::openIncoming(const std::filesystem::path& item)
{
    if (!offerToShownScreen({item}))
        routeIncoming(item);
}

bool ContentView::offerToShownScreen(const std::vector<std::filesystem::path>& items)
{
    // The cast gives null both when there is no overlay and when the overlay takes no files.
    // Either case, or a refusal by the screen, returns false and leaves the routing to the caller.
    auto* target = dynamic_cast<FileDropTarget*>(m_detail->overlayScreen());
    return target && target->takeDroppedFiles(items);
}

void ContentView::routeIncoming(const std::filesystem::path& item)
{
    // Looking into a folder or archive reads the disk: do it off the window's thread.
    desktop::runInBackground(
        "incoming item", this,
        [item] {
            // Runs off the main thread, so it works on its own copy of the path and touches no
            // member of the view.
            const IncomingKind kind = classifyIncoming(item);
            platform::Log::tools().notice(std::string(kind == IncomingKind::scan ? "incoming scan: " : "incoming study: ") +
                                          platform::privateValue(item.string()));
            return kind;
        },
        [this, item](desktop::BackgroundResult<IncomingKind> kind) {
            // An item that could not be looked into is opened as a study, whose import
            // then says what is wrong with it.
            if (kind.value_or(IncomingKind::ctStudy) == IncomingKind::scan && m_screens.importScan) {
                library::LibraryStore* store = &m_store;
                // The import may answer after the view is gone; the pointer is then null and the
                // answer is dropped.
                QPointer<ContentView> view = this;
                m_screens.importScan(item, [view, store](const ScanImportOutcome& outcome) {
                    if (!view)
                        return;
                    // The scan viewer shows the scan, or asks about the copy already stored.
                    // A scan that could not be taken leaves the mode as it is, and the
                    // scan library's reason goes where a failed study open puts its own.
                    if (outcome.sessionCurrent || outcome.duplicateHeld)
                        store->requestViewerMode(ViewerMode::scanViewer);
                    else if (outcome.failure)
                        store->setLastError(outcome.failure);
                });
                return;
            }
            // Also reached for a scan when no `importScan` is supplied.
            m_store.openURL(item, true, true);
        });
}

} // namespace quor::shell
