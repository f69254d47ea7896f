// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StartScreen.h"

#include "desktop/UserDefaults.h"
#include "home/RecentStudiesRow.h"
#include "home/StartScreenBackdrop.h"
#include "home/StartScreenDropZone.h"
#include "home/StartScreenSections.h"
#include "library/LibraryStore.h"
#include "ui/Fonts.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorLinkButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorStatus.h"
#include "ui/Symbols.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::home {
namespace {

using library::ViewerMode;

// Shows a stack of three pages over a painted backdrop: the normal content, a loading page and a
// failure page, with the store's state choosing the one on top. The constructor builds the normal
// page first and connects the signals afterwards, because they reach widgets made there. Resizes,
// patient changes and release-notes changes run relayout(), which picks the studies, measures
// section arrangements on the real column and applies the chosen one. Buttons and menu rows hand
// their requests to the store or to the window's hooks, and an empty hook is skipped.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

/// The "Ещё" capsule that opens the other-modes menu.
class MoreModesButton : public ui::QuorMenuHost {
public:
    MoreModesButton(Content content, QWidget* parent)
        : QuorMenuHost(ui::ArrowEdge::bottom, QStringLiteral("Другие режимы"), std::nullopt, std::move(content),
                       parent)
    {
        // Fixed both ways, so a layout gives the capsule the size from sizeHint() and does not
        // stretch it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("otherModes"));
        ui::Symbols::prepare(QStringLiteral("ellipsis"), 13, QFont::DemiBold);
    }
    // Adds up the parts paintHostFace() draws: 20 of padding, the symbol, a gap of 6, the word and
    // 20 more. With a symbol side of 16 and a word 28.3 wide that is 90.3, rounded up to 91 so the
    // word is not squeezed. The symbol size, gap, font and word must stay the same in both
    // methods.
    QSize sizeHint() const override
    {
        const double text = QFontMetricsF(ui::uiFont(14, QFont::DemiBold)).horizontalAdvance(QStringLiteral("Ещё"));
        return {static_cast<int>(std::ceil(20 + ui::Symbols::side(13) + 6 + text + 20)), 36};
    }

protected:
    void paintHostFace(QPainter& painter, bool open) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(ui::QuorPalette::fieldFill());
        painter.setPen(QPen(open ? ui::Palette::withOpacity(ui::QuorPalette::accent(), 0.55) : ui::QuorPalette::border(),
                            1));
        // A radius of half the height makes the ends full half circles: at a height of 36 the
        // inset box is 35 high and the radius 17.5.
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        const QFont font = ui::uiFont(14, QFont::DemiBold);
        const double symbol = ui::Symbols::side(13);
        const double text = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Ещё"));
        // Centres symbol, gap and word as one group. In a 91-wide button with a group of 50.3 the
        // symbol starts at 20.35.
        double x = (width() - (symbol + 6 + text)) / 2;
        ui::Symbols::paint(painter, QRectF(x, (height() - symbol) / 2, symbol, symbol), QStringLiteral("ellipsis"), 13,
                           ui::QuorPalette::textPrimary(), QFont::DemiBold);
        x += symbol + 6;
        painter.setFont(font);
        painter.setPen(ui::QuorPalette::textPrimary());
        // One extra unit of width leaves room for rounding in the text layout, so the last letter
        // is not cut.
        painter.drawText(QRectF(x, 0, text + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ещё"));
    }
};

} // namespace

// The creation order sets the stacking: the backdrop is made first and lies at the bottom, the
// content layer comes above it, and the menu button is raised over both. The connections need
// m_whatsNew, so they follow buildContent(), and the closing refreshState() picks up a store that
// is already loading or has already failed.
StartScreen::StartScreen(library::LibraryStore& store, StartScreenHooks hooks, QWidget* parent)
    : QWidget(parent), m_store(store), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("startScreen"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, ui::Palette::quorBackground());
    setPalette(background);
    m_backdrop = new StartScreenBackdrop(true, this);
    buildContent();
    if (m_hooks.appMenuButton)
        m_appMenu = m_hooks.appMenuButton();
    // Both an empty hook and a hook that returns null leave the screen without a menu button. A
    // returned button becomes a child of this screen, which then owns it.
    if (m_appMenu) {
        m_appMenu->setParent(this);
        m_appMenu->raise();
    }
    connect(&store, &library::LibraryStore::isLoadingChanged, this, &StartScreen::refreshState);
    connect(&store, &library::LibraryStore::lastErrorChanged, this, &StartScreen::refreshState);
    connect(&store, &library::LibraryStore::patientsChanged, this, &StartScreen::relayout);
    connect(m_whatsNew, &WhatsNewSection::stateChanged, this, &StartScreen::relayout);
    refreshState();
}

