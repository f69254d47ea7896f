// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/DetailArea.h"

#include "library/LibraryStore.h"
#include "shell/EmptyModeScreen.h"
#include "shell/KeepAliveHost.h"
#include "shell/ModeMenuButton.h"
#include "shell/ModeScreens.h"
#include "ui/QuorAppMenuButton.h"


#include <QtWidgets/QHBoxLayout>

namespace quor::shell {

namespace {

// Keeps the widgets in step with `DetailModel`. Each change of the model runs `reconcile`, which
// compares what is wanted with what exists, builds or deletes the difference, then lays everything
// out and emits `screensUpdated`. Study screens live in one host per tab and mode until their tab
// closes, so switching modes or tabs shows and raises existing widgets. The start screen, the
// studyless ceph screen and the overlay are deleted when no longer wanted and built anew next
// time.
constexpr ViewerMode areaStudyModes[] = {ViewerMode::dental, ViewerMode::pano, ViewerMode::anatomy, ViewerMode::ceph};
constexpr int cornerInset = 12;

} // namespace

struct DetailArea::Tab {
    // Parent of the tab's hosts and a child of the study area. Destroying a `Tab` does not delete
    // it; `reconcileTabs` does so first.
    QWidget* layer = nullptr;
    // A mode appears here once it has been asked for. The pointer turns null if its host is
    // destroyed, so readers check it.
    std::map<ViewerMode, QPointer<KeepAliveHost>> hosts;
};

DetailArea::DetailArea(library::LibraryStore& store, const ModeScreens& screens, ModeSwitches switches,
                       QWidget* parent)
    : QWidget(parent), m_model(store, switches), m_screens(screens)
{
    m_studyArea = new QWidget(this);
    m_studyArea->setObjectName(QStringLiteral("studyArea"));
    m_studyArea->setAutoFillBackground(true);
    QPalette black = m_studyArea->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_studyArea->setPalette(black);

    connect(&m_model, &DetailModel::changed, this, &DetailArea::reconcile);
    // The signal reports only later changes, so the first state is built by hand.
    reconcile();
}

// Defined here because `Tab` is complete only in this file, and destroying the map's entries needs
// the full type.
DetailArea::~DetailArea() = default;

void DetailArea::setFileHovering(bool hovering)
{
    if (hovering == m_fileHovering)
        return;
    m_fileHovering = hovering;
    emit fileHoveringChanged(hovering);
}

void DetailArea::setPillTrailing(double trailing)
{
    // `ContentView` calls this on each layout, so on each step of the library slide; the check
    // spares the screens signals without news.
    if (trailing == m_pillTrailing)
        return;
    m_pillTrailing = trailing;
    emit pillTrailingChanged(trailing);
}

// Null when the tab is not open, the mode has not been built or the host is gone. It looks up with
// `find` because `[]` would add empty entries.
KeepAliveHost* DetailArea::host(const std::string& seriesID, ViewerMode mode) const
{
    const auto tab = m_tabs.find(seriesID);
    if (tab == m_tabs.end())
        return nullptr;
    const auto it = tab->second->hosts.find(mode);
    return it == tab->second->hosts.end() ? nullptr : it->second.data();
}

// Layout follows the five steps because new widgets have no proper geometry yet and the corner's
// size depends on its contents. The signal goes last, so listeners find the screens finished.
void DetailArea::reconcile()
{
    reconcileTabs();
    reconcileStartScreen();
    reconcileStudylessCeph();
    reconcileOverlay();
    reconcileCorner();
    layoutChildren();
    emit screensUpdated();
}

// Does not return null: without a factory, or when the factory returns null, a placeholder titled
// after the mode stands in. `series` is null for screens without a study, and without a host there
// is no undo stack.
QWidget* DetailArea::makeScreen(ViewerMode mode, dicom::DicomSeriesPtr series, KeepAliveHost* host,
                                std::function<void()> onClose)
{
    ModeScreenContext context;
    context.store = &m_model.store();
    context.series = std::move(series);
    context.detail = this;
    context.host = host;
    context.undoStack = host ? host->undoStack() : nullptr;
    context.onClose = std::move(onClose);
    QWidget* screen = nullptr;
    if (const ScreenFactory& factory = m_screens.modeScreen(mode))
        screen = factory(context);
    return screen ? screen : new EmptyModeScreen(viewerModeTitle(mode));
}

void DetailArea::reconcileTabs()
{
    const auto& openTabs = m_model.store().openTabs();
    for (auto it = m_tabs.begin(); it != m_tabs.end();) {
        if (std::find(openTabs.begin(), openTabs.end(), it->first) == openTabs.end()) {
            // The layer goes before the map entry, which holds the only plain pointer to it. Its
            // hosts and screens are deleted with it as its children.
            delete it->second->layer;
            it = m_tabs.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& id : openTabs) {
        // `[]` adds a null entry for a newly opened tab, which the next check fills. Tabs already
        // known keep their layer and screens.
        auto& tab = m_tabs[id];
        if (!tab) {
            tab = std::make_unique<Tab>();
            tab->layer = new QWidget(m_studyArea);
            tab->layer->setObjectName(QString::fromStdString(id));
        }
        reconcileTab(id, *tab);
    }
    m_studyArea->setVisible(m_model.showsStudyArea());
    // Under an overlay the study screens stay alive but take no input.
    m_studyArea->setAttribute(Qt::WA_TransparentForMouseEvents, !m_model.studyAreaInteractive());
}

void DetailArea::reconcileTab(const std::string& seriesID, Tab& tab)
{
    const dicom::DicomSeriesPtr series = m_model.store().findSeries(seriesID);
    const bool selected = m_model.isTabSelected(seriesID);
    // While the store does not find the series no screen is built, and a later `reconcile` tries
    // again. Hosts already built are still updated below.
    if (series) {
        for (const ViewerMode mode : m_model.builtModes(seriesID)) {
            // This lookup may add a null entry, which the loop further down skips. A host
            // destroyed meanwhile is built again.
            if (tab.hosts[mode])
                continue;
            auto* host = new KeepAliveHost(tab.layer);
            host->setObjectName(viewerModeTitle(mode));
            host->setGeometry(tab.layer->rect());
            // The host enters the map only after its screen is made, so a factory calling `host()`
            // for this mode gets null; it has to use `context.host`.
            host->setContent(makeScreen(mode, series, host, {}));
            tab.hosts[mode] = host;
            host->show();
        }
    }
    const ViewerMode displayed = m_model.displayedStudyMode();
    for (auto& [mode, host] : tab.hosts) {
        if (!host)
            continue;
        host->setActive(m_model.isHostActive(seriesID, mode));
        // The loop itself hides no host: the displayed one is raised over the others of its tab.
        if (mode == displayed) {
            host->show();
            host->raise();
        }
    }
    tab.layer->setVisible(selected);
    if (selected)
        tab.layer->raise();
}

void DetailArea::reconcileStartScreen()
{
    const bool wanted = m_model.showsStartScreen();
    if (!wanted) {
        // Deleting also clears the guarded pointer, so the next time the start screen is wanted it
        // is built afresh.
        delete m_startScreen;
        return;
    }
    if (m_startScreen)
        return;
    QWidget* screen = m_screens.startScreen ? m_screens.startScreen(m_model.store(), this) : nullptr;
    m_startScreen = screen ? screen : new EmptyModeScreen(QStringLiteral("Quor"));
    m_startScreen->setParent(this);
    m_startScreen->setObjectName(QStringLiteral("startScreen"));
    m_startScreen->show();
}

void DetailArea::reconcileStudylessCeph()
{
    if (!m_model.showsStudylessCeph()) {
        delete m_studylessCeph;
        return;
    }
    if (m_studylessCeph)
        return;
    m_studylessCeph = new KeepAliveHost(this);
    m_studylessCeph->setObjectName(QStringLiteral("studylessCeph"));
    // The only screen given a close callback: with no study open, closing it selects the dental
    // mode. The host is stored first because it is passed into the screen's context.
    m_studylessCeph->setContent(makeScreen(ViewerMode::ceph, nullptr, m_studylessCeph,
                                           [this] { selectMode(ViewerMode::dental); }));
    m_studylessCeph->show();
}

void DetailArea::reconcileOverlay()
{
    const std::optional<ViewerMode> wanted = m_model.overlayMode();
    // Nothing to do when the same overlay is wanted and still alive, or when none is wanted and
    // none was. An overlay destroyed elsewhere while still wanted is built again.
    if (wanted == m_overlayMode && (m_overlay || !wanted))
        return;
    // One overlay at a time: changing from one overlay mode to another deletes the first, and its
    // state with it, before the second is built.
    delete m_overlay;
    m_overlayMode = wanted;
    if (!wanted)
        return;
    m_overlay = makeScreen(*wanted, nullptr, nullptr, {});
    m_overlay->setParent(this);
    m_overlay->setObjectName(QStringLiteral("overlay"));
    m_overlay->show();
}

// Built when first shown: most sessions begin on the start screen, which has a corner of
// its own, and its first picture should not wait for these controls.
void DetailArea::buildCorner()
{
    m_corner = new QWidget(this);
    m_corner->setObjectName(QStringLiteral("cornerControls"));
    auto* row = new QHBoxLayout(m_corner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_modeMenu = new ModeMenuButton(m_corner);
    row->addWidget(m_modeMenu, 0, Qt::AlignVCenter);
    QWidget* appMenu = m_screens.appMenuButton ? m_screens.appMenuButton() : nullptr;
    // Without a menu button from `m_screens`, a standard one is made. Its handlers test for their
    // callback at the click, so a missing one makes the click do nothing.
    if (!appMenu) {
        auto* button = new ui::QuorAppMenuButton(38);
        connect(button, &ui::QuorAppMenuButton::settingsRequested, this, [this] {
            if (m_screens.showSettings)
                m_screens.showSettings();
        });
        connect(button, &ui::QuorAppMenuButton::guideRequested, this, [this] {
            if (m_screens.showGuide)
                m_screens.showGuide();
        });
        appMenu = button;
    }
    appMenu->setParent(m_corner);
    row->addWidget(appMenu, 0, Qt::AlignVCenter);
    connect(m_modeMenu, &ModeMenuButton::modeChosen, this, [this](ViewerMode mode) { selectMode(mode); });
}

void DetailArea::reconcileCorner()
{
    const bool shown = m_model.showsCornerControls();
    // Keeps the late build: as long as the corner was never needed it is not created. Once built
    // it is only hidden.
    if (!shown && !m_corner)
        return;
    if (!m_corner)
        buildCorner();
    m_corner->setVisible(shown);
    m_modeMenu->setVisible(m_model.cornerHasModeMenu());
    // Set before `layoutChildren` measures the corner, since the menu's content and visibility
    // decide its width.
    m_modeMenu->setModes(m_model.menuModes(), m_model.effective());
}

void DetailArea::layoutChildren()
{
    m_studyArea->setGeometry(rect());
    for (auto& [id, tab] : m_tabs) {
        tab->layer->setGeometry(m_studyArea->rect());
        for (auto& [mode, host] : tab->hosts)
            if (host)
                host->setGeometry(tab->layer->rect());
    }
    // Raised in list order, so the overlay ends above the start screen and the studyless ceph
    // screen. The cast gives the three pointers one common type for the list.
    for (QWidget* layer : {m_startScreen.data(), static_cast<QWidget*>(m_studylessCeph.data()), m_overlay.data()}) {
        if (layer) {
            layer->setGeometry(rect());
            layer->raise();
        }
    }
    if (m_corner) {
        // Fitted first because the position uses its width: in an area 1000 wide, a corner 120
        // wide starts at 868. Raised last, it stays reachable above an overlay.
        m_corner->adjustSize();
        m_corner->move(width() - cornerInset - m_corner->width(), cornerInset);
        m_corner->raise();
    }
}

// Which screens exist does not depend on the size, so a resize only lays out and does not
// reconcile.
void DetailArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

} // namespace quor::shell
