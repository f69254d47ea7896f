// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/MeasurementPlacement.h"

#include "planning/DentalPlaneGeometry.h"
#include "volume/Volume.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/actions/PaneNavigation.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace::MeasurementPlacement {

using core::Vec3;
using planning::Measurement;

namespace {

Vec3 volumeCentre(const DentalViewModel& model)
{
    return model.volume() ? PaneNavigation::extentOf(*model.volume()) / 2.0 : Vec3{};
}

Vec3 paneCentre(const DentalViewModel& model, DentalPlane plane)
{
    const auto it = model.paneCenters().find(plane);
    return it == model.paneCenters().end() ? volumeCentre(model) : it->second;
}

// Whether the measurement in progress still lies on the tapped pane's present slice.
bool stillFits(const Measurement& m, const Vec3& centre, const Vec3& normal, int slice)
{
    if (m.worldPoints && !m.worldPoints->empty() && m.worldPoints->size() == m.points.size())
        return std::ranges::all_of(*m.worldPoints, [&](const Vec3& p) {
            return std::abs(normal.dot(p - centre)) <= kPlaneToleranceMM;
        });
    return m.sliceIndex == slice;
}

std::size_t pointsToComplete(planning::MeasurementTool tool)
{
    return tool == planning::MeasurementTool::angle ? 3 : 2;
}

} // namespace

int currentSliceIndex(const DentalViewModel& model, DentalPlane plane)
{
    if (!model.volume())
        return 0;
    const Vec3 n = PaneNavigation::planeAxes(model, plane).n;
    return planning::sliceIndexOfDistance(n.dot(paneCentre(model, plane) - volumeCentre(model)));
}

void measurementTap(const MarkupContext& context, const PaneTap& tap)
{
    DentalViewModel& model = context.model;
    const core::Vec2 q{(tap.x - 0.5) * tap.widthMM + tap.offsetMM.x, (tap.y - 0.5) * tap.heightMM + tap.offsetMM.y};
    const Vec3 world = tapPoint(model, tap);
    const int slice = currentSliceIndex(model, tap.plane);
    const Vec3 centre = paneCentre(model, tap.plane);
    const Vec3 normal = PaneNavigation::planeAxes(model, tap.plane).n;

    const std::optional<Measurement> current = model.inProgress();
    const bool fits = current && stillFits(*current, centre, normal, slice);
    if (model.inProgressPlane() && (*model.inProgressPlane() != tap.plane || !fits)) {
        model.setInProgress(std::nullopt);
        model.setInProgressPlane(std::nullopt);
    }
    if (model.inProgress() && model.inProgressPlane() == tap.plane) {
        Measurement m = *model.inProgress();
        m.points.push_back(q);
        if (m.worldPoints)
            m.worldPoints->push_back(world);
        if (m.points.size() >= pointsToComplete(m.tool))
            commitMeasurement(context, m, tap.plane);
        else
            model.setInProgress(m);
        return;
    }
    Measurement m;
    m.id = core::Uuid::random();
    m.tool = model.tool();
    m.sliceIndex = slice;
    m.points = {q};
    m.worldPoints = std::vector<Vec3>{world};
    model.setInProgress(m);
    model.setInProgressPlane(tap.plane);
}

void commitMeasurement(const MarkupContext& context, const Measurement& measurement, DentalPlane plane)
{
    DentalViewModel& model = context.model;
    const QString name =
        measurement.tool == planning::MeasurementTool::angle ? QStringLiteral("Угол") : QStringLiteral("Линейка");
    context.commit(name, [&] {
        auto all = model.measurements();
        all[plane].push_back(measurement);
        model.setMeasurements(all);
    });
    model.createdMeasurementIDs.push_back(measurement.id);
    model.setInProgress(std::nullopt);
    if (model.inProgressPlane())
        model.setInProgressPlane(std::nullopt);
}

void placeNerveProbe(DentalViewModel& model, const PaneTap& tap)
{
    if (!model.volume())
        return;
    model.setNerveProbeMM(planning::clampToExtent(tapPoint(model, tap), PaneNavigation::extentOf(*model.volume())));
}

} // namespace quor::workspace::MeasurementPlacement
