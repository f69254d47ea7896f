// SPDX-License-Identifier: LicenseRef-Quor
#include "scanscene/ScanSceneNodes.h"

#include "ortho/OrthodonticMeasurements.h"
#include "scans/OrthodonticModelAnalysis.h"
#include "scans/ScanMeasurementEngine.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quor::scanscene {

namespace {

using render::ScanOverlayShape;
using render::ScanSceneOverlay;

// Turns measurements, registration points and orthodontic markup into flat lists of overlay nodes
// in world space. Stored points become world points through placed() or the measurement engine,
// using the models as passed in, so markup follows a moved model and disappears with a hidden one.
// The builders append to one vector and stamp each node with a category, an order and a group
// name, which a hit test later reads back. Nothing is kept between calls, so a change in the
// models shows only once the nodes are built again.
ScanSceneNode node(ScanOverlayShape shape, core::Float4 color, Float3 a, Float3 b, float size, std::uint32_t mask,
                   int order)
{
    ScanSceneNode n;
    n.overlay.shape = shape;
    n.overlay.color = color;
    n.overlay.a = a;
    n.overlay.b = b;
    n.overlay.size = size;
    n.overlay.renderingOrder = order;
    n.categoryMask = mask;
    return n;
}

// A label has one anchor, so both ends get the same point; `size` is the font size here, not a
// radius.
ScanSceneNode label(const std::string& text, core::Float4 color, Float3 at, float size, std::uint32_t mask, int order)
{
    ScanSceneNode n = node(ScanOverlayShape::label, color, at, at, size, mask, order);
    n.overlay.text = text;
    return n;
}

/// A landmark's world point; nothing when its model is not loaded or hidden (the markup
/// goes with the model).
std::optional<Float3> placed(const scans::OrthodonticLandmark& l, const std::vector<scans::LoadedScanModel>& models)
{
    const auto model = std::ranges::find(models, l.modelID, &scans::LoadedScanModel::id);
    if (model == models.end() || !model->isVisible)
        return std::nullopt;
    // The landmark is stored in its model's own frame, so the current transform is applied on each
    // call.
    return scans::transformPoint({l.x, l.y, l.z}, model->transform);
}

/// The nodes added to `out` from `first` on become one group of one category and order.
void group(std::vector<ScanSceneNode>& out, std::size_t first, const std::string& name, std::uint32_t mask, int order)
{
    // This overwrites the category and order set by the helpers, so the caller must take `first`
    // before pushing its first node. With nothing added the loop does nothing.
    for (std::size_t i = first; i < out.size(); ++i) {
        out[i].group = name;
        out[i].categoryMask = mask;
        out[i].overlay.renderingOrder = order;
    }
}

std::string withLength(const char* prefix, double millimetres)
{
    return prefix + scans::ScanMeasurementEngine::lengthLabel(millimetres);
}

// Moves a label off the line it names, by a fixed step in world space that does not turn with the
// camera.
const Float3 labelOffset{0.45f, 0.45f, 0.45f};

std::string groupName(std::string_view prefix, scans::OrthodonticJaw jaw)
{
    std::string name(prefix);
    name.append(jaw == scans::OrthodonticJaw::upper ? std::string_view("upper") : std::string_view("lower"));
    return name;
}

// Draws the path of one jaw all or nothing: the points are collected first, and nodes are pushed
// only once each of them has a world position. Compare addArchLandmarks, which skips single
// points.
void addSpacePath(std::vector<ScanSceneNode>& out, const scans::OrthodonticModelAnalysis& analysis,
                  scans::OrthodonticJaw jaw, const std::optional<ortho::OrthodonticAnnotationTarget>& target,
                  const std::vector<scans::LoadedScanModel>& models)
{
    const scans::OrthodonticArchMeasurement arch = analysis.arch(jaw);
    std::vector<Float3> path;
    for (const auto& l : arch.spacePath) {
        const auto w = placed(l, models);
        if (!w)
            return; // a point on a model no longer loaded, or hidden, hides the whole path
        path.push_back(*w);
    }
    if (path.empty())
        return;
    // The alternative is checked before std::get, which throws on the wrong one. The target names
    // just a jaw, so the whole path lights up, not a single point.
    const bool active = target && std::holds_alternative<ortho::SpacePathTarget>(*target)
        && std::get<ortho::SpacePathTarget>(*target).jaw == jaw;
    const core::Float4 colour = active ? ScanColor::blue : ScanColor::teal;
    const std::string name = groupName("orthodontic:space:", jaw);
    for (const Float3& p : path) {
        out.push_back(node(ScanOverlayShape::sphere, colour, p, p, 0.28f, ScanCategory::orthodontic, 113));
        out.back().group = name;
    }
    // Joins neighbours, so four points give three segments and a single point gives only its
    // sphere.
    for (std::size_t i = 1; i < path.size(); ++i) {
        // makeSegmentNode returns a yellow measurement line. Colour, category and order are
        // replaced here, because with the measurement bit left on, a hit test for measurements
        // would return this path.
        ScanSceneNode segment = makeSegmentNode(path[i - 1], path[i], 0.08f);
        segment.overlay.color = colour;
        segment.categoryMask = ScanCategory::orthodontic;
        segment.overlay.renderingOrder = 112;
        segment.group = name;
        out.push_back(segment);
    }
    // An unfinished path is still drawn, but its length label waits until the path is complete and
    // the analysis yields a value.
    if (arch.isSpacePathComplete)
        if (const auto available = ortho::OrthodonticMeasurements::spaceAnalysis(analysis, jaw, models).availableMM) {
            out.push_back(makeLabelNode(withLength("Дуга · ", *available), colour, path.back() + Float3{0.6f, 0.6f, 0.6f}));
            out.back().group = name;
        }
}

// Draws the landmarks that can be placed, then each line whose end points are all there. A missing
// or hidden point costs only the lines that depend on it.
void addArchLandmarks(std::vector<ScanSceneNode>& out, const scans::OrthodonticModelAnalysis& analysis,
                      scans::OrthodonticJaw jaw, const std::optional<ortho::OrthodonticAnnotationTarget>& target,
                      const std::vector<scans::LoadedScanModel>& models)
{
    using K = scans::OrthodonticArchLandmarkKind;
    const scans::OrthodonticArchMeasurement arch = analysis.arch(jaw);
    if (arch.placedLandmarkCount() < 1)
        return;
    const std::string name = groupName("orthodontic:arch:", jaw);
    const std::size_t first = out.size();
    // Holds only landmarks that were both set and placed. Test with contains() before using
    // operator[], which would insert a point for a missing key and draw a line to it.
    std::map<K, Float3> at;
    for (const K kind : {K::rightCanine, K::leftCanine, K::rightFirstMolar, K::leftFirstMolar, K::incisorMidpoint}) {
        const auto& l = arch.landmark(kind);
        if (!l)
            continue;
        const auto w = placed(*l, models);
        if (!w)
            continue;
        at[kind] = *w;
        // Jaw and kind must both match, so exactly the landmark being placed turns blue and grows
        // from 0.29 to 0.36.
        const bool active = target && std::holds_alternative<ortho::ArchLandmarkTarget>(*target)
            && std::get<ortho::ArchLandmarkTarget>(*target) == ortho::ArchLandmarkTarget{jaw, kind};
        out.push_back(makeMarkerSphere(active ? ScanColor::blue : ScanColor::purple, *w, active ? 0.36f : 0.29f));
    }
    // The values are computed apart from the positions above and each may be empty, so a line can
    // appear without its label.
    const auto dims = ortho::OrthodonticMeasurements::archDimensions(analysis, jaw, models);
    auto line = [&out](Float3 a, Float3 b, core::Float4 colour) {
        ScanSceneNode segment = makeSegmentNode(a, b, 0.075f);
        segment.overlay.color = colour;
        segment.categoryMask = ScanCategory::orthodontic;
        segment.overlay.renderingOrder = 112;
        out.push_back(segment);
    };
    // The width label sits at the middle of the line plus the offset: canines at x = -17 and x =
    // 17 put it at x = 0.45.
    if (at.contains(K::rightCanine) && at.contains(K::leftCanine)) {
        line(at[K::rightCanine], at[K::leftCanine], ScanColor::purple);
        if (dims.intercanineWidthMM)
            out.push_back(makeLabelNode(withLength("Клыки · ", *dims.intercanineWidthMM), ScanColor::purple,
                                        (at[K::rightCanine] + at[K::leftCanine]) * 0.5f + labelOffset));
    }
    if (at.contains(K::rightFirstMolar) && at.contains(K::leftFirstMolar)) {
        line(at[K::rightFirstMolar], at[K::leftFirstMolar], ScanColor::purple);
        if (dims.intermolarWidthMM)
            out.push_back(makeLabelNode(withLength("Моляры · ", *dims.intermolarWidthMM), ScanColor::purple,
                                        (at[K::rightFirstMolar] + at[K::leftFirstMolar]) * 0.5f + labelOffset));
        // Arch depth needs three points: it runs from the incisor midpoint square onto the line
        // through the molars, and is left out when the molars coincide.
        if (at.contains(K::incisorMidpoint))
            if (const auto foot = projectOntoLine(at[K::incisorMidpoint], at[K::rightFirstMolar], at[K::leftFirstMolar])) {
                line(at[K::incisorMidpoint], *foot, ScanColor::orange);
                if (dims.archDepthMM)
                    out.push_back(makeLabelNode(withLength("Глубина · ", *dims.archDepthMM), ScanColor::orange,
                                                (at[K::incisorMidpoint] + *foot) * 0.5f + labelOffset));
            }
    }
    // Only the name is set here. group() would also flatten the orders, which differ on purpose in
    // this markup: 112 for lines, 113 for spheres, 114 for labels.
    for (std::size_t i = first; i < out.size(); ++i)
        out[i].group = name;
}

} // namespace

