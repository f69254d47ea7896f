// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/MeasurementPlacement.h"

#include "workspace/model/DentalViewModel.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace::MeasurementPlacement {

using core::Vec3;
using planning::Measurement;

namespace {

// Whether the measurement in progress still lies on the tapped pane's present slice.
bool stillFits(const Measurement& m, const Vec3& centre, const Vec3& normal, int slice)
{
    // A complete set of world points decides by distance from the pane's plane, which also notices
    // a turned pane that the slice index alone could miss. A point 0.04 mm off still fits, one
    // 0.06 mm off does not. The empty check is needed because all_of is true for an empty list.
    if (m.worldPoints && !m.worldPoints->empty() && m.worldPoints->size() == m.points.size())
        return std::ranges::all_of(*m.worldPoints, [&](const Vec3& p) {
            return std::abs(normal.dot(p - centre)) <= kPlaneToleranceMM;
        });
    return m.sliceIndex == slice;
}

std::size_t pointsToComplete(planning::MeasurementTool tool)
{
    // Every tool other than angle completes with two points.
    return tool == planning::MeasurementTool::angle ? 3 : 2;
}

} // namespace

void measurementTap(const MarkupContext& context, const PaneTapFrame& frame)
{
    DentalViewModel& model = context.model;
    const DentalPlane plane = frame.plane;
    const std::optional<Measurement> current = model.inProgress();
    const bool fits = current && stillFits(*current, frame.paneCentreMM, frame.axes.n, frame.sliceIndex);
    // Another pane or a changed slice drops the unfinished measurement. Both fields are cleared
    // together, and the same tap then falls through to start a new measurement on the tapped pane.
    if (model.inProgressPlane() && (*model.inProgressPlane() != plane || !fits)) {
        model.setInProgress(std::nullopt);
        model.setInProgressPlane(std::nullopt);
    }
    if (model.inProgress() && model.inProgressPlane() == plane) {
        Measurement m = *model.inProgress();
        m.points.push_back(frame.planePointMM);
        // Each tap extends both lists, keeping their counts equal as stillFits requires for its
        // distance test.
        if (m.worldPoints)
            m.worldPoints->push_back(frame.pointMM);
        // A second tap files a ruler (2 of 2 points), but an angle (2 of 3) goes back to the model
        // and waits for another tap.
        if (m.points.size() >= pointsToComplete(m.tool))
            commitMeasurement(context, m, plane);
        else
            model.setInProgress(m);
        return;
    }
    Measurement m;
    m.id = core::Uuid::random();
    // The tool is copied at the first tap, and later taps count against this copy, so switching
    // the model's tool does not change a measurement already begun.
    m.tool = model.tool();
    m.sliceIndex = frame.sliceIndex;
    m.points = {frame.planePointMM};
    m.worldPoints = std::vector<Vec3>{frame.pointMM};
    model.setInProgress(m);
    model.setInProgressPlane(plane);
}

void commitMeasurement(const MarkupContext& context, const Measurement& measurement, DentalPlane plane)
{
    DentalViewModel& model = context.model;
    const QString name =
        measurement.tool == planning::MeasurementTool::angle ? QStringLiteral("Угол") : QStringLiteral("Линейка");
    context.commit(name, [&] {
        // The edit works on a copy of all planes' lists and hands the whole back through the
        // setter.
        auto all = model.measurements();
        all[plane].push_back(measurement);
        model.setMeasurements(all);
    });
    model.createdMeasurementIDs.push_back(measurement.id);
    // Cleared after the commit, so the next tap starts a fresh measurement instead of adding a
    // point to the filed one.
    model.setInProgress(std::nullopt);
    if (model.inProgressPlane())
        model.setInProgressPlane(std::nullopt);
}

void placeNerveProbe(DentalViewModel& model, const PaneTapFrame& frame)
{
    // The probe takes the clamped point, unlike the measurement points above, which keep the tap's
    // unclamped position.
    model.setNerveProbeMM(frame.clampedPointMM());
}

} // namespace quor::workspace::MeasurementPlacement
