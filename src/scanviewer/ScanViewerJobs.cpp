// SPDX-License-Identifier: LicenseRef-Quor
// The articulator control and its bar, the registration and articulator bars' upkeep.
#include "scanviewer/ScanViewerView.h"

#include "scanlibrary/ScanSession.h"
#include "scans/ScanArticulatorEngine.h"
#include "scans/ScanBiteAlignment.h"
#include "scans/ScanOcclusionAnalyzer.h"
#include "scanviewer/ScanViewerScene.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorSlider.h"
#include "ui/QuorToolButton.h"
#include "ui/Symbols.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <utility>

namespace quor::scanviewer {

// Runs the occlusion analysis, the bite check and the bite proposal in the background, and drives
// the articulator and the floating bars. Each job works on a copy of the models with a fresh
// generation id and a shared stop flag, and its result is dropped if the generation or the open
// record has changed since. The bite check and the proposal share one generation, and a check that
// is not confirmed leads on to a proposal. The articulator methods keep m_state and the session in
// step and schedule a refresh; updateBars builds or removes the bars to match.
void ScanViewerView::analyseOcclusion()
{
    auto* s = session();
    if (!s || m_state.isAnalysingOcclusion)
        return;
    // Tested before the running flag is set, so this early return does not leave an analysis
    // marked as under way.
    if (!hasUpperAndLowerJaw()) {
        setStatus("Для анализа окклюзии назначьте моделям роли «Верхняя челюсть» и «Нижняя челюсть»");
        m_state.showObjectPanel = true;
        scheduleRefresh();
        return;
    }
    m_state.isAnalysingOcclusion = true;
    // One constant goes to both the controller and the analysis, so the two work with the same
    // threshold.
    constexpr float threshold = 0.15f;
    m_controller.setOcclusionThreshold(threshold);
    const core::Uuid recordID = s->record().id;
    // Asks an earlier worker to stop. It holds its own share of the flag, so replacing the pointer
    // below does not pull the flag from under it.
    if (m_state.occlusionWorker)
        m_state.occlusionWorker->store(true);
    const core::Uuid generation = core::Uuid::random();
    m_state.occlusionGeneration = generation;
    auto token = std::make_shared<std::atomic<bool>>(false);
    m_state.occlusionWorker = token;
    using Outcome = std::optional<scans::ScanOcclusionAnalyzer::Result>;
    // The models are copied into the job, so the session can be edited freely while the analysis
    // reads its own copy.
    inBackground<Outcome>(
        this, [models = s->models(), token] { return scans::ScanOcclusionAnalyzer::analyze(models, threshold, *token); },
        [this, generation, recordID](desktop::BackgroundResult<Outcome> result) {
            completeOcclusion(result.value_or(std::nullopt), generation, recordID); // failed: no map
        });
    scheduleRefresh();
}

// Takes over the result of analyseOcclusion. An empty result ends the run and leaves the maps
// already on the models as they are.
void ScanViewerView::completeOcclusion(std::optional<scans::ScanOcclusionAnalyzer::Result> result,
                                       const core::Uuid& generation, const core::Uuid& recordID)
{
    auto* s = session();
    // A late result is dropped before any state is touched, so it cannot clear the worker or the
    // running flag of a newer analysis.
    if (m_state.occlusionGeneration != generation || !s || s->record().id != recordID)
        return;
    m_state.occlusionWorker.reset();
    if (!result) {
        m_state.isAnalysingOcclusion = false;
        scheduleRefresh();
        return;
    }
    // Only the maps are taken over, by model id: whatever else changed in the models while the
    // analysis ran (visibility, roles, placements) stays as it is now.
    for (auto& model : s->mutableModels()) {
        const auto from = std::ranges::find(result->models, model.id, &scans::LoadedScanModel::id);
        // A model the result does not contain loses its map, so old distances are not shown beside
        // new ones.
        model.occlusionDistances = from != result->models.end() ? from->occlusionDistances : std::nullopt;
    }
    // The maps were written straight into the session's models, so the session is told of the edit
    // before the map is switched on and drawn.
    s->modelsEdited();
    s->setShowOcclusionMap(true);
    setStatus(occlusionSentence(result->minimumDistance, static_cast<double>(result->contactSurfaceAreaMM2),
                                static_cast<double>(result->evaluatedSurfaceAreaMM2)));
    if (auto* view = sceneView())
        view->refreshOcclusionMaps();
    m_state.isAnalysingOcclusion = false;
    m_state.showObjectPanel = true;
    scheduleRefresh();
}

// `then` is what the caller wants done afterwards. It runs at once when there is nothing to check,
// after a confirmed or failed assessment, or is handed on to the proposal. An outdated check ends
// without calling it.
void ScanViewerView::checkBiteAlignment(std::function<void()> then)
{
    auto* s = session();
    if (!s || s->record().kind != scans::ScanRecordKind::nativeMesh || s->statusMessage() || !canAlignBite()) {
        then();
        return;
    }
    if (m_state.biteAssessmentWorker)
        m_state.biteAssessmentWorker->store(true);
    const core::Uuid generation = core::Uuid::random();
    m_state.biteGeneration = generation;
    const core::Uuid recordID = s->record().id;
    auto token = std::make_shared<std::atomic<bool>>(false);
    m_state.biteAssessmentWorker = token;
    // Asked both before the job starts and when its result arrives, because the scan may be closed
    // or replaced during either wait.
    auto outdated = [this, generation, recordID, token] {
        auto* open = session();
        return token->load() || m_state.biteGeneration != generation || !open || open->record().id != recordID;
    };
    // The check copies the models and works on the thread pool: it starts once the scan's
    // first frame is on screen, which it would otherwise hold back.
    afterSceneShown([this, outdated, token, then] {
        // Also guards the session() call below, which is dereferenced without a test of its own.
        if (outdated())
            return;
        using Outcome = std::optional<scans::ScanAlignmentAssessment>;
        inBackground<Outcome>(
            this, [models = session()->models(), token] { return scans::assessScanAlignment(models, *token); },
            [this, outdated, then](desktop::BackgroundResult<Outcome> assessed) {
                if (outdated())
                    return;
                m_state.biteAssessmentWorker.reset();
                const Outcome assessment = assessed.value_or(std::nullopt); // failed: as not assessed
                if (!assessment) {
                    then();
                    return;
                }
                // A confirmed position is reported and left alone; the models are not moved on
                // this path.
                if (assessment->isConfirmed) {
                    setStatus(confirmedBiteText(assessment->rms, assessment->coverage));
                    then();
                    return;
                }
                setStatus("Исходное положение требует проверки — готовится предварительный вариант; без "
                          "подтверждения положение не изменится");
                // Takes a new generation of its own and calls `then` once its result has been
                // handled.
                proposeBiteAlignment(then);
            });
    });
}

// Holds a single job: a newer one replaces one still waiting. If the view is hidden or shows
// something other than the scene, there is no frame to wait for and the job runs at once.
void ScanViewerView::afterSceneShown(std::function<void()> job)
{
    if (isVisible() && centre() == ScanCentre::scene) {
        m_afterSceneShown = std::move(job);
        return;
    }
    // Forgets a waiting job before the new one runs, so the older one cannot follow it later.
    m_afterSceneShown = nullptr;
    job();
}

void ScanViewerView::runAfterSceneShown()
{
    // The slot is emptied before the job runs. A job that calls afterSceneShown can then store a
    // new one without losing it, and a second call here does nothing.
    if (auto job = std::exchange(m_afterSceneShown, nullptr))
        job();
}

void ScanViewerView::proposeBiteAlignment()
{
    // An empty lambda and not an empty std::function, which would throw when called.
    proposeBiteAlignment([] {});
}

// Puts the proposed transforms on the models as a preview and keeps the originals, so the user
// judges the result on screen before presentDueDialog asks about it.
void ScanViewerView::proposeBiteAlignment(std::function<void()> then)
{
    auto* s = session();
    if (!s || m_state.isAligningBite)
        return;
    m_state.isAligningBite = true;
    if (m_state.biteProposalWorker)
        m_state.biteProposalWorker->store(true);
    const core::Uuid generation = core::Uuid::random();
    m_state.biteGeneration = generation;
    const core::Uuid recordID = s->record().id;
    auto token = std::make_shared<std::atomic<bool>>(false);
    m_state.biteProposalWorker = token;
    using Outcome = std::optional<scans::ScanAlignmentProposal>;
    inBackground<Outcome>(
        this, [models = s->models(), token] { return scans::proposeScanAlignment(models, *token); },
        [this, generation, recordID, token, then](desktop::BackgroundResult<Outcome> proposed) {
            Outcome proposal = proposed.value_or(std::nullopt); // failed: as none found
            auto* open = session();
            // A stopped or outdated proposal leaves the models alone and does not call `then`,
            // since the scan it was meant for may be gone.
            if (token->load() || m_state.biteGeneration != generation || !open || open->record().id != recordID)
                return;
            m_state.biteProposalWorker.reset();
            m_state.isAligningBite = false;
            if (proposal) {
                // Starts from empty, so ids from an earlier proposal do not linger. Each model's
                // transform is noted even if it is not moved: with three models and one proposed
                // transform, three originals are stored and one model changes.
                m_state.biteOriginalTransforms.clear();
                for (auto& model : open->mutableModels()) {
                    m_state.biteOriginalTransforms[model.id] = model.transform;
                    if (auto it = proposal->transforms.find(model.id); it != proposal->transforms.end())
                        model.transform = it->second;
                }
                open->modelsEdited();
                if (auto* view = sceneView())
                    view->refreshModelNodes();
                // Moved into the state after the loop, which still reads its transforms. From here
                // on the question about the bite is due.
                m_state.pendingBiteAlignment = std::move(proposal);
                setStatus("Предварительный вариант — примените или оставьте исходное положение");
            } else {
                setStatus("Автоматическое совмещение не найдено. Оставлено исходное положение.");
            }
            scheduleRefresh();
            // Runs whether or not a proposal was found, so the caller's next step does not hang on
            // success.
            then();
        });
    scheduleRefresh();
}

// Works as a switch: a call while the articulator is active closes it. Opening needs a setup from
// the models, and without one nothing but the status changes.
void ScanViewerView::toggleArticulator()
{
    if (m_state.articulatorActive) {
        closeArticulator(true);
        return;
    }
    auto* s = session();
    if (!s)
        return;
    if (auto setup = scans::ScanArticulatorEngine::makeSetup(s->models())) {
        m_state.articulatorSetup = setup;
        m_state.articulatorOpening = 0.0;
        m_state.articulatorActive = true;
        // The session receives the same setup, opening and active flag as m_state. Both must
        // change together, as the bar reads one and the session holds the other.
        s->setArticulatorSetup(setup);
        s->setArticulatorOpening(0.0f);
        s->setArticulatorActive(true);
        m_controller.setTool(ScanTool::navigate);
        setStatus("Виртуальный окклюдатор: приблизительная ось рассчитана автоматически");
    } else {
        setStatus("Для окклюдатора назначьте верхнюю и нижнюю челюсть");
    }
    scheduleRefresh();
}

void ScanViewerView::setArticulatorOpening(double value)
{
    const double stored = articulatorSliderValue(value);
    // Compares the converted value, so a slider move that ends at the stored opening causes no
    // update and no refresh.
    if (stored == m_state.articulatorOpening)
        return;
    m_state.articulatorOpening = stored;
    applyArticulatorOpening(static_cast<float>(stored));
    scheduleRefresh();
}

// Sets the opening to zero and leaves the articulator active, unlike closing it.
void ScanViewerView::closeArticulatorBite()
{
    m_state.articulatorOpening = 0.0;
    applyArticulatorOpening(0.0f);
    scheduleRefresh();
}

// Symbol, label and help are read as UTF-8, which the Cyrillic texts need. The bar is the button's
// parent and so deletes it along with itself.
ui::QuorToolButton* ScanViewerView::addBarButton(ui::QuorGlassBar* bar, const char* symbol, const char* label,
                                                 const char* help, double iconSize, std::function<void()> action)
{
    ui::QuorToolButton::Options options;
    options.icon = QString::fromUtf8(symbol);
    options.label = QString::fromUtf8(label);
    options.height = 30;
    options.iconSize = iconSize;
    options.minWidth = 46;
    auto* button = new ui::QuorToolButton(options, bar);
    button->setHelp(QString::fromUtf8(help));
    // After the click: the action may rebuild the bar that holds the button.
    connect(button, &ui::QuorControl::clicked, this, [this, action = std::move(action)] { QTimer::singleShot(0, this, action); });
    bar->row()->addWidget(button);
    return button;
}

QWidget* ScanViewerView::buildArticulatorBar()
{
    auto* bar = new ui::QuorGlassBar(14, 10, 100, this);
    bar->setObjectName(QStringLiteral("articulatorBar"));
    QHBoxLayout* row = bar->row();
    row->setSpacing(10);
    auto* icon = new QLabel(bar);
    icon->setPixmap(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("circle.lefthalf.filled"), 14,
                                                          ui::Palette::withOpacity(ui::Palette::quorText(), 0.8),
                                                          QFont::Normal, devicePixelRatioF())));
    row->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Открытие"), bar);
    title->setFont(ui::uiFont(13, QFont::Medium));
    title->setStyleSheet(QStringLiteral("color: rgb(242, 244, 248);"));
    row->addWidget(title);
    // Starts from the stored opening, so a bar rebuilt after registration shows the position the
    // jaw was left in. The slider runs from 0 to 40.
    auto* slider = new ui::QuorSlider(0.0, 40.0, m_state.articulatorOpening, bar);
    slider->setObjectName(QStringLiteral("articulatorSlider"));
    slider->setAccessibleName(QStringLiteral("Открытие нижней челюсти"));
    slider->setFixedWidth(260);
    row->addWidget(slider);
    auto* readout = new QLabel(bar);
    readout->setObjectName(QStringLiteral("articulatorReadout"));
    readout->setFont(ui::uiFont(13, QFont::Normal, true));
    readout->setStyleSheet(QStringLiteral("color: rgb(242, 244, 248);"));
    // A fixed width keeps the bar from shifting as the number goes from, say, 9.9 to 10.0.
    readout->setFixedWidth(62);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readout->setText(QString::fromStdString(fixed(m_state.articulatorOpening, 1) + " мм"));
    row->addWidget(readout);
    // setArticulatorOpening may store a value other than `v`, so the readout prints the stored one
    // and the slider is moved to it if they differ.
    connect(slider, &ui::QuorSlider::valueChanged, this, [this, slider, readout](double v) {
        setArticulatorOpening(v);
        readout->setText(QString::fromStdString(fixed(m_state.articulatorOpening, 1) + " мм"));
        if (slider->value() != m_state.articulatorOpening)
            slider->setValue(m_state.articulatorOpening);
    });
    addBarButton(bar, "arrow.down.to.line", "Сомкнуть", "Вернуть нижнюю челюсть в сомкнутое положение", 14,
         [this] { closeArticulatorBite(); });
    addBarButton(bar, "xmark", "", "Закрыть виртуальный окклюдатор", 13, [this] { closeArticulator(true); });
    bar->adjustSize();
    return bar;
}