StartScreen::~StartScreen() = default;

// Defined here, where RecentStudiesRow is a complete type, since QPointer has to cast down from
// QObject. It gives null once the row has been deleted.
RecentStudiesRow* StartScreen::recentRow() const
{
    return m_recentRow;
}

// Reads from the same store that the Cephview action in otherModes() writes to, so a switch set
// there is seen here.
bool StartScreen::switchOn(const char* key) const
{
    desktop::UserDefaults& defaults = m_hooks.defaults ? *m_hooks.defaults : desktop::UserDefaults::standard();
    return defaults.boolValue(QString::fromLatin1(key));
}

// Builds the normal page: a scroll area holding the centred column, with the support notice below
// it and outside the scrolling part. The margins and spacings used here are counted again in
// relayout() and columnHeight(), so a change here must be made there too.
void StartScreen::buildContent()
{
    m_layer = new QWidget(this);
    m_stack = new QStackedLayout(m_layer);

    m_adaptive = new QWidget(m_layer);
    auto* adaptiveColumn = new QVBoxLayout(m_adaptive);
    adaptiveColumn->setContentsMargins(0, 14, 0, 0);
    adaptiveColumn->setSpacing(8);
    m_scroll = new QScrollArea(m_adaptive);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's size, which gives the two stretches around the
    // column spare height to share, and so centres the column vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(40, 0, 40, 0);
    // Handed to the scroll area while still empty: it measures its widget at once, and
    // measured full that is a layout pass of every text at a size the screen never has,
    // made while Qt is still listing the installed fonts at start.
    m_scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // the scroll area switches it on; the backdrop shows through
    innerColumn->addStretch(1);

    m_column = new QWidget(inner);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    auto* primary = new QWidget(m_column);
    auto* primaryColumn = new QVBoxLayout(primary);
    primaryColumn->setContentsMargins(0, 0, 0, 0);
    primaryColumn->setSpacing(14);
    // This first height comes from the initial value of m_sections; applySections() replaces it
    // once the real size is known.
    m_dropZone = new StartScreenDropZone(dropZoneHeight(m_sections), primary);
    primaryColumn->addWidget(m_dropZone, 0, Qt::AlignHCenter);
    primaryColumn->addWidget(buildActionRow(), 0, Qt::AlignHCenter);
    column->addWidget(primary);
    // A lasting holder keeps the row's place in the column, so relayout() can delete and rebuild
    // the row without disturbing the order of its neighbours.
    m_recentHolder = new QWidget(m_column);
    auto* recentLayout = new QHBoxLayout(m_recentHolder);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_recentHolder, 0, Qt::AlignHCenter);
    m_whatsNew = new WhatsNewSection(m_column);
    m_whatsNew->setObjectName(QStringLiteral("whatsNew"));
    m_whatsNew->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(m_whatsNew, 0, Qt::AlignHCenter);
    column->addWidget(buildHintRow(), 0, Qt::AlignHCenter);
    innerColumn->addWidget(m_column);
    innerColumn->addStretch(1);
    adaptiveColumn->addWidget(m_scroll, 1);
    m_notice = new StartScreenSupportNotice(m_adaptive);
    connect(m_notice, &StartScreenSupportNotice::linkActivated, this,
            [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); });
    adaptiveColumn->addWidget(m_notice);
    m_stack->addWidget(m_adaptive);
}

