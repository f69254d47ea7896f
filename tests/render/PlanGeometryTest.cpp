// SPDX-License-Identifier: LicenseRef-Quor
#include "render/AnatomyModel.h"
#include "render/DentalImplant.h"
#include "render/ImplantMesh.h"
#include "render/NerveCanal.h"
#include "render/ScanMesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::render {
namespace {

NerveCanal straightCanal(double margin)
{
    NerveCanal canal;
    canal.pointsMM = {{0, 0, 0}, {10, 0, 0}};
    canal.tubeRadiusMM = 1.0;
    canal.safetyMarginMM = margin;
    return canal;
}

TEST(NerveCanalTest, SmoothedCentreLine)
{
    NerveCanal canal;
    canal.pointsMM = {{0, 0, 0}, {0.05, 0, 0}, {0.12, 0, 0}};
    EXPECT_EQ(canal.smoothedPoints(14).size(), 15u); // 0.05 dropped, 0.12 kept: two points
    canal.pointsMM = {{0, 0, 0}, {0.05, 0, 0}};
    EXPECT_EQ(canal.smoothedPoints(14).size(), 1u);
    canal.pointsMM = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
    const auto line = canal.smoothedPoints(14);
    ASSERT_EQ(line.size(), 29u);
    for (const auto& p : line) {
        EXPECT_NEAR(p.y, 0.0, 1e-12);
        EXPECT_NEAR(p.z, 0.0, 1e-12);
    }
    EXPECT_NEAR(line[14].x, 5.0, 1e-12); // passes through the control point
    EXPECT_NEAR(line[28].x, 10.0, 1e-12);
}

TEST(NerveCanalTest, TubeMeshCountsFramesAndShell)
{
    std::vector<TubeVertex> vertices;
    std::vector<std::uint32_t> indices;
    straightCanal(0.0).tubeMesh(10, 10, vertices, indices);
    ASSERT_EQ(vertices.size(), 110u);
    EXPECT_EQ(indices.size(), 600u);
    EXPECT_EQ(vertices[0].normal, (Float3{0, 0, 1})); // reference axis z, already perpendicular to x
    for (const TubeVertex& v : vertices) {
        EXPECT_NEAR(v.normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(std::hypot(v.position.y, v.position.z), 1.0, 1e-5);
        EXPECT_EQ(v.color.w, 1.0f);
    }

    straightCanal(2.0).tubeMesh(10, 10, vertices, indices);
    ASSERT_EQ(vertices.size(), 220u);
    ASSERT_EQ(indices.size(), 1200u);
    EXPECT_EQ((std::vector<std::uint32_t>{indices[600], indices[601], indices[602]}),
              (std::vector<std::uint32_t>{110, 120, 111}));
    EXPECT_NEAR(std::hypot(vertices[150].position.y, vertices[150].position.z), 3.0, 1e-5);
    EXPECT_EQ(vertices[150].color.w, 0.16f);

    NerveCanal single;
    single.pointsMM = {{1, 2, 3}};
    single.tubeMesh(10, 10, vertices, indices);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
}

TEST(NerveCanalTest, FramesFollowBendsAndReversals)
{
    const auto alongZ = tubeFrames({{0, 0, 0}, {0, 0, 5}});
    EXPECT_EQ(alongZ[0].normal, (Float3{1, 0, 0}));

    const auto bend = tubeFrames({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 20, 0}});
    for (const auto& f : bend)
        EXPECT_NEAR(f.normal.dot(f.tangent), 0.0f, 1e-6f);
    EXPECT_EQ(bend[2].normal, bend[3].normal); // no twist along the straight part

    const auto reversal = tubeFrames({{0, 0, 0}, {10, 0, 0}, {0, 0, 0}});
    // Tangents: +x, then the middle one degenerates to the fallback z, then -x.
    for (const auto& f : reversal)
        EXPECT_NEAR(f.normal.length(), 1.0f, 1e-5f);
}

TEST(DentalImplantTest, ModelMatrixAndColourLevel)
{
    DentalImplant implant;
    implant.centerMM = {1, 2, 3};
    implant.axisDirection = {0, 0, 2};
    const Float4x4 m = implant.modelMatrix();
    EXPECT_EQ(m.columns[1], (Float4{0, 0, 1, 0}));
    EXPECT_EQ(m.columns[0], (Float4{1, 0, 0, 0})); // (0,1,0) x (0,0,1)
    EXPECT_EQ(m.columns[2], (Float4{0, 1, 0, 0})); // a x column 0
    EXPECT_EQ(m.columns[3], (Float4{1, 2, 3, 1}));
    implant.axisDirection = {0, 1, 0}; // |a.y| >= 0.99 takes (1, 0, 0) as helper
    EXPECT_EQ(implant.modelMatrix().columns[0], (Float4{0, 0, 1, 0}));

    using K = ImplantSafetyState::Kind;
    const struct {
        K kind;
        int severity;
        int level;
    } cases[] = {{K::warning, 2, 2}, {K::danger, 0, 2}, {K::safe, 1, 1}, {K::unchecked, 0, 0}, {K::danger, 3, 3}};
    for (const auto& c : cases) {
        implant.safetyState.kind = c.kind;
        implant.siteSeverity = c.severity;
        EXPECT_EQ(implant.colorLevel(), c.level);
    }

    std::map<std::string, bool> upper{{implant.id.toString(), true}};
    EXPECT_EQ(implantExplodeOffset(implant, upper, {0, 0, 1}, 5), (Float3{0, 0, 5}));
    EXPECT_EQ(implantExplodeOffset(implant, {}, {0, 0, 1}, 5), (Float3{0, 0, -5}));
}

template <typename Vertex>
void expectIndicesInRange(const IndexedMesh<Vertex>& mesh)
{
    ASSERT_FALSE(mesh.indices.empty());
    EXPECT_EQ(mesh.indices.size() % 3, 0u);
    for (std::uint32_t i : mesh.indices)
        ASSERT_LT(i, mesh.vertices.size());
}

TEST(ImplantMeshTest, MeshesStayInsideTheirProfile)
{
    const auto collar = implantCollarMesh(3, 5, 2);
    expectIndicesInRange(collar);
    const auto body = implantBodyMesh(3, -3, -5, 2);
    expectIndicesInRange(body);
    for (const auto& v : body.vertices) {
        EXPECT_GE(v.position.y, -5.0f);
        EXPECT_LE(v.position.y, 3.0f + 1e-5f);
        EXPECT_LE(std::hypot(v.position.x, v.position.z), 2.0 + 1e-5);
    }
    const auto screw = miniscrewMesh(1.6, 8);
    expectIndicesInRange(screw.collar);
    expectIndicesInRange(screw.body);

    const auto axis = gizmoAxisTubeMesh();
    ASSERT_EQ(axis.vertices.size(), 16u);
    ASSERT_EQ(axis.indices.size(), 48u);
    EXPECT_EQ(axis.vertices[3].position, (Float3{std::cos(0.785398163f), 1, std::sin(0.785398163f)}));
    EXPECT_EQ((std::vector<std::uint32_t>(axis.indices.end() - 6, axis.indices.end())),
              (std::vector<std::uint32_t>{14, 15, 0, 15, 1, 0}));
}

TEST(ScanMeshTest, ProblemsFoundBeforeUpload)
{
    ScanMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.indices = {0, 1, 2};
    EXPECT_EQ(mesh.problem(), std::nullopt);

    ScanMesh fewNormals = mesh;
    fewNormals.normals.pop_back();
    ScanMesh badIndex = mesh;
    badIndex.indices = {0, 1, 3};
    ScanMesh partial = mesh;
    partial.indices = {0, 1};
    ScanMesh badUV = mesh;
    badUV.textureCoordinates = std::vector<Float2>{{0, 0}};
    for (const ScanMesh* bad : {&fewNormals, &badIndex, &partial, &badUV})
        EXPECT_NE(bad->problem(), std::nullopt);

    EXPECT_EQ(ScanMesh::boundsOf(mesh.vertices).maximum, (Float3{1, 1, 0}));
}

TEST(AnatomyModelTest, LayersAndDefaults)
{
    using L = AnatomyModelLayer;
    EXPECT_EQ(AnatomyModelLayers::fromRawValue("pharynx"), L::pharynx);
    EXPECT_EQ(AnatomyModelLayers::fromRawValue("tooth"), std::nullopt);
    EXPECT_EQ(AnatomyModelLayers::defaultOpacity(L::mandible), 0.35f);
    EXPECT_EQ(AnatomyModelLayers::defaultOpacity(L::canal), 0.95f);
    EXPECT_EQ(AnatomyModelLayers::defaultOpacities().size(), 9u);

    AnatomyModelAssets assets;
    assets.parts.push_back({AnatomyModelPart::Kind::mandible, std::nullopt, {}});
    assets.parts.push_back({AnatomyModelPart::Kind::tooth, 11, {}});
    EXPECT_EQ(assets.availableLayers(true), (std::vector<L>{L::teeth, L::mandible, L::canal}));
    EXPECT_EQ(assets.availableLayers(false), (std::vector<L>{L::teeth, L::mandible}));
}

} // namespace
} // namespace quor::render
