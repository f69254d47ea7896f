// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's AI-backed actions: tooth numbering, report teeth, report, airway.
#include "workspace/screen/DentalView.h"

#include "workspace/actions/AirwayBoundary.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/model/PanoramaArch.h"
#include "teeth/ReportTeeth.h"
#include "workspace/screen/RunInBackground.h"

#include "desktop/QtText.h"

#include "library/LibraryStore.h"
#include "planning/ToothRootMap.h"
#include "planning/SegmentationGrid.h"
#include "teeth/ModelToothNumbering.h"
#include "volume/Volume.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <utility>

namespace quor::workspace {

namespace {

// prepareReport writes this text into the status line and later compares the line with it, so both
// places must use the same string; that is how it clears its own message and leaves a newer one
// alone.
const QString& preparingText()
{
    static const QString text = QStringLiteral("Готовлю отчёт: модель размечает зубы…");
    return text;
}

/// The screen's AI steps run at high priority: the user waits for them.
template <typename Result>
void offMainThread(QObject* context, std::function<Result()> work,
                   std::function<void(desktop::BackgroundResult<Result>)> done)
{
    runInBackground<Result>(context, std::move(work), std::move(done), QThread::HighPriority);
}

/// Teeth that could not be worked out leave the report without them, as when the
/// model finds none; the user reads why. Called only while `view` lives.
std::function<void(desktop::BackgroundResult<teeth::ReportTeeth>)>
reportTeethOrNone(DentalView* view, std::function<void(teeth::ReportTeeth)> done)
{
    // `done` runs on both paths, so a failed step cannot stall the chain of callbacks behind it.
    // On failure it gets a default-constructed ReportTeeth after the message has been shown.
    return [view, done = std::move(done)](desktop::BackgroundResult<teeth::ReportTeeth> teeth) {
        if (!teeth)
            view->showTransientMessage(desktop::qText(teeth.error().message()));
        done(teeth ? std::move(*teeth) : teeth::ReportTeeth{});
    };
}

} // namespace

// ---- status line ---------------------------------------------------------------------------

void DentalView::showTransientMessage(const QString& text)
{
    // The timer below fires long after this call has returned, so it needs its own copy of the
    // text and not the caller's reference.
    const QString shown = text;
    vm().setAutoTraceMessage(shown);
    QPointer<DentalView> self(this);
    const std::uint64_t generation = m_generation;
    // The message goes away after four seconds, but only if the line still shows this very text.
    // Example: A is shown at 0 s and B at 2 s; the timer of A fires at 4 s, finds B and leaves it,
    // and the timer of B clears it at 6 s. The guarded pointer and the generation check drop a
    // timer whose view is gone or no longer current.
    QTimer::singleShot(4000, this, [self, generation, shown] {
        if (!self || !self->isCurrent(generation))
            return;
        if (self->vm().autoTraceMessage() == shown)
            self->vm().setAutoTraceMessage(std::nullopt);
    });
}

// ---- tooth numbering -----------------------------------------------------------------------

void DentalView::startTeethNumbering()
{
    // One run at a time: `m_teethNumbering` stays set from here until a result or an error
    // arrives, and a second call in between does nothing.
    const auto volume = volumePtr();
    if (!volume || m_teethNumbering)
        return;
    m_teethNumbering = true;
    emit teethNumberingChanged(true);
    const auto task = m_store.segmentationTask(seriesID(), volume, QThread::HighPriority);
    startPanoramaArchFit(task);
    // The generation is remembered now and checked at every return to this object, so labels
    // computed for one series are not applied after the view has moved to another.
    const std::uint64_t generation = m_generation;
    task->whenFinished(this, [this, generation, volume](library::LibraryStore::SegmentationPtr segmentation) {
        if (!isCurrent(generation))
            return;
        // A missing segmentation takes the same exit as a finished run, with an empty optional, so
        // the running flag is cleared and the user is told in one place.
        if (!segmentation) {
            applyTeethNumbering(std::nullopt);
            return;
        }
        offMainThread<std::optional<teeth::ModelToothNumbering::Result>>(
            this, [segmentation, volume] { return teeth::ModelToothNumbering::numberTeeth(*segmentation, *volume); },
            [this, generation](desktop::BackgroundResult<std::optional<teeth::ModelToothNumbering::Result>> result) {
                if (!isCurrent(generation))
                    return;
                // There are two levels of failure here. The outer result is empty when the
                // background step itself failed, and its error text is shown; numberTeeth returns
                // a plain result, so the inner optional is filled whenever the outer one is.
                if (!result) {
                    m_teethNumbering = false;
                    emit teethNumberingChanged(false);
                    showTransientMessage(desktop::qText(result.error().message()));
                    return;
                }
                applyTeethNumbering(std::move(*result));
            });
    });
}

// Common end of a numbering run. An empty optional means there was nothing to number from; a
// result without labels means the model ran but found no teeth. Both leave the labels already on
// screen untouched.
void DentalView::applyTeethNumbering(std::optional<teeth::ModelToothNumbering::Result> result)
{
    m_teethNumbering = false;
    emit teethNumberingChanged(false);
    if (!result) {
        showTransientMessage(QStringLiteral("Модель нумерации не загрузилась"));
        return;
    }
    if (result->labels.empty()) {
        showTransientMessage(QStringLiteral("Модель не нашла зубов на этом снимке"));
        return;
    }
    // The count has to be read before the labels are moved out on the next line; the closing
    // message needs it.
    const auto count = result->labels.size();
    setToothLabels(std::move(result->labels));
    setToothSections(std::move(result->sections));
    setShowToothNumbers(true);
    // Saving takes no arguments and works from the view's state, so it has to follow the setters
    // above.
    saveToothFindings();
    showTransientMessage(QStringLiteral("Найдено зубов: %1. Сверьте номера со снимком").arg(count));
}

// ---- report teeth ----------------------------------------------------------------------------

core::Vec3 DentalView::superiorDirection() const
{
    // Without an orientation in the volume the patient frame is unknown, and the volume's own +z
    // axis stands in for it. Otherwise the direction is the third column of the anatomical frame,
    // scaled to unit length.
    const auto volume = volumePtr();
    if (!volume || !volume->hasOrientation)
        return {0, 0, 1};
    return anatomicalFrame().column(2).normalized();
}

// Counterpart of superiorDirection: first column of the same frame, with +x as the fallback. Both
// methods test the same condition, so the two directions come either both from the frame or both
// from the fallback.
core::Vec3 DentalView::leftDirection() const
{
    const auto volume = volumePtr();
    if (!volume || !volume->hasOrientation)
        return {1, 0, 0};
    return anatomicalFrame().column(0).normalized();
}

// Delivers the teeth for the report through `done`, from the labels already on the view if they
// have sections, otherwise by segmenting and numbering the volume. The second path hands its
// labels only to `done`; the view's own labels stay as they are. With no volume or no segmentation
// `done` gets an empty value, so callers need no separate error path.
void DentalView::reportTeeth(std::shared_ptr<const volume::Volume> volume, std::function<void(teeth::ReportTeeth)> done)
{
    // Both directions are worked out here, before any background step, because the work lambdas
    // capture plain values and must not touch the view from another thread.
    const core::Vec3 superior = superiorDirection();
    const core::Vec3 left = leftDirection();
    // One label with a matching section is enough to skip the model. With labels A and B and a
    // section for A alone, the existing set is used as it stands and B is not numbered again.
    const bool haveSections = std::ranges::any_of(toothLabels(), [this](const auto& label) {
        return toothSections().contains(label.id);
    });
    if (haveSections) {
        offMainThread<teeth::ReportTeeth>(
            this,
            [labels = m_toothLabels, sections = m_toothSections, superior, left] {
                return teeth::ReportTeeth::fromToothLabels(*labels, *sections, superior, left);
            },
            reportTeethOrNone(this, std::move(done)));
        return;
    }
    // The volume is tested only now because the path above does not need it.
    if (!volume) {
        done({});
        return;
    }
    const auto task = m_store.segmentationTask(seriesID(), volume, QThread::HighPriority);
    startPanoramaArchFit(task);
    // The lambda is mutable so that `done` can be moved on into the next step; a const capture
    // would be copied instead.
    task->whenFinished(this, [this, volume, superior, left, done = std::move(done)](
                                 library::LibraryStore::SegmentationPtr segmentation) mutable {
        if (!segmentation) {
            done({});
            return;
        }
        offMainThread<teeth::ReportTeeth>(
            this,
            [segmentation, volume, superior, left] {
                const auto numbered = teeth::ModelToothNumbering::numberTeeth(*segmentation, *volume);
                return teeth::ReportTeeth::fromToothLabels(numbered.labels, numbered.sections, superior, left);
            },
            reportTeethOrNone(this, std::move(done)));
    });
}

// ---- study report ----------------------------------------------------------------------------

void DentalView::prepareReport()
{
    // Runs in stages: wait for the arch, gather teeth, get the root map, then `finish`. The stages
    // are chained by callbacks, and `m_reportPreparing` blocks a second report until `finish` has
    // run.
    const auto volume = volumePtr();
    if (m_reportPreparing || !volume)
        return;
    m_reportPreparing = true;
    emit reportPreparingChanged(true);
    vm().setAutoTraceMessage(preparingText());
    // This early request, at low priority, gets the arch fit going before the wait at the end of
    // the method. If teeth are needed, reportTeeth asks for the segmentation again at high
    // priority.
    startPanoramaArchFit(m_store.segmentationTask(seriesID(), volume, QThread::LowPriority));
    const std::uint64_t generation = m_generation;
    // Last stage, shared by the short path without implants and the full one. The busy state is
    // cleared first, then the data is stored and announced, and the presenter is called at the end
    // so that it finds `m_reportData` ready.
    auto finish = [this, generation, volume](const teeth::ReportTeeth& teeth,
                                             std::shared_ptr<const planning::ToothRootMap> rootMap) {
        if (!isCurrent(generation))
            return;
        m_reportPreparing = false;
        emit reportPreparingChanged(false);
        if (vm().autoTraceMessage() == preparingText())
            vm().setAutoTraceMessage(std::nullopt);
        // Read before the call below because the map is moved into it; a null map means the roots
        // were not judged by the model.
        const bool rootsByModel = rootMap != nullptr;
        m_reportData =
            makeReportData(*volume, teeth, std::move(rootMap), rootsByModel, m_store.segmentationResult(seriesID()));
        emit reportDataChanged();
        if (m_reportPresenter)
            m_reportPresenter(*this);
    };
    // May run much later than prepareReport itself, when the arch has settled, hence its own
    // generation check.
    auto gather = [this, generation, volume, finish] {
        if (!isCurrent(generation))
            return;
        // Teeth and roots are gathered only for implants. A plan without any goes straight to
        // `finish` with empty teeth and a null map, which saves both model steps.
        if (vm().implants().empty()) {
            finish(teeth::ReportTeeth::empty(), nullptr);
            return;
        }
        reportTeeth(volume, [this, generation, volume, finish](teeth::ReportTeeth teeth) mutable {
            if (!isCurrent(generation))
                return;
            ensureToothRootMap(volume, [finish, teeth = std::move(teeth)](
                                           std::shared_ptr<const planning::ToothRootMap> map) mutable {
                finish(teeth, std::move(map));
            });
        });
    };
    // The report's panorama is cut along the arch fitted through the teeth: a fit under
    // way is waited for. A curve from the annotation file is kept by the fit anyway.
    if (vm().panoramaCurveFromStore)
        gather();
    else
        PanoramaArch::whenSettled(vm(), std::move(gather));
}

// Calls `done` with the map: at once if the model already holds it, otherwise when the build ends.
// `done` may receive null, which means no map could be built, and callers must accept that.
void DentalView::ensureToothRootMap(std::shared_ptr<const volume::Volume> volume,
                                    std::function<void(std::shared_ptr<const planning::ToothRootMap>)> done,
                                    int priority)
{
    if (auto map = vm().toothRootMap) {
        done(std::move(map));
        return;
    }
    // One build serves every caller of this series: the report and the implant checks
    // both wait for it instead of building the map twice.
    if (m_rootMapBuildGeneration != m_generation)
        m_rootMapWaiters.clear();
    // After a change of series the old queue has just been dropped, so a size of one means nobody
    // is building and this caller starts the work. Example: the report joins as first and starts
    // the build; an implant check joins as second and returns; both get the same map. The priority
    // of a caller that joins later has no effect.
    m_rootMapWaiters.push_back(std::move(done));
    if (m_rootMapWaiters.size() > 1)
        return;
    m_rootMapBuildGeneration = m_generation;
    const auto task = m_store.segmentationTask(seriesID(), volume, static_cast<QThread::Priority>(priority));
    startPanoramaArchFit(task);
    const std::uint64_t generation = m_generation;
    const auto deliver = [this, generation](std::shared_ptr<const planning::ToothRootMap> map) {
        if (!isCurrent(generation))
            return; // the waiters of another series are no longer ours to answer
        // A null map is not stored, so the next call after a failed build starts a new one.
        if (!vm().toothRootMap && map)
            vm().toothRootMap = map;
        // The queue is emptied before the callbacks run. A waiter that calls ensureToothRootMap
        // again then adds to a fresh queue and cannot disturb the one being walked here.
        auto waiters = std::exchange(m_rootMapWaiters, {});
        for (auto& waiter : waiters)
            waiter(map);
    };
    task->whenFinished(this, [this, volume, deliver, priority](library::LibraryStore::SegmentationPtr segmentation) {
        if (!segmentation) {
            deliver(nullptr);
            return;
        }
        using RootMap = std::shared_ptr<const planning::ToothRootMap>;
        runInBackground<RootMap>(
            this,
            [segmentation, volume] {
                return std::make_shared<const planning::ToothRootMap>(
                    planning::ToothRootMap::build(*segmentation, planning::VolumeGrid::of(*volume)));
            },
            [this, deliver](desktop::BackgroundResult<RootMap> map) {
                // Without the map the roots are judged as without a segmentation.
                if (!map)
                    showTransientMessage(desktop::qText(map.error().message()));
                // Waiters are answered on failure too, with null; otherwise the queue would never
                // empty and later callers would join a build that has ended.
                deliver(map ? std::move(*map) : nullptr);
            },
            priority);
    });
}

// ---- airway ----------------------------------------------------------------------------------

void DentalView::toggleAirway()
{
    if (m_airwayShown) {
        setAirwayShown(false);
        return;
    }
    // The overlay is switched on before any result exists. Hiding it does not stop a run, so
    // showing it again finds either the finished outcome or the run still under way and starts
    // nothing new.
    setAirwayShown(true);
    const auto volume = volumePtr();
    if (m_airway || m_airwayRunning || !volume)
        return;
    m_airwayRunning = true;
    emit airwayRunningChanged(true);
    const auto task = m_store.segmentationTask(seriesID(), volume, QThread::HighPriority);
    startPanoramaArchFit(task);
    const std::uint64_t generation = m_generation;
    task->whenFinished(this, [this, generation, volume](library::LibraryStore::SegmentationPtr segmentation) {
        if (!isCurrent(generation))
            return;
        // Unlike numbering, a null segmentation does not end the run here: the analysis is started
        // anyway and gets a null pointer.
        offMainThread<anatomy::AirwayAnalysis::Outcome>(
            this, [volume, segmentation] { return anatomy::AirwayAnalysis::run(*volume, segmentation.get()); },
            [this, generation](desktop::BackgroundResult<anatomy::AirwayAnalysis::Outcome> outcome) {
                if (!isCurrent(generation))
                    return;
                m_airwayRunning = false;
                emit airwayRunningChanged(false);
                if (!outcome) {
                    showTransientMessage(desktop::qText(outcome.error().message()));
                    return;
                }
                setAirway(std::make_shared<const anatomy::AirwayAnalysis::Outcome>(std::move(*outcome)));
            });
    });
}

// Moves the upper or lower limit of a measured airway. Any other kind of outcome, or one without a
// profile, has no limits to move and is left alone.
void DentalView::moveAirwayBoundary(bool upper, const core::Vec3& pointMM)
{
    if (!m_airway || m_airway->kind != anatomy::AirwayAnalysis::Outcome::Kind::measured || !m_airway->profile)
        return;
    // The current outcome is shared and const, so a new one is built and swapped in through
    // setAirway instead of being edited in place.
    auto moved = std::make_shared<anatomy::AirwayAnalysis::Outcome>();
    moved->kind = m_airway->kind;
    moved->profile = AirwayBoundary::moved(*m_airway->profile, upper, pointMM);
    setAirway(std::move(moved));
}

} // namespace quor::workspace