QWidget* StartScreen::buildActionRow()
{
    auto* row = new QWidget(m_column);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* open = new ui::QuorButton(QStringLiteral("Открыть КТ…"), ui::QuorButtonKind::primary, row);
    open->setIcon(QStringLiteral("square.and.arrow.down"));
    open->setObjectName(QStringLiteral("openButton"));
    connect(open, &ui::QuorControl::clicked, this, [this] { m_store.openWithPanel(true); });
    layout->addWidget(open);
    auto* library = new ui::QuorButton(QStringLiteral("Библиотека"), ui::QuorButtonKind::ghost, row);
    library->setIcon(QStringLiteral("sidebar.left"));
    library->setHelp(QStringLiteral("Открытые ранее исследования (Ctrl+L)"));
    library->setObjectName(QStringLiteral("libraryButton"));
    connect(library, &ui::QuorControl::clicked, this, [this] { m_store.requestLibraryToggle(); });
    layout->addWidget(library);
    layout->addWidget(new MoreModesButton(
        [this](ui::QuorMenuList& list) {
            // The rows are asked for each time the list is filled, so they follow the switches as
            // they stand then.
            for (const OtherMode& mode : otherModes())
                list.addItem({.title = mode.title, .icon = mode.icon, .selected = std::nullopt, .destructive = false, .keepsOpen = false, .trailing = {}}, mode.action);
        },
        row));
    // Ignoring the width hint keeps this row from imposing a minimum width on the column in a
    // narrow window.
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return row;
}

QWidget* StartScreen::buildHintRow()
{
    auto* row = new QWidget(m_column);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    const QFont mono = ui::uiFont(12, QFont::Normal, true);
    auto* keys = textLabel(QStringLiteral("Ctrl+O — открыть · Ctrl+Shift+O — недавнее"), mono,
                           ui::QuorPalette::textTertiary(), row);
    ui::hoverTooltip(keys, QStringLiteral("Те же команды — в меню «Файл»"), false);
    layout->addWidget(keys);
    layout->addWidget(textLabel(QStringLiteral("·"), mono, ui::QuorPalette::textTertiary(), row));
    auto* guide = new ui::QuorLinkButton(QStringLiteral("Инструкция: жесты и справочник"), true, row);
    guide->setObjectName(QStringLiteral("guideLink"));
    connect(guide, &ui::QuorControl::clicked, this, [this] {
        if (m_hooks.showGuide)
            m_hooks.showGuide();
    });
    layout->addWidget(guide);
    // In a window narrower than the row it is cut evenly rather than widening the column.
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return row;
}

// Builds the rows afresh on each call: three fixed ones, and the X-ray row last when its switch is
// on. The actions hold a pointer to this screen and look at the hook only when run, so they must
// not outlive the screen.
std::vector<StartScreen::OtherMode> StartScreen::otherModes() const
{
    auto select = [this](ViewerMode mode) {
        return [this, mode] {
            if (m_hooks.selectMode)
                m_hooks.selectMode(mode);
        };
    };
    std::vector<OtherMode> modes;
    modes.push_back({QStringLiteral("Cephview"), QStringLiteral("person.bust"), [this] {
                         // The ceph switch goes on first, so the chosen mode is not shown as MPR.
                         desktop::UserDefaults& defaults =
                             m_hooks.defaults ? *m_hooks.defaults : desktop::UserDefaults::standard();
                         defaults.setValue(QStringLiteral("showCephMode"), true);
                         if (m_hooks.selectMode)
                             m_hooks.selectMode(ViewerMode::ceph);
                     }});
    modes.push_back({QStringLiteral("Сравнение исследований"), QStringLiteral("square.on.square"),
                     select(ViewerMode::comparison)});
    modes.push_back({QStringLiteral("ScanView"), QStringLiteral("cube.transparent"), select(ViewerMode::scanViewer)});
    if (switchOn("showXRayMode"))
        modes.push_back({QStringLiteral("Рентген"), QStringLiteral("waveform.path"), select(ViewerMode::xray)});
    return modes;
}

