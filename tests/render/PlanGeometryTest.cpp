// SPDX-License-Identifier: LicenseRef-Quor
#include "render/AnatomyModel.h"
#include "render/PlanMeshRenderer.h"
#include "render/ScanMesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::render {
namespace {

// Checks plan geometry on the CPU with small hand-made inputs: the direction an implant moves in
// an exploded view, the mesh faults found before upload, and the anatomy layers on offer with
// their opacities. An implant marked true in the map moves along the given axis, and one missing
// from the map moves against it.
TEST(PlanMeshRendererTest, ExplodeOffsetFollowsTheJaw)
{
    planning::DentalImplant implant;
    implant.id = core::Uuid::random();
    std::map<std::string, bool> upper{{implant.id.toString(), true}};
    EXPECT_EQ(implantExplodeOffset(implant, upper, {0, 0, 1}, 5), (Float3{0, 0, 5}));
    EXPECT_EQ(implantExplodeOffset(implant, {}, {0, 0, 1}, 5), (Float3{0, 0, -5}));
}

TEST(ScanMeshTest, ProblemsFoundBeforeUpload)
{
    ScanMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.indices = {0, 1, 2};
    EXPECT_EQ(mesh.problem(), std::nullopt);

    // Each copy breaks one rule of the valid triangle: a normal per vertex, indices below the
    // vertex count (3 is already too high), indices in groups of three, and a texture coordinate
    // per vertex when there are any.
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

    // The mandible is added first, yet teeth lead the result, so the order is the layers' own. The
    // canal has no part here and is listed only when the argument is true.
    AnatomyModelAssets assets;
    assets.parts.push_back({AnatomyModelPart::Kind::mandible, std::nullopt, {}});
    assets.parts.push_back({AnatomyModelPart::Kind::tooth, 11, {}});
    EXPECT_EQ(assets.availableLayers(true), (std::vector<L>{L::teeth, L::mandible, L::canal}));
    EXPECT_EQ(assets.availableLayers(false), (std::vector<L>{L::teeth, L::mandible}));
}

} // namespace
} // namespace quor::render