// The defaults suit measurements; orthodontic callers must replace the colour and category
// themselves or through group().
ScanSceneNode makeSegmentNode(Float3 a, Float3 b, float radius)
{
    return node(ScanOverlayShape::segment, ScanColor::yellow, a, b, radius, ScanCategory::measurement, 100);
}

ScanSceneNode makeMarkerSphere(core::Float4 color, Float3 centre, float radius)
{
    return node(ScanOverlayShape::sphere, color, centre, centre, radius, ScanCategory::orthodontic, 113);
}

ScanSceneNode makeLabelNode(const std::string& text, core::Float4 color, Float3 position)
{
    return label(text, color, position, 1.8f, ScanCategory::orthodontic, 114);
}

std::optional<Float3> projectOntoLine(Float3 p, Float3 a, Float3 b)
{
    const Float3 d = b - a;
    const float l = d.lengthSquared();
    // `l` is a squared length, so points closer than about 0.001 are taken as one, which also
    // keeps the division below from blowing up. NaN and infinite coordinates end here too.
    if (!std::isfinite(l) || !(l > 1e-6f))
        return std::nullopt;
    // The foot is not clamped to the stretch between a and b. With a = (-25, 0, 0), b = (25, 0, 0)
    // and p = (3, 30, 0) the factor is 1400 / 2500 = 0.56, which gives (3, 0, 0).
    return a + d * ((p - a).dot(d) / l);
}