std::vector<QString> StartScreen::otherModeTitles() const
{
    std::vector<QString> titles;
    for (const OtherMode& mode : otherModes())
        titles.push_back(mode.title);
    return titles;
}

// The titles from otherModes() all differ, so at most one action runs; an unknown title, or the
// X-ray title while its switch is off, does nothing.
void StartScreen::chooseOtherMode(const QString& title)
{
    for (const OtherMode& mode : otherModes())
        if (mode.title == title)
            mode.action();
}

// The mode is switched before the series is opened. Without a mode or a hook that step is skipped
// and the series still opens.
void StartScreen::openRecentStudy(const RecentStudy& study, std::optional<ViewerMode> mode)
{
    if (mode && m_hooks.selectMode)
        m_hooks.selectMode(*mode);
    m_store.openSeries(study.seriesID);
}

void StartScreen::setFileHovering(bool hovering)
{
    m_backdrop->setFileHovering(hovering);
    m_dropZone->setFileHovering(hovering);
}

// The loading and failure pages are built when first needed: most starts show neither,
// and laying them out would delay the window's first picture.
QWidget* StartScreen::progressPage()
{
    if (m_progress)
        return m_progress;
    m_progress = new QWidget(m_layer);
    auto* progressColumn = new QVBoxLayout(m_progress);
    progressColumn->addStretch(1);
    auto* bar = new QProgressBar(m_progress);
    // An equal minimum and maximum of zero turns the bar into Qt's busy indicator, which shows
    // activity without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 6);
    progressColumn->addWidget(bar, 0, Qt::AlignHCenter);
    progressColumn->addWidget(textLabel(QStringLiteral("Загрузка…"), ui::uiFont(13), ui::QuorPalette::textSecondary(),
                                        m_progress),
                              0, Qt::AlignHCenter);
    progressColumn->addStretch(1);
    m_stack->addWidget(m_progress);
    return m_progress;
}

QWidget* StartScreen::failurePage()
{
    // The page is kept after the first call, so later errors only change the text of m_failure.
    if (m_failurePage)
        return m_failurePage;
    auto* failurePage = new QWidget(m_layer);
    auto* failureColumn = new QVBoxLayout(failurePage);
    m_failure = new ui::QuorStatusNote(ui::QuorStatus::danger, QString(), 13, failurePage);
    m_failure->setMaximumWidth(520);
    failureColumn->addStretch(1);
    failureColumn->addWidget(m_failure, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);
    m_stack->addWidget(failurePage);
    m_failurePage = failurePage;
    return m_failurePage;
}

// Loading wins over an error, so a failure left from before stays hidden while a new load runs.
// With neither, the normal page returns.
void StartScreen::refreshState()
{
    if (m_store.isLoading()) {
        m_stack->setCurrentWidget(progressPage());
    } else if (m_store.lastError()) {
        // The page is fetched before the text is set, because failurePage() is what creates
        // m_failure.
        QWidget* page = failurePage();
        m_failure->setText(QString::fromStdString(*m_store.lastError()));
        m_stack->setCurrentWidget(page);
    } else {
        m_stack->setCurrentWidget(m_adaptive);
    }
}

// The screen has no layout of its own, so its direct children are placed by hand. The backdrop and
// the layer fill it, and the menu button sits 12 from the top and right edges: at a width of 1000
// a button 36 wide starts at 952.
void StartScreen::resizeEvent(QResizeEvent*)
{
    m_backdrop->setGeometry(rect());
    m_layer->setGeometry(rect());
    if (m_appMenu) {
        const QSize size = m_appMenu->sizeHint();
        m_appMenu->setGeometry(width() - 12 - size.width(), 12, size.width(), size.height());
    }
    relayout();
}

void StartScreen::applySections(const StartScreenSections& sections)
{
    m_dropZone->setZoneHeight(dropZoneHeight(sections));
    // Recents can be allowed by the arrangement while no row exists; the holder then stays hidden
    // and takes no room.
    m_recentHolder->setVisible(sections.recents && m_recentRow);
    m_whatsNew->setVisible(sections.news);
}

