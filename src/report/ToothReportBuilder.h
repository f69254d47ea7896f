// SPDX-License-Identifier: LicenseRef-Quor
// Renders a tooth report's slice series from the main thread, one slice per event-loop turn
// (a few at once, side by side, where the slices may be made on several threads).
#pragma once

#include "report/ToothReportData.h"

#include "planning/Measurement.h"

#include <QtCore/QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quor::report {

/// Set by the caller to stop a build; checked by the build after every turn. Main thread.
class ToothReportCancel {
public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    bool m_cancelled = false;
};

/// What a build reads of the workspace, taken when it starts.
struct ToothReportSource {
    QString patientLine;
    std::vector<ReportData::Warning> warnings;
    QString seriesShortID;
    /// The patient's superior and left directions (volume frame, unit).
    core::Vec3 up{0, 0, 1};
    core::Vec3 left{1, 0, 0};
    /// The workspace's axial, coronal and sagittal plane axes, by `AnatomicalPlane`.
    std::array<planning::PlaneAxes, 3> planes;
    /// A square grey slice of `side` pixels `pixelMM` apart through `center` on the
    /// plane of `axes` (u right, v down); nothing when it cannot be made.
    std::function<std::optional<QImage>(const planning::PlaneAxes& axes, const core::Vec3& center, int side,
                                        double pixelMM)>
        slice;
    /// Whether `slice` may run on several threads at once (it samples the volume on the CPU
    /// and touches no GPU context): then a turn renders a few slices together.
    bool concurrent = false;
    /// Whether the slices still come from what the build started on (the workspace still
    /// shows that series); checked with the cancel token after every slice. Empty: always.
    std::function<bool()> stillValid;
};

/// The tooth report builder. Through the crosshair (no tooth in the request): the three
/// workspace planes stepped along their normals over the span; along a tooth: across its
/// axis over its length and along it over the span, named after the nearest anatomical
/// plane, with a 60 mm locator. Every slice is 512 pixels of max(fov / 512, 0.05) mm; a
/// slice that cannot be made is left out.
namespace ToothReportBuilder {

inline constexpr int kSliceSide = 512;
inline constexpr int kOverviewSide = 300;
inline constexpr double kOverviewFovMM = 60.0;
inline constexpr double kMinPixelMM = 0.05;
inline constexpr double kMinOverviewMarkMM = 6.0;

using Done = std::function<void(ToothReportData)>;

/// Starts a build and returns at once: one slice is rendered per turn of the event
/// loop (with a concurrent source, several together on the processors), so the window
/// stays responsive. It stops without a result as soon as `cancel`
/// is set, `context` (the workspace the slices come from) is destroyed or the source is
/// no longer valid; otherwise `done` gets the report on the main thread.
void start(QObject* context, ToothReportRequest request, ToothReportSource source,
           std::shared_ptr<const ToothReportCancel> cancel, Done done);

/// The most slices a turn makes from a concurrent source: four to each processor of the pool.
std::size_t mostSlicesPerTurn();
/// The slices a turn makes of `jobs`: 1 from a source that is not concurrent, else as few
/// even turns of at most mostSlicesPerTurn() as there can be.
std::size_t slicesPerTurn(std::size_t jobs, bool concurrent);

} // namespace ToothReportBuilder

} // namespace quor::report
