// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanMeasurementEngine.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>

namespace quor::scans {
namespace {

using test::modelOf;
using test::plate;
using test::translation;

// Checks that measurements are evaluated in world space and that nearest-point queries return the
// right spot on a triangle or a placed model. The helper ties all its points to a single model id,
// which evaluate looks up in the list of models it is given, so a test can move the model and keep
// the points in model coordinates. Results are optional: input that defines no measurement, an
// unknown model id or a set cancel flag gives an empty one. The tests therefore check for presence
// before they read a value.
ScanMeasurement measurement(ScanMeasurementKind kind, const core::Uuid& model, std::vector<Float3> points)
{
    ScanMeasurement m;
    m.kind = kind;
    m.modelID = model;
    for (const Float3& p : points)
        m.points.push_back({model, p});
    return m;
}

TEST(ScanMeasurementEngine, EvaluatesEachKindInWorldSpace)
{
    auto model = modelOf(plate(1, 1.0f), ScanModelRole::upper);
    Float4x4 doubled;
    // Just the three diagonal entries change; w stays 1, so the matrix scales and the ruler of
    // length 5 reads 10.
    doubled.columns[0].x = doubled.columns[1].y = doubled.columns[2].z = 2.0f;
    struct Case {
        const char* what;
        ScanMeasurementKind kind;
        std::vector<Float3> points;
        Float4x4 transform;
        std::optional<double> value;
        const char* label;
    };
    using K = ScanMeasurementKind;
    // An empty value means evaluate must return nothing, and the label of such a row is not read.
    // A path adds up its segments, 1 + 1 = 2. An angle has its vertex at the middle point, so arms
    // along x and y give 90; when the first point equals the vertex, that arm has no direction.
    const Case cases[] = {
        {"ruler", K::linear, {{0, 0, 0}, {3, 4, 0}}, {}, 5.0, "5.00 мм"},
        {"ruler moved", K::linear, {{0, 0, 0}, {3, 4, 0}}, translation(7, -2, 9), 5.0, "5.00 мм"},
        {"ruler scaled", K::linear, {{0, 0, 0}, {3, 4, 0}}, doubled, 10.0, "10.00 мм"},
        {"between surfaces", K::interSurface, {{0, 0, 0}, {0, 0, 1.234f}}, {}, 1.234, "1.23 мм"},
        {"path", K::surface, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}, 2.0, "2.00 мм"},
        {"right angle", K::angle, {{5, 0, 0}, {0, 0, 0}, {0, 3, 0}}, {}, 90.0, "90.0°"},
        {"collapsed arm", K::angle, {{0, 0, 0}, {0, 0, 0}, {0, 3, 0}}, {}, std::nullopt, ""},
        {"single path point", K::surface, {{0, 0, 0}}, {}, std::nullopt, ""},
        {"ruler of three", K::linear, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, std::nullopt, ""},
        {"angle of two", K::angle, {{0, 0, 0}, {1, 0, 0}}, {}, std::nullopt, ""},
        {"not finite", K::linear, {{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}}, {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The one model is reused, so each pass must overwrite the transform left by the pass
        // before.
        model.transform = c.transform;
        const auto got = ScanMeasurementEngine::evaluate(measurement(c.kind, model.id, c.points), {model});
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (!got)
            continue;
        // The tolerance is needed because 1.234f is not exactly the double 1.234.
        EXPECT_NEAR(got->value, *c.value, 1e-5);
        EXPECT_EQ(got->label, c.label);
        ASSERT_EQ(got->worldPoints.size(), c.points.size());
        EXPECT_EQ(got->worldPoints[0], transformPoint(c.points[0], c.transform));
    }
    // A point on a model that is not loaded: nothing, though the other point resolves.
    auto lost = measurement(K::linear, model.id, {{0, 0, 0}, {1, 0, 0}});
    lost.points[1].modelID = core::Uuid::random();
    EXPECT_FALSE(ScanMeasurementEngine::evaluate(lost, {model}));
}

TEST(ScanMeasurementEngine, ClosestPointOnATriangleByRegion)
{
    const Float3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    struct Case {
        Float3 p, expected;
    };
    // The sloping edge bc lies on x + y = 4, so (3, 3, 0) drops by (1, 1) to (2, 2, 0). These
    // results are whole numbers that floats hold exactly, which allows comparison by equality.
    const Case cases[] = {
        {{1, 1, 5}, {1, 1, 0}},     // above the inside: its foot
        {{-1, -2, 1}, a},           // beyond corner a
        {{6, -1, 0}, b},            // beyond corner b
        {{-1, 7, 0}, c},            // beyond corner c
        {{2, -3, 0}, {2, 0, 0}},    // beside edge ab
        {{-3, 2, 0}, {0, 2, 0}},    // beside edge ac
        {{3, 3, 0}, {2, 2, 0}},     // beside edge bc
    };
    for (const Case& k : cases)
        EXPECT_EQ(ScanMeasurementEngine::closestPointOnTriangle(k.p, a, b, c), k.expected)
            << k.p.x << "," << k.p.y << "," << k.p.z;
}

TEST(ScanMeasurementEngine, TheNearestSurfacePointOfAPlacedModel)
{
    const std::atomic<bool> running{false};
    const auto model = modelOf(plate(4, 1.0f), ScanModelRole::lower, translation(0, 0, -2));
    // The query point is in world space: the plate lies at z = -2 after its translation, so from z
    // = 1 the distance is 3.
    const auto near = ScanMeasurementEngine::closestSurfacePoint(model, {1.5f, 2.5f, 1.0f}, running);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->point, (Float3{1.5f, 2.5f, -2.0f}));
    EXPECT_FLOAT_EQ(near->distance, 3.0f);
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(ScanMeasurementEngine::closestSurfacePoint(model, {1, 1, 1}, cancelled));
    // Two indices form no whole triangle, so there is no surface to measure to.
    ScanMesh tiny;
    tiny.vertices = {{0, 0, 0}, {1, 0, 0}};
    tiny.indices = {0, 1};
    EXPECT_FALSE(ScanMeasurementEngine::closestSurfacePoint(modelOf(tiny, ScanModelRole::lower), {0, 0, 0}, running));
}

} // namespace
} // namespace quor::scans