// Measures an arrangement by applying it to the live widgets, so the screen is left in the
// measured state and the caller must apply its final choice afterwards.
double StartScreen::columnHeight(const StartScreenSections& sections)
{
    applySections(sections);
    // Showing, hiding and resizing sections makes the cached size hints stale; the layout is
    // recomputed at once instead of waiting for the event loop.
    m_column->layout()->invalidate();
    m_column->layout()->activate();
    // The 80 is the inner column's left and right margins of 40 each. Wrapped text grows taller as
    // the width shrinks, so the height is asked for this width, with the plain size hint as the
    // fallback.
    const int width = std::max(0, this->width() - 80);
    const int forWidth = m_column->layout()->hasHeightForWidth() ? m_column->layout()->heightForWidth(width) : -1;
    return forWidth > 0 ? forWidth : m_column->sizeHint().height();
}

void StartScreen::relayout()
{
    // The work below resizes, shows and hides widgets, which can lead back here; such nested calls
    // are dropped.
    if (m_relayouting)
        return;
    m_relayouting = true;
    m_columns = startScreenColumns(width());
    // Below one column no studies are taken; otherwise one per column, up to four.
    m_recents = m_columns < 1 ? std::vector<RecentStudy>{}
                              : RecentStudy::mostRecent(m_store.patients(), std::min(m_columns, 4));
    std::vector<std::string> keys;
    for (const RecentStudy& recent : m_recents)
        keys.push_back(recent.id() + "|" + recent.seriesID);
    // The row is rebuilt only when the studies, their series or their order change, so an ordinary
    // resize keeps the existing widget. The second test covers a row that has been destroyed
    // elsewhere: the QPointer is then null although the keys still match. When the last study
    // goes, the row is deleted and none is made.
    if (keys != m_recentKeys || (!m_recentRow && !m_recents.empty())) {
        m_recentKeys = keys;
        delete m_recentRow;
        if (!m_recents.empty()) {
            m_recentRow = new RecentStudiesRow(
                m_recents, startScreenModes(switchOn("showPanoMode"), switchOn("showAnatomyMode")),
                [this](const RecentStudy& study, std::optional<ViewerMode> mode) { openRecentStudy(study, mode); },
                m_recentHolder);
            m_recentHolder->layout()->addWidget(m_recentRow);
        }
    }
    if (m_recentRow)
        m_recentRow->setHeadingRoom(static_cast<int>(recentRowWidth(static_cast<std::size_t>(std::clamp(m_columns, 1, 4)))));
    m_whatsNew->setTwoColumns(m_columns > 2);
    m_whatsNew->setMaximumWidth(static_cast<int>(whatsNewMaxWidth(m_columns)));
    // A centred item gets its size hint rather than the full cell, so the minimum is what widens
    // the notes. It is the smaller of the section's limit and the room between the margins: in a
    // window 600 wide, at most 520.
    m_whatsNew->setMinimumWidth(std::min(static_cast<int>(whatsNewMaxWidth(m_columns)), std::max(0, width() - 80)));
    // Measured from the screen itself: the inner layouts may not have run yet.
    const int notice = m_notice->heightForWidth(width());
    // Takes off the page's top margin of 14, the spacing of 8 above the notice and the notice
    // itself, whose size hint serves when it has no height for this width. A height of 800 with a
    // notice of 40 leaves 738.
    const double available = height() - 14 - 8 - (notice > 0 ? notice : m_notice->sizeHint().height());
    m_sections = chooseStartScreenSections(!m_recents.empty(), available,
                                           [this](const StartScreenSections& s) { return columnHeight(s); });
    // Measuring leaves the widgets in the last arrangement tried, which need not be the chosen
    // one.
    applySections(m_sections);
    m_scroll->setVerticalScrollBarPolicy(m_sections.compact ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_relayouting = false;
}

} // namespace quor::home