// Each measurement passes two filters, visibility and then evaluation, and the survivors become
// one group each, in input order.
std::vector<ScanSceneNode> measurementNodes(const std::vector<scans::ScanMeasurement>& measurements,
                                            const std::vector<scans::LoadedScanModel>& models)
{
    std::vector<ScanSceneNode> out;
    const auto hidden = [&models](const scans::ScanMeasurementPoint& point) {
        const auto model = std::ranges::find(models, point.modelID, &scans::LoadedScanModel::id);
        // A model that is not in the list does not count as hidden; evaluate() below decides about
        // that case.
        return model != models.end() && !model->isVisible;
    };
    for (const auto& measurement : measurements) {
        // A point on a hidden model hides the measurement with it.
        if (std::ranges::any_of(measurement.points, hidden))
            continue;
        // A measurement whose model is gone or whose value is not finite is not drawn.
        const auto evaluated = scans::ScanMeasurementEngine::evaluate(measurement, models);
        // At least two points are needed for a line, and the label below reads points.back(),
        // which must not run on an empty list.
        if (!evaluated || evaluated->worldPoints.size() < 2)
            continue;
        const auto& points = evaluated->worldPoints;
        const std::size_t first = out.size();
        for (const Float3& p : points)
            out.push_back(node(ScanOverlayShape::sphere, ScanColor::yellow, p, p, 0.35f, ScanCategory::measurement, 100));
        for (std::size_t i = 1; i < points.size(); ++i)
            out.push_back(makeSegmentNode(points[i - 1], points[i], 0.11f));
        out.push_back(label(evaluated->label, ScanColor::yellow, points.back() + Float3{0.8f, 0.8f, 0.8f}, 2.5f,
                            ScanCategory::measurement, 100));
        // The name carries the measurement's id, so a hit on any of its spheres, lines or its text
        // leads back to that measurement.
        group(out, first, "measurement:" + measurement.id.toString(), ScanCategory::measurement, 100);
    }
    return out;
}