// Brings the bars in line with the state and can be called repeatedly: a bar that still fits is
// kept, so a slider is not destroyed in the middle of a drag.
void ScanViewerView::updateBars()
{
    const bool registration = m_controller.registrationActive();
    // Joins what the registration bar was built for. Role 1, tool 3 and two models give "1,3,2"; a
    // third model makes it "1,3,3" and the bar is rebuilt. No role counts as -1, no session as 0.
    const QString key = registration
        ? QStringLiteral("%1,%2,%3")
              .arg(m_controller.registrationRole() ? static_cast<int>(*m_controller.registrationRole()) : -1)
              .arg(static_cast<int>(m_controller.tool()))
              .arg(session() ? static_cast<int>(session()->models().size()) : 0)
        : QString();
    if (key != m_registrationBarKey || registration != (m_registrationBar != nullptr)) {
        if (m_registrationBar) {
            m_registrationBar->hide();
            // Hidden at once but deleted from the event loop, since a control of this very bar may
            // still be handling an event.
            m_registrationBar->deleteLater();
            m_registrationBar = nullptr;
        }
        if (registration) {
            m_registrationBar = buildRegistrationBar();
            m_registrationBar->show();
        }
        m_registrationBarKey = key;
    }
    // Registration takes precedence. The articulator's bar goes while it lasts, but its state
    // stays, so the bar returns afterwards if the articulator is still active.
    const bool articulator = m_state.articulatorActive && !registration;
    if (articulator && !m_articulatorBar) {
        m_articulatorBar = buildArticulatorBar();
        m_articulatorBar->show();
    } else if (!articulator && m_articulatorBar) {
        m_articulatorBar->hide();
        m_articulatorBar->deleteLater();
        m_articulatorBar = nullptr;
    }
}

} // namespace quor::scanviewer
