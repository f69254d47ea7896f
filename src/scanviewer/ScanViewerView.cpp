// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanViewerView.h"

#include "library/LibraryStore.h"
#include "library/LocalFileUrl.h"
#include "scanlibrary/ExocadHTMLView.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanlibrary/ScanSession.h"
#include "scanviewer/ScanCTView.h"
#include "scanviewer/ScanViewerScene.h"
#include "scanviewer/ScanViewerLayers.h"
#include "scanviewer/ScanViewerToolbar.h"
#include "ui/QuorBanner.h"
#include "ui/QuorButton.h"
#include "ui/QuorIconButton.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMessageBox>

#include <algorithm>

namespace quor::scanviewer {

// Shows the centre that the open session calls for, with pills, panels, bars and the toolbar
// floating above it. Signals from the library, the session, the scene controller and the series
// store all end in scheduleRefresh, which gathers them into one refresh that decides the centre,
// updates the layers and places them. When another record is opened, handleSessionChange first
// clears what belonged to the former scan in m_state, which the toolbar reads too. Background jobs
// carry a cancel flag and a generation id, so one from an earlier scan can be stopped and its
// result recognised as outdated. The first session is handled when the view is first shown, not at
// construction.
ScanViewerView::ScanViewerView(library::LibraryStore& store, scanlibrary::ScanLibraryStore& library, QWidget* parent)
    : QWidget(parent), m_store(store), m_library(library),
      m_html(std::make_unique<scanlibrary::ExocadHTMLController>())
{
    setObjectName(QStringLiteral("scanViewer"));
    setAcceptDrops(true);
    m_loadingPill = new StatusPill(this);
    m_measurePill = new StatusPill(this);
    static_cast<StatusPill*>(m_measurePill)->setText(QStringLiteral("Расчёт по сетке модели…"));
    m_occlusionPill = new StatusPill(this);
    static_cast<StatusPill*>(m_occlusionPill)->setText(QStringLiteral("Анализ контактов…"));
    m_message = new MessageCapsule(this);
    auto* libraryButton =
        new ui::QuorFloatingIconButton(QStringLiteral("books.vertical"), QStringLiteral("Библиотека сканов"), true, this);
    connect(libraryButton, &ui::QuorFloatingIconButton::clicked, this, [this] { openLibrary(); });
    m_libraryButton = libraryButton;
    m_toolbar = new ScanViewerToolbar(*this, this);

    connect(&m_library, &scanlibrary::ScanLibraryStore::currentSessionChanged, this, [this] {
        // The connections move to the new session first, so that changes made while it is being
        // handled are heard.
        watchSession();
        const auto* s = session();
        const std::optional<core::Uuid> id = s ? std::optional(s->record().id) : std::nullopt;
        // The record's id is compared, not the session pointer, so a new session for the same
        // record keeps the view's state. Before the first show this is left to showEvent.
        if (m_handledOnce && id != m_handledRecordID)
            handleSessionChange();
        scheduleRefresh();
    });
    for (auto signal : {&scanlibrary::ScanLibraryStore::isLoadingChanged,
                        &scanlibrary::ScanLibraryStore::loadingMessageChanged,
                        &scanlibrary::ScanLibraryStore::lastErrorChanged,
                        &scanlibrary::ScanLibraryStore::saveFailureChanged,
                        &scanlibrary::ScanLibraryStore::pendingDuplicateChanged,
                        &scanlibrary::ScanLibraryStore::pendingSingleModelWarningChanged,
                        &scanlibrary::ScanLibraryStore::recordsChanged})
        connect(&m_library, signal, this, &ScanViewerView::scheduleRefresh);
    connect(&m_controller, &ScanSceneController::changed, this, &ScanViewerView::scheduleRefresh);
    connect(&m_store, &library::LibraryStore::selectedSeriesIDChanged, this, &ScanViewerView::scheduleRefresh);
    connect(&m_store, &library::LibraryStore::patientsChanged, this, &ScanViewerView::scheduleRefresh);
    // The signals above report later changes only, so a session that is already open is picked up
    // here.
    watchSession();
    refresh();
}

ScanViewerView::~ScanViewerView()
{
    // Jobs are outdated before the placements are put back, so that no late result can alter them
    // afterwards.
    cancelJobs();
    // Leaving the mode with a preview on screen keeps the former placement.
    if (m_state.pendingRegistration)
        keepOriginalRegistration();
    if (m_state.pendingBiteAlignment)
        keepOriginalBitePosition();
    // Emptied so that the controller has no handler left to call once this view is gone.
    m_controller.orthodonticPointPicked = nullptr;
    m_controller.registrationCompleted = nullptr;
}

scanlibrary::ScanSession* ScanViewerView::session() const
{
    return m_library.currentSession();
}

// Moves this view's connections from the former session to the current one. Returning early for
// the same session matters: connecting twice would deliver each signal twice.
void ScanViewerView::watchSession()
{
    auto* s = session();
    if (s == m_watchedSession)
        return;
    if (m_watchedSession)
        disconnect(m_watchedSession, nullptr, this, nullptr);
    m_watchedSession = s;
    if (!s)
        return;
    for (auto signal : {&scanlibrary::ScanSession::recordChanged, &scanlibrary::ScanSession::modelsChanged,
                        &scanlibrary::ScanSession::statusMessageChanged,
                        &scanlibrary::ScanSession::measurementsChanged,
                        &scanlibrary::ScanSession::orthodonticAnalysisChanged,
                        &scanlibrary::ScanSession::articulatorChanged})
        connect(s, signal, this, &ScanViewerView::scheduleRefresh);
}

// A CT counts only while it belongs to the open record. Between a session change and its handling,
// m_state may still hold the CT of the former scan, and this check keeps it from being shown.
std::optional<ScanDisplayedCT> ScanViewerView::visibleDisplayedCT() const
{
    const auto* s = session();
    if (m_state.displayedCT && s && m_state.displayedCT->scanID == s->record().id)
        return m_state.displayedCT;
    return std::nullopt;
}

CentreInputs ScanViewerView::centreInputs() const
{
    const auto* s = session();
    CentreInputs in;
    in.scanOpen = s != nullptr;
    in.hasHTML = s && s->htmlURL().has_value();
    in.visibleCT = visibleDisplayedCT().has_value();
    in.registrationActive = m_controller.registrationActive();
    in.registrationPending = m_state.pendingRegistration.has_value();
    // The choice is stored as a record id, so it holds for one scan: opening another leaves the
    // comparison false and the display at its default.
    in.scanOnlyChosen = s && m_state.scanOnlySessionID == s->record().id;
    in.orthodonticShown = m_state.showOrthodonticAnalysis;
    in.articulatorActive = m_state.articulatorActive;
    return in;
}

bool ScanViewerView::showsCTWithScan() const
{
    return scanviewer::showsCTWithScan(centreInputs());
}

ScanCentre ScanViewerView::centre() const
{
    return decideCentre(centreInputs());
}

// Showing the CT is the default, so asking for it just forgets the scan-only choice. The call is
// ignored during a registration, when showsCTWithScan does not look at that choice.
void ScanViewerView::setShowsCTWithScan(bool show)
{
    if (m_controller.registrationActive() || m_state.pendingRegistration)
        return;
    const auto* s = session();
    if (show || !s)
        m_state.scanOnlySessionID.reset();
    else
        m_state.scanOnlySessionID = s->record().id;
    // The tool goes back to navigation and unfinished points are dropped, so that a half-made
    // measurement does not carry over to the other display.
    m_controller.setTool(ScanTool::navigate);
    m_controller.setPendingPoints({});
    scheduleRefresh();
}

// Counts proposals that await the user's answer as well as running jobs, so a pending registration
// or bite alignment also makes the view busy.
bool ScanViewerView::isIdle() const
{
    return !m_controller.registrationActive() && !m_state.pendingRegistration && !m_state.cbctPreparationTask
        && !m_state.isAnalysingOcclusion && !m_state.isAligningBite && !m_state.pendingBiteAlignment
        && !m_controller.isCalculatingMeasurement();
}

bool ScanViewerView::isMeshScan() const
{
    const auto* s = session();
    return s && s->record().kind == scans::ScanRecordKind::nativeMesh;
}

// Null whenever the centre is something other than the scene, or there is no centre yet.
ScanSceneGpuView* ScanViewerView::sceneView() const
{
    return qobject_cast<ScanSceneGpuView*>(m_centre.data());
}

QWidget* ScanViewerView::toolbarWidget() const
{
    return m_toolbar;
}

QWidget* ScanViewerView::messageLabel() const
{
    return m_message;
}

// The controller's registration message hides the session's status, which appears again when the
// registration message is gone.
std::optional<std::string> ScanViewerView::messageText() const
{
    if (m_controller.registrationMessage())
        return m_controller.registrationMessage();
    if (const auto* s = session())
        return s->statusMessage();
    return std::nullopt;
}

// Without an open session there is nowhere to keep the message and it is dropped.
void ScanViewerView::setStatus(std::optional<std::string> message)
{
    if (auto* s = session())
        s->setStatusMessage(std::move(message));
}

// Several signals in one turn of the event loop lead to a single refresh, which then sees all
// their changes together.
void ScanViewerView::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

// Does not take back a refresh that is already queued; that one still runs afterwards.
void ScanViewerView::refreshNow()
{
    refresh();
}

void ScanViewerView::refresh()
{
    // Cleared before any work, so a change made during the refresh queues another one and is not
    // lost.
    m_refreshQueued = false;
    // The order matters: the centre comes first, the toolbar, pills, message, panels and bars
    // follow, and layoutLayers comes after them because it measures and raises what they have
    // created or resized.
    rebuildCentre();
    // Work waiting for the scene's first frame does not wait for a centre that draws none.
    if (m_centreKind != ScanCentre::scene)
        runAfterSceneShown();
    const bool scanOpen = session() != nullptr;
    m_toolbar->setVisible(scanOpen);
    if (scanOpen)
        m_toolbar->sync();
    updatePills();
    updateMessage();
    updatePanels();
    updateBars();
    layoutLayers();
    presentDueDialog();
    emit stateChanged();
}

void ScanViewerView::rebuildCentre()
{
    auto* s = session();
    const ScanCentre kind = centre();
    // The ct kind comes only from inputs with a visible CT, so displayedCT is certain to hold a
    // value here.
    const std::optional<core::Uuid> ctID = kind == ScanCentre::ct ? std::optional(m_state.displayedCT->id) : std::nullopt;
    // One scene view serves every scan shown in turn: another scan is handed to it.
    if (auto* scene = sceneView(); scene && kind == ScanCentre::scene) {
        // The kind already fits and a scene has no CT id, so the session is the one remembered
        // value to update.
        ScanSceneView{s, &m_controller}.update(*scene);
        m_centreSession = s;
        return;
    }
    // The CT's id is compared as well, so another CT prepared for the same scan gets a new centre.
    const bool same = m_centre && kind == m_centreKind && m_centreSession == s && ctID == m_centreCTID;
    if (same) {
        // A CT centre is brought up to date in place. An exocad page or the empty state is left
        // untouched, so a refresh does not load the page anew.
        if (auto* ct = qobject_cast<ScanCTView*>(m_centre.data()))
            ct->sync();
        return;
    }
    // Must come before m_centreSession is overwritten, because the scene is dismantled with the
    // session it was showing.
    if (auto* scene = sceneView())
        ScanSceneView{m_centreSession, &m_controller}.dismantle(*scene);
    if (m_centre) {
        // The old centre vanishes at once but is deleted when control is back in the event loop,
        // so for a moment both centres exist.
        m_centre->hide();
        m_centre->deleteLater();
    }
    m_centreKind = kind;
    m_centreSession = s;
    m_centreCTID = ctID;
    QWidget* centre = nullptr;
    switch (kind) {
    case ScanCentre::empty: {
        auto* open = new ui::QuorButton(QStringLiteral("Открыть скан"), ui::QuorButtonKind::primary);
        open->setIcon(QStringLiteral("square.and.arrow.down"));
        // Waits until the click has been delivered, since opening a scan can replace the centre
        // that holds this button.
        connect(open, &ui::QuorControl::clicked, this, [this] { QTimer::singleShot(0, this, [this] { openScanPanel(); }); });
        auto* library = new ui::QuorButton(QStringLiteral("Библиотека сканов"), ui::QuorButtonKind::ghost);
        library->setIcon(QStringLiteral("books.vertical"));
        connect(library, &ui::QuorControl::clicked, this, [this] { openLibrary(); });
        centre = new ui::QuorEmptyState(QStringLiteral("view.3d"), QStringLiteral("ScanView"),
                                        QStringLiteral("Интраоральные сканы и проекты exocad"), 24, false,
                                        {open, library}, this);
        break;
    }
    case ScanCentre::exocad: {
        // The URL can be dereferenced because the exocad kind requires hasHTML, which centreInputs
        // takes from the same session.
        auto* page = new scanlibrary::ExocadHTMLView(*s->htmlURL(), *m_html, this);
        page->setAutoFillBackground(true);
        page->setStyleSheet(QStringLiteral("background: black;"));
        centre = page;
        break;
    }
    case ScanCentre::ct: centre = new ScanCTView(*this, this); break;
    case ScanCentre::scene: {
        auto* scene = ScanSceneView{s, &m_controller}.make(this);
        // Queued: the frame is presented and its other listeners heard first.
        connect(
            scene, &ScanSceneGpuView::sessionShown, this,
            [this, scene = QPointer<ScanSceneGpuView>(scene)] {
                // By the time the queued call arrives, the scene may have been deleted, which
                // leaves the guarded pointer null, or may be showing a session that is no longer
                // current. Neither may start the waiting work.
                if (scene && scene->session() == session())
                    runAfterSceneShown();
            },
            Qt::QueuedConnection);
        centre = scene;
        break;
    }
    }
    m_centre = centre;
    centre->setObjectName(QStringLiteral("scanViewerCentre"));
    // A new child starts on top of its siblings and would cover the toolbar and the pills. It also
    // has to be shown explicitly when its parent is already visible.
    centre->lower();
    centre->show();
}

void ScanViewerView::updatePills()
{
    auto* loading = static_cast<StatusPill*>(m_loadingPill);
    // The library's own message is preferred; the general text stands in while that message is
    // empty.
    loading->setText(m_library.loadingMessage().empty() ? QStringLiteral("Загрузка скана…")
                                                        : QString::fromStdString(m_library.loadingMessage()));
    loading->setVisible(m_library.isLoading());
    m_measurePill->setVisible(m_controller.isCalculatingMeasurement());
    m_occlusionPill->setVisible(m_state.isAnalysingOcclusion);
}

void ScanViewerView::updateMessage()
{
    auto* capsule = static_cast<MessageCapsule*>(m_message);
    const std::optional<std::string> text = messageText();
    capsule->setText(text ? QString::fromStdString(*text) : QString());
    // An empty message is treated like a missing one, so no blank capsule appears.
    capsule->setVisible(text.has_value() && !text->empty());
}

// Places the layers and raises them in turn, so a later one lies above an earlier one: pills, side
// panels, message, library button, bottom bars, toolbar. It runs on each refresh and resize and
// when the corner controls move.
void ScanViewerView::layoutLayers()
{
    const QRect all = rect();
    if (m_centre)
        m_centre->setGeometry(all);
    for (QWidget* pill : {m_loadingPill, m_measurePill, m_occlusionPill}) {
        const QSize size = pill->sizeHint();
        pill->setGeometry(QRect(QPoint(all.center().x() - size.width() / 2, all.center().y() - size.height() / 2), size));
        pill->raise();
    }
    for (QWidget* panel : {m_objects.data(), m_orthoPanel.data()}) {
        if (!panel)
            continue;
        const int width = panel == m_objects ? 290 : 350;
        // In a window of 1000 by 700 the 290 wide panel starts at 696 and is 616 high: 70 stay
        // free above it and 14 below and to the right. A window too low for that gives a height of
        // 0, not a negative one.
        panel->setGeometry(all.width() - 14 - width, 70, width, std::max(0, all.height() - 70 - 14));
        panel->raise();
    }
    // The message sits 20 above the bottom edge, or 72 while a bottom bar may be there, so that
    // the two do not overlap.
    const bool barShown = m_controller.registrationActive() || m_state.articulatorActive;
    auto* capsule = static_cast<MessageCapsule*>(m_message);
    const QSize messageSize = capsule->sizeFor(std::min(620, all.width() - 40));
    capsule->setGeometry(QRect(QPoint(all.center().x() - messageSize.width() / 2,
                                      all.height() - (barShown ? 72 : 20) - messageSize.height()),
                               messageSize));
    capsule->raise();
    const QSize button = m_libraryButton->sizeHint();
    m_libraryButton->setGeometry(QRect(QPoint(14, all.height() - 14 - button.height()), button));
    m_libraryButton->raise();
    for (QWidget* bar : {m_registrationBar.data(), m_articulatorBar.data()}) {
        if (!bar)
            continue;
        const QSize size = bar->sizeHint();
        bar->setGeometry(QRect(QPoint(all.center().x() - size.width() / 2, all.height() - 14 - size.height()), size));
        bar->raise();
    }
    // Centred where it clears the corner controls; in a window under about 1200 points (a
    // laptop at 125 %, half a screen) the centred bar ran under the mode menu, which hid
    // its last tools and took their clicks. It then ends before them, and scrolls sideways
    // in the room left when it is wider still.
    const int limit = toolbarLimit();
    // Fitted before it is moved, because the position depends on the resulting width.
    m_toolbar->fitWidth(limit);
    const int width = m_toolbar->width();
    const bool scrolls = width < m_toolbar->barWidth();
    const int centred = (all.width() - width) / 2;
    // In a window of 1000 with a limit of 700, a bar of 600 would be centred at 200 but goes to
    // 100, ending at the limit. A bar of 900 is cut to 672 and goes to 14, leaving 14 free on its
    // right too.
    m_toolbar->move(std::max(0, std::min(centred, limit - width - (scrolls ? 14 : 0))), 12);
    m_toolbar->raise();
}

// The right edge the toolbar may reach, in this view's coordinates. The corner controls are
// searched for among the direct children of each ancestor; while none is found, the search is
// repeated at the next layout.
int ScanViewerView::toolbarLimit()
{
    constexpr int gap = 8;
    if (!m_corner) {
        for (const QWidget* above = parentWidget(); above && !m_corner; above = above->parentWidget())
            m_corner = above->findChild<QWidget*>(QStringLiteral("cornerControls"), Qt::FindDirectChildrenOnly);
        // The shell places the corner after this screen when the window is resized: the
        // toolbar is placed again when the corner has moved.
        if (m_corner)
            m_corner->installEventFilter(this);
    }
    // Corner controls that are hidden or not yet sized take no room, so the full width is
    // available.
    if (!m_corner || !m_corner->isVisible() || m_corner->width() <= 0)
        return width();
    // The corner belongs to an ancestor and not to this view, hence the way through global
    // coordinates. A corner starting at 900 gives a limit of 892.
    const int left = mapFromGlobal(m_corner->mapToGlobal(QPoint(0, 0))).x();
    return std::clamp(left - gap, 0, width());
}

bool ScanViewerView::eventFilter(QObject* watched, QEvent* event)
{
    // The corner is only observed: the event still goes on to it through the base class.
    // layoutLayers does not move the corner, so this cannot loop.
    if (watched == m_corner && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                event->type() == QEvent::Show || event->type() == QEvent::Hide))
        layoutLayers();
    return QWidget::eventFilter(watched, event);
}

void ScanViewerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void ScanViewerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The backdrop is stretched to the view's whole rectangle, which is why smooth scaling is
    // switched on.
    painter.drawImage(rect(), scanSceneBackdropImage());
}

void ScanViewerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done on the first show only; later changes come through currentSessionChanged, and hiding
    // and showing the view again keeps its state.
    if (!m_handledOnce)
        handleSessionChange();
}

void ScanViewerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden window draws no frame to wait for.
    runAfterSceneShown();
}

void ScanViewerView::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag is refused while a scan is open. dropEvent tests the same again, because a session
    // can open between the two events.
    if (!session() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ScanViewerView::dropEvent(QDropEvent* event)
{
    // Only the empty state takes drops; the first dropped file is imported.
    if (session() || !event->mimeData()->hasUrls())
        return;
    const QList<QUrl> urls = event->mimeData()->urls();
    // A URL that yields no local path ends the drop without accepting it.
    const auto path = urls.isEmpty() ? std::nullopt : library::localFilePath(urls.front());
    if (!path)
        return;
    event->acceptProposedAction();
    // The path is copied and the import starts from the event loop, after the drop has been dealt
    // with.
    QTimer::singleShot(0, this, [this, path = *path] { startScanImport(path); });
}

// Outdates every job in two ways: the flag asks a running worker to stop, and the new generation
// marks a result that still arrives as belonging to the past.
void ScanViewerView::renewGenerations()
{
    auto cancel = [](JobToken& token) {
        if (token)
            token->store(true);
    };
    cancel(m_state.occlusionWorker);
    m_state.occlusionGeneration = core::Uuid::random();
    cancel(m_state.registrationWorker);
    m_state.registrationGeneration = core::Uuid::random();
    cancel(m_state.biteAssessmentWorker);
    cancel(m_state.biteProposalWorker);
    m_state.biteGeneration = core::Uuid::random();
    cancel(m_state.cbctPreparationTask);
    // This token is also let go, because isIdle and the toolbar read its presence as a preparation
    // that is still running.
    m_state.cbctPreparationTask.reset();
    if (m_cbctCancellation)
        m_cbctCancellation->cancel();
    m_state.cbctPreparationGeneration = core::Uuid::random();
}

// The destructor's way to end all jobs. It goes further than renewGenerations by releasing every
// token and clearing both busy flags, which handleSessionChange does for itself.
void ScanViewerView::cancelJobs()
{
    for (JobToken* token : {&m_state.occlusionWorker, &m_state.registrationWorker, &m_state.biteAssessmentWorker,
                            &m_state.biteProposalWorker, &m_state.cbctPreparationTask}) {
        if (*token)
            (*token)->store(true);
        token->reset();
    }
    if (m_cbctCancellation)
        m_cbctCancellation->cancel();
    // The generations move on too, so a completion already queued on the main thread
    // (or one that ignores the flag) finds itself outdated and moves nothing.
    m_state.occlusionGeneration = core::Uuid::random();
    m_state.registrationGeneration = core::Uuid::random();
    m_state.biteGeneration = core::Uuid::random();
    m_state.cbctPreparationGeneration = core::Uuid::random();
    m_state.isAligningBite = false;
    m_state.isAnalysingOcclusion = false;
}

// Takes the view from one record to the next, or to none. What belonged to the former scan is
// cleared first, then the new scan's articulator is read, and the checks that may ask the user
// something or start work come last.
void ScanViewerView::handleSessionChange()
{
    // Both values are set before anything else, so that a further signal for the same record does
    // not start this a second time.
    m_handledOnce = true;
    auto* s = session();
    m_handledRecordID = s ? std::optional(s->record().id) : std::nullopt;
    // Work that waited for the former scan's first frame must not run on the new scan's frame.
    m_afterSceneShown = nullptr;
    // 1. A CT of another scan goes, with any registration pending on it.
    if (m_state.displayedCT && (!s || m_state.displayedCT->scanID != s->record().id)) {
        // The surface, the pending result and the original transforms all refer to this CT, so
        // they go together. A CT prepared for the very record being opened is kept, along with its
        // registration.
        m_state.displayedCT.reset();
        m_state.registrationSurface.reset();
        m_state.pendingRegistration.reset();
        m_state.pendingRegistrationRole.reset();
        m_state.registrationSeriesUID.reset();
        m_state.registrationOriginalTransforms.clear();
        m_controller.cancelRegistration();
    }
    // 2, 3. Jobs and their flags.
    renewGenerations();
    // Cleared here and not left to the jobs, whose generations have just been replaced. A flag
    // left set would keep isIdle false and the toolbar's buttons disabled.
    m_state.isAligningBite = false;
    m_state.isAnalysingOcclusion = false;
    // 4. The orthodontic markup.
    if (m_controller.tool() == ScanTool::orthodontic)
        m_controller.setTool(ScanTool::navigate);
    // Left on, the panel would also keep the new scan's CT hidden, because showsCTWithScan counts
    // it as a scan-only display.
    m_state.showOrthodonticAnalysis = false;
    m_state.selectedOrthodonticTooth.reset();
    m_controller.setOrthodonticActiveTarget(std::nullopt);
    m_controller.orthodonticPointPicked = nullptr;
    // 5. The articulator as the scan keeps it.
    m_state.articulatorSetup = s ? s->articulatorSetup() : std::nullopt;
    // Without a session the articulator is off and closed. An active one makes the centre show the
    // scan alone.
    m_state.articulatorOpening = s ? static_cast<double>(s->articulatorOpening()) : 0.0;
    m_state.articulatorActive = s && s->articulatorActive();
    // 6. Model units.
    checkModelUnits();
    // 7, 8. The bite check, then the CT of a registered scan (unless another scan came meanwhile).
    const std::optional<core::Uuid> record = m_handledRecordID;
    // The callback may run after the user has moved on. If the check began for one record and
    // another has been handled since, the ids differ and the first record's CT is not brought up.
    checkBiteAlignment([this, record] {
        if (m_handledRecordID == record)
            showRegisteredCT();
    });
    scheduleRefresh();
}

} // namespace quor::scanviewer