std::vector<ScanSceneNode> registrationMarker(int number, bool target, Float3 point)
{
    const core::Float4 colour = target ? ScanColor::cyan : ScanColor::pink;
    // The sphere and the number keep the models' category: a press on a marker hits the
    // marker, not the surface behind it, and picks nothing.
    ScanSceneNode sphere = node(ScanOverlayShape::sphere, colour, point, point, 0.55f, ScanCategory::model, 0);
    ScanSceneNode number_ = label(std::to_string(number), colour, point + Float3{0.7f, 0.7f, 0.0f}, 2.2f,
                                  ScanCategory::model, 0);
    number_.overlay.bold = true;
    for (auto* n : {&sphere, &number_}) {
        // Depth testing lets the models cover the marker, unlike the other nodes built here, which
        // leave this flag at its default.
        n->overlay.depthTested = true;
        // All registration points share one name, so the group alone does not tell which point or
        // which side was hit.
        n->group = "registration";
    }
    return {sphere, number_};
}

// Emits teeth first, then both jaws. Only the tooth matching the active target, or the matching
// path or landmark, is drawn in blue.
std::vector<ScanSceneNode> orthodonticNodes(const scans::OrthodonticModelAnalysis& analysis,
                                            const std::optional<ortho::OrthodonticAnnotationTarget>& activeTarget,
                                            const std::vector<scans::LoadedScanModel>& models)
{
    std::vector<ScanSceneNode> out;
    for (const auto& tooth : analysis.teeth) {
        if (tooth.state != scans::OrthodonticToothState::measuring)
            continue;
        std::vector<Float3> points;
        bool all = true;
        // An unset landmark is skipped and leaves the other one visible, while a set landmark that
        // cannot be placed clears `all` and drops the tooth.
        for (const auto* l : {&tooth.mesial, &tooth.distal})
            if (*l) {
                const auto w = placed(**l, models);
                all = all && w.has_value();
                if (w)
                    points.push_back(*w);
            }
        if (!all)
            continue; // a point on a model no longer loaded, or hidden, hides the tooth
        const bool active = activeTarget && std::holds_alternative<ortho::ToothTarget>(*activeTarget)
            && std::get<ortho::ToothTarget>(*activeTarget).fdi == tooth.fdi;
        // Being active wins over being complete, so a finished tooth still turns blue while it is
        // the target.
        const core::Float4 colour = active ? ScanColor::blue : (tooth.isComplete() ? ScanColor::green : ScanColor::orange);
        const std::size_t first = out.size();
        for (const Float3& p : points)
            out.push_back(node(ScanOverlayShape::sphere, colour, p, p, 0.32f, ScanCategory::orthodontic, 110));
        // Two points mean that both the mesial and the distal landmark were set and placed; with
        // one there is only a sphere.
        if (points.size() == 2) {
            ScanSceneNode segment = makeSegmentNode(points[0], points[1], 0.09f);
            // Only the colour is replaced, because group() below turns the category and order of
            // the segment into the orthodontic ones.
            segment.overlay.color = colour;
            out.push_back(segment);
            if (const auto width = ortho::OrthodonticMeasurements::widthMM(tooth, models))
                out.push_back(label(std::to_string(tooth.fdi) + " · " + scans::ScanMeasurementEngine::lengthLabel(*width),
                                    colour, points[1] + Float3{0.6f, 0.6f, 0.6f}, 2.0f, ScanCategory::orthodontic, 110));
        }
        group(out, first, "orthodontic:" + std::to_string(tooth.fdi), ScanCategory::orthodontic, 110);
    }
    for (const auto jaw : {scans::OrthodonticJaw::upper, scans::OrthodonticJaw::lower}) {
        addSpacePath(out, analysis, jaw, activeTarget, models);
        addArchLandmarks(out, analysis, jaw, activeTarget, models);
    }
    return out;
}

} // namespace quor::scanscene
