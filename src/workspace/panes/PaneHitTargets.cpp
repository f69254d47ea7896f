// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneHitTargets.h"

#include "core/Float3.h"
#include "planning/ImplantSection.h"

#include <QtGui/QPolygonF>

#include <algorithm>
#include <cmath>

namespace quor::workspace {

using planning::DentalImplant;
using HitType = ImplantHitInfo::HitType;

namespace {

QPointF crosshairPoint(const OrthoPaneInputs& pane, const PaneGeometry& g)
{
    return {g.width * pane.crosshair.x(), g.height * pane.crosshair.y()};
}

void appendImplant(std::vector<ImplantHitInfo>& out, const DentalImplant& implant, bool selected,
                   const PaneGeometry& g)
{
    const core::Vec3 a = implant.axisDirection;
    const core::Vec3 c = implant.centerMM;
    const double r = implant.diameter / 2.0;
    const double half = implant.length / 2.0;
    const double k = g.pointsPerMM();
    const double lambda = g.n.dot(a);
    const core::Vec3 inPlane = a - g.n * lambda;
    const double ell = inPlane.length();
    const double nu = std::abs(lambda);
    const double h = g.n.dot(c - g.center);
    const core::Vec2 q0{g.u.dot(c - g.center), g.v.dot(c - g.center)};
    const core::Vec2 e{g.u.dot(inPlane), g.v.dot(inPlane)};
    core::Vec2 q;
    double rho = 0.0;
    if (ell <= nu) {
        double t = -h / lambda;
        if (std::abs(t) > half + 1.0)
            return;
        t = std::clamp(t, -half, half);
        q = q0 + e * t;
        rho = k * r / std::max(nu, 0.3);
    } else {
        if (std::max(std::abs(h) - half * nu, 0.0) > r + 1.0)
            return;
        q = q0;
        rho = k * (half * ell) + k * r;
    }
    const QPointF body = g.planePoint(q.x, q.y);
    out.push_back({implant.id, HitType::body, body, std::max(rho, 10.0), std::nullopt});
    const double eLength = std::hypot(e.x, e.y);
    if (!selected || ell <= nu || eLength <= 1e-9)
        return;
    const double reach = k * implant.length * ell * 0.5;
    const QPointF o(e.x / eLength * reach, e.y / eLength * reach);
    out.push_back({implant.id, HitType::apex, body - o, 12.0, std::nullopt});
    out.push_back({implant.id, HitType::coronal, body + o, 12.0, std::nullopt});
}

QPainterPath ringPath(const std::vector<core::Vec2>& ring, const PaneGeometry& g)
{
    QPolygonF polygon;
    for (const core::Vec2& p : ring)
        polygon << g.planePoint(p.x, p.y);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

void appendMiniscrew(std::vector<ImplantHitInfo>& out, const DentalImplant& screw, bool selected,
                     const PaneGeometry& g)
{
    const planning::PlaneAxes plane{g.center, g.u, g.v, g.n};
    const std::vector<planning::ImplantSection> sections = planning::ImplantSection::miniscrew(screw, plane);
    const auto usable = [](const planning::ImplantSection& s) { return s.outline.size() >= 3; };
    if (std::ranges::none_of(sections, usable))
        return;
    const core::Vec3 tip = screw.centerMM - screw.axisDirection * (screw.length / 2.0);
    if (selected && usable(sections.front()) && std::abs(g.n.dot(screw.axisDirection)) < 0.707 &&
        std::abs(g.distanceFromPlane(tip)) <= screw.diameter / 2.0)
        out.push_back({screw.id, HitType::apex, g.project(tip), 9.0, std::nullopt});
    for (const planning::ImplantSection& section : sections) {
        if (!usable(section))
            continue;
        // Each ring is read with the path's default even-odd rule, as the overlay draws it.
        QPainterPath path = ringPath(section.outline, g);
        for (const auto& opening : section.openings)
            path = path.subtracted(ringPath(opening, g));
        if (path.isEmpty())
            continue;
        path.setFillRule(Qt::WindingFill);
        out.push_back({screw.id, HitType::body, path.boundingRect().center(), 8.0, path});
    }
}

std::optional<ToothBadge> sectionBadge(const teeth::ToothLabel& label, const teeth::ToothSection& section,
                                       const PaneGeometry& g)
{
    if (std::abs(g.n.dot(section.center - g.center)) > section.radius + 0.6)
        return std::nullopt;
    const core::Float3 c{static_cast<float>(g.center.x), static_cast<float>(g.center.y),
                         static_cast<float>(g.center.z)};
    const auto f = [](const core::Vec3& v) {
        return core::Float3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    };
    const core::Float3 u = f(g.u), v = f(g.v), n = f(g.n);
    float sumX = 0.0F, sumY = 0.0F;
    int count = 0;
    for (const core::Float3& p : section.points) {
        const core::Float3 d = p - c;
        if (std::abs(n.dot(d)) > 0.6F)
            continue;
        sumX += u.dot(d);
        sumY += v.dot(d);
        ++count;
    }
    if (count < 4)
        return std::nullopt;
    const double nx = static_cast<double>(sumX / static_cast<float>(count)) / g.widthMM() + 0.5;
    const double ny = static_cast<double>(sumY / static_cast<float>(count)) / g.heightMM() + 0.5;
    if (nx < 0.0 || nx > 1.0 || ny < 0.0 || ny > 1.0)
        return std::nullopt;
    return ToothBadge{label.id, label.fdi, label.confidence, label.source == teeth::FindingSource::user,
                      QPointF(nx * g.width, ny * g.height), 1.0};
}

std::optional<ToothBadge> centroidBadge(const teeth::ToothLabel& label, const PaneGeometry& g)
{
    if (label.centroidMM.size() <= 2)
        return std::nullopt;
    const core::Vec3 p{label.centroidMM[0], label.centroidMM[1], label.centroidMM[2]};
    const double d = std::abs(g.distanceFromPlane(p));
    if (d > 4.0)
        return std::nullopt;
    const double nx = (p - g.center).dot(g.u) / g.widthMM() + 0.5;
    const double ny = (p - g.center).dot(g.v) / g.heightMM() + 0.5;
    if (nx < 0.0 || nx > 1.0 || ny < 0.0 || ny > 1.0)
        return std::nullopt;
    return ToothBadge{label.id, label.fdi, label.confidence, label.source == teeth::FindingSource::user,
                      QPointF(nx * g.width, ny * g.height), (1.0 - d / 4.0) * 0.55 + 0.45};
}

} // namespace

std::vector<HandleHit> PaneHitTargets::rotateHandles(const OrthoPaneInputs& pane, const PaneGeometry& g)
{
    std::vector<HandleHit> out;
    if (!pane.showCrosshair)
        return out;
    const double reach = std::max(0.42 * std::min(g.width, g.height), 20.0);
    const QPointF x0 = crosshairPoint(pane, g);
    for (const DentalLine& line : pane.lines) {
        const QPointF d(line.direction.x * reach, line.direction.y * reach);
        out.push_back({line.other, x0 + d, line.color});
        out.push_back({line.other, x0 - d, line.color});
    }
    return out;
}

void PaneHitTargets::keepHandlesClear(std::vector<HandleHit>& handles, const OrthoPaneInputs& pane,
                                      const PaneGeometry& g, std::span<const QRectF> covered)
{
    if (covered.empty())
        return;
    constexpr double kCircle = 14.0 + 2 * 4.0;
    constexpr double kNearest = 20.0;
    const auto clear = [&](const QPointF& at) {
        const QRectF circle(at - QPointF(kCircle / 2, kCircle / 2), QSizeF(kCircle, kCircle));
        return std::none_of(covered.begin(), covered.end(),
                            [&](const QRectF& r) { return !r.isEmpty() && r.intersects(circle); });
    };
    const QPointF x0 = crosshairPoint(pane, g);
    for (HandleHit& handle : handles) {
        if (clear(handle.position))
            continue;
        const QPointF offset = handle.position - x0;
        const double reach = std::hypot(offset.x(), offset.y());
        if (!(reach > kNearest))
            continue;
        const QPointF direction = offset / reach;
        for (double r = reach - 2; r >= kNearest; r -= 2) {
            if (clear(x0 + direction * r)) {
                handle.position = x0 + direction * r;
                break;
            }
        }
    }
}

std::vector<NerveHandleHit> PaneHitTargets::canalHandles(const OrthoPaneInputs& pane, const PaneGeometry& g)
{
    std::vector<NerveHandleHit> out;
    if (!g.hasValidSize())
        return out;
    for (const planning::NerveCanal& canal : pane.nerveCanals) {
        if (canal.isFinalized)
            continue;
        for (std::size_t i = 0; i < canal.pointsMM.size(); ++i)
            if (std::abs(g.distanceFromPlane(canal.pointsMM[i])) <= 1.5)
                out.push_back({canal.id, static_cast<int>(i), g.project(canal.pointsMM[i])});
    }
    return out;
}

std::vector<ImplantHitInfo> PaneHitTargets::implantTargets(const OrthoPaneInputs& pane, const PaneGeometry& g)
{
    std::vector<ImplantHitInfo> out;
    if (!g.hasValidSize())
        return out;
    const bool screwTool = pane.tool == planning::MeasurementTool::miniscrew;
    static const std::vector<DentalImplant> none;
    const std::vector<DentalImplant>& objects =
        screwTool ? (pane.miniscrewEntryMM ? none : pane.miniscrews) : pane.implants;
    const std::optional<core::Uuid>& selection = screwTool ? pane.selectedMiniscrewID : pane.selectedImplantID;
    for (const DentalImplant& object : objects) {
        const bool selected = selection && *selection == object.id;
        if (object.isMiniscrew)
            appendMiniscrew(out, object, selected, g);
        else
            appendImplant(out, object, selected, g);
    }
    return out;
}

std::vector<ToothBadge> PaneHitTargets::badges(const OrthoPaneInputs& pane, const PaneGeometry& g)
{
    std::vector<ToothBadge> out;
    if (!pane.showToothLabels || !pane.toothLabels || !g.hasValidSize())
        return out;
    static const teeth::ToothSections kNoSections;
    const teeth::ToothSections& sections = pane.toothSections ? *pane.toothSections : kNoSections;
    for (const teeth::ToothLabel& label : *pane.toothLabels) {
        const auto section = sections.find(label.id);
        const std::optional<ToothBadge> badge = section != sections.end()
                                                    ? sectionBadge(label, section->second, g)
                                                    : centroidBadge(label, g);
        if (badge)
            out.push_back(*badge);
    }
    return out;
}

PaneHitTargets PaneHitTargets::compute(const OrthoPaneInputs& pane, const PaneGeometry& g)
{
    return {rotateHandles(pane, g), canalHandles(pane, g), implantTargets(pane, g), badges(pane, g)};
}

} // namespace quor::workspace
