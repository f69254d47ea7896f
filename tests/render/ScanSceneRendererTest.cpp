// SPDX-License-Identifier: LicenseRef-Quor
#include "render/ScanSceneRenderer.h"

#include "RenderTestSupport.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <gtest/gtest.h>

#include <functional>

namespace quor::render {
namespace {

using core::Float3;
using core::Float4;

constexpr int kSide = 64;

/// A flat square in z = 0 from (-10, -10) to (10, 10), facing +z.
scans::ScanMesh flatSquare()
{
    scans::ScanMesh mesh;
    mesh.vertices = {{-10, -10, 0}, {10, -10, 0}, {-10, 10, 0}, {10, 10, 0}};
    mesh.normals.assign(4, Float3{0, 0, 1});
    mesh.indices = {0, 1, 2, 2, 1, 3};
    mesh.bounds = {{-10, -10, 0}, {10, 10, 0}};
    return mesh;
}

/// Looking down on z = 0 from 100 mm above: world x to the right, y up; 20 mm visible.
ScanSceneFrame topFrame(const scans::ScanMesh& mesh, Float4 color = {1, 1, 1, 1})
{
    ScanSceneFrame frame;
    frame.view.lookAt(QVector3D(0, 0, 100), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    frame.orthoScale = 10.0f;
    ScanSceneModel model;
    model.id = core::Uuid::random();
    model.mesh = &mesh;
    model.color = color;
    frame.models.push_back(model);
    return frame;
}

/// Runs `draw` with a renderer on the GPU thread and hands back the frame it left in a
/// plain framebuffer of kSide x kSide.
QImage drawWith(const std::function<void(ScanSceneRenderer&, unsigned int target)>& draw)
{
    QImage image;
    test::requireContext()->run([&](QOpenGLFunctions_4_5_Core& gl) {
        unsigned int colour = 0, framebuffer = 0;
        gl.glCreateRenderbuffers(1, &colour);
        gl.glNamedRenderbufferStorage(colour, GL_RGBA8, kSide, kSide);
        gl.glCreateFramebuffers(1, &framebuffer);
        gl.glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        ScanSceneRenderer renderer;
        ASSERT_TRUE(renderer.initialize(gl));
        draw(renderer, framebuffer);
        image = QImage(kSide, kSide, QImage::Format_RGBA8888);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        image = image.mirrored(); // rows from the top
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer.release();
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteRenderbuffers(1, &colour);
    });
    return image;
}

#define SKIP_WITHOUT_GPU()                                                                                             \
    if (!test::requireContext())                                                                                       \
    GTEST_SKIP() << "no OpenGL 4.5 context"

TEST(ScanSceneRenderer, TheSectionPlaneKeepsTheSideItsNormalPointsToAndFlips)
{
    SKIP_WITHOUT_GPU();
    const scans::ScanMesh square = flatSquare();
    auto lit = [](const QImage& image, int x) { return qGray(image.pixel(x, kSide / 2)) > 100; };
    // In camera space x runs to the right: (1, 0, 0, -2) keeps x >= 2 mm.
    for (const bool flipped : {false, true}) {
        ScanSceneFrame frame = topFrame(square);
        frame.clipPlane = flipped ? Float4{-1, 0, 0, 2} : Float4{1, 0, 0, -2};
        const QImage image = drawWith([&](ScanSceneRenderer& r, unsigned int target) {
            r.render(frame, {kSide, kSide}, target);
        });
        EXPECT_EQ(lit(image, 8), flipped) << "flipped " << flipped;      // x = -7.5 mm
        EXPECT_EQ(lit(image, 56), !flipped) << "flipped " << flipped;    // x = 7.5 mm
    }
    // The plane (0, 0, 0, 1) cuts nothing.
    const QImage whole = drawWith([&](ScanSceneRenderer& r, unsigned int target) {
        r.render(topFrame(square), {kSide, kSide}, target);
    });
    EXPECT_TRUE(lit(whole, 8));
    EXPECT_TRUE(lit(whole, 56));
}

TEST(ScanSceneRenderer, MultisamplingSwitchesLiveBetweenFrames)
{
    SKIP_WITHOUT_GPU();
    // A square turned by 30 degrees: its edges cross pixels, which multisampling blends.
    scans::ScanMesh square = flatSquare();
    for (auto& v : square.vertices)
        v = {v.x * 0.866f - v.y * 0.5f, v.x * 0.5f + v.y * 0.866f, 0.0f};
    ScanSceneFrame frame = topFrame(square);
    frame.orthoScale = 16.0f;
    auto blended = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int g = qGreen(image.pixel(x, y));
                count += g > 10 && g < 245;
            }
        return count;
    };
    // One renderer, the quality changed between its frames.
    std::vector<int> samples;
    drawWith([&](ScanSceneRenderer& r, unsigned int target) {
        for (const int wanted : {4, 0, 2, 4}) {
            r.setSamples(wanted);
            r.render(frame, {kSide, kSide}, target);
            samples.push_back(r.framebufferSamples());
        }
    });
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_GE(samples[0], 4);
    EXPECT_EQ(samples[1], 0);
    EXPECT_GE(samples[2], 2);
    EXPECT_GE(samples[3], 4);
    // The resolved frames: blended edges with samples, hard edges without.
    auto frameAt = [&](int wanted) {
        return drawWith([&](ScanSceneRenderer& r, unsigned int target) {
            r.setSamples(wanted);
            r.render(frame, {kSide, kSide}, target);
        });
    };
    EXPECT_GT(blended(frameAt(4)), 20);
    EXPECT_EQ(blended(frameAt(0)), 0);
}

TEST(ScanSceneRenderer, HiddenModelsAreDrawnFromTheirCurrentMeshWhenShown)
{
    SKIP_WITHOUT_GPU();
    const scans::ScanMesh square = flatSquare();
    // The left part only, x from -10 to -2 mm: a copy kept from the square would light the right.
    scans::ScanMesh left = flatSquare();
    left.vertices = {{-10, -10, 0}, {-2, -10, 0}, {-10, 10, 0}, {-2, 10, 0}};
    struct Step {
        bool visible;
        const scans::ScanMesh* mesh;
        bool leftLit;
        bool rightLit;
    };
    const Step steps[] = {
        {false, &square, false, false}, // hidden from the start
        {true, &square, true, true},    // shown for the first time
        {false, &square, false, false}, // hidden again
        {true, &square, true, true},    // shown again
        {false, &left, false, false},   // its mesh replaced while hidden
        {true, &left, true, false},     // shown with the new mesh
    };
    ScanSceneFrame frame = topFrame(square);
    std::vector<std::pair<bool, bool>> seen;
    test::requireContext()->run([&](QOpenGLFunctions_4_5_Core& gl) {
        unsigned int colour = 0, framebuffer = 0;
        gl.glCreateRenderbuffers(1, &colour);
        gl.glNamedRenderbufferStorage(colour, GL_RGBA8, kSide, kSide);
        gl.glCreateFramebuffers(1, &framebuffer);
        gl.glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        ScanSceneRenderer renderer;
        ASSERT_TRUE(renderer.initialize(gl));
        auto litAt = [&](int x) {
            std::uint8_t pixel[4] = {0, 0, 0, 0};
            gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl.glReadPixels(x, kSide / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            return pixel[1] > 100;
        };
        for (const Step& step : steps) {
            frame.models[0].visible = step.visible;
            frame.models[0].mesh = step.mesh;
            renderer.render(frame, {kSide, kSide}, framebuffer);
            seen.emplace_back(litAt(8), litAt(56)); // x = -7.5 mm and 7.5 mm
        }
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer.release();
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteRenderbuffers(1, &colour);
    });
    ASSERT_EQ(seen.size(), std::size(steps));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, steps[i].leftLit) << "step " << i;
        EXPECT_EQ(seen[i].second, steps[i].rightLit) << "step " << i;
    }
}

TEST(ScanSceneRenderer, OverlaysFollowTheirDepthRulesAndOrder)
{
    SKIP_WITHOUT_GPU();
    const scans::ScanMesh square = flatSquare();
    ScanSceneFrame frame = topFrame(square, {0.5f, 0.5f, 0.5f, 1});
    // Both spheres lie 5 mm under the square: only the one drawn without depth shows.
    ScanSceneOverlay over;
    over.a = {-5, 0, -5};
    over.size = 2.0f;
    over.color = {1, 0, 0, 1};
    over.renderingOrder = 100;
    ScanSceneOverlay hidden = over;
    hidden.a = {5, 0, -5};
    hidden.color = {0, 0, 1, 1};
    hidden.depthTested = true;
    // Where two overlays without depth meet, the higher order is drawn last.
    ScanSceneOverlay low = over;
    low.a = {0, 6, 2};
    low.color = {0, 1, 0, 1};
    low.renderingOrder = 113;
    ScanSceneOverlay high = low;
    high.color = {1, 0, 1, 1};
    high.renderingOrder = 114;
    frame.overlays = {high, over, hidden, low};
    const QImage image = drawWith([&](ScanSceneRenderer& r, unsigned int target) {
        r.render(frame, {kSide, kSide}, target);
    });
    auto at = [&](float x, float y) {
        return image.pixelColor(static_cast<int>((x + 10.0f) / 20.0f * kSide), static_cast<int>((10.0f - y) / 20.0f * kSide));
    };
    EXPECT_EQ(at(-5, 0), QColor(255, 0, 0));
    EXPECT_EQ(at(5, 0).blue(), at(5, 0).red()); // the grey model, no blue sphere
    EXPECT_EQ(at(0, 6), QColor(255, 0, 255));
}

TEST(ScanSceneRenderer, LabelsAreTextFacingTheViewer)
{
    SKIP_WITHOUT_GPU();
    ScanSceneFrame frame;
    frame.view.lookAt(QVector3D(0, 0, 100), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    frame.orthoScale = 10.0f;
    ScanSceneOverlay label;
    label.shape = ScanOverlayShape::label;
    label.text = "12.34 мм";
    label.size = 4.0f;
    label.a = {-8, 0, 0};
    label.color = {1, 1, 0, 1};
    label.renderingOrder = 100;
    frame.overlays = {label};
    const ScanLabelLayout layout = scanLabelLayout(label);
    EXPECT_GT(layout.width, layout.height);
    EXPECT_NEAR(layout.height, 4.0f * 1.3f, 2.0f);
    const QImage image = drawWith([&](ScanSceneRenderer& r, unsigned int target) {
        r.render(frame, {kSide, kSide}, target);
    });
    // Yellow text right of and above the anchor; nothing left of it or far below the baseline.
    int inside = 0, outside = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool yellow = c.red() > 100 && c.green() > 100 && c.blue() < 50;
            const float wx = static_cast<float>(x) * 20.0f / kSide - 10.0f;
            const float wy = 10.0f - static_cast<float>(y) * 20.0f / kSide;
            const bool inQuad = wx >= -8.5f - layout.baselineX && wx <= -8.0f - layout.baselineX + layout.width + 0.5f
                && wy >= -layout.baselineY - 0.5f && wy <= layout.height - layout.baselineY + 0.5f;
            (inQuad ? inside : outside) += yellow;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST(ScanSceneRenderer, ContactMapsColourOnlyTheTrianglesWithinTheThreshold)
{
    // The square as two triangles of their own: the upper left one touches the other jaw
    // (0 mm), the lower right one lies beyond the 0.15 mm threshold.
    scans::ScanMesh mesh;
    mesh.vertices = {{-10, -10, 0}, {10, 10, 0}, {-10, 10, 0}, {-10, -10, 0}, {10, -10, 0}, {10, 10, 0}};
    mesh.normals.assign(6, Float3{0, 0, 1});
    mesh.indices = {0, 1, 2, 3, 4, 5};
    mesh.bounds = {{-10, -10, 0}, {10, 10, 0}};
    const std::vector<float> distances{0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 0.3f};
    const auto g = makeContactGeometry(mesh, distances, 0.15f);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(g->colors[0], (Float4{1, 0, 0, 0.99f}));
    EXPECT_EQ(g->colors[3], (Float4{0, 0, 0, 0}));
    EXPECT_FALSE(makeContactGeometry(mesh, std::vector<float>(6, 0.3f), 0.15f)); // nothing within
    EXPECT_FALSE(makeContactGeometry(mesh, {0.0f, 0.0f}, 0.15f));                // a count of its own
    EXPECT_FALSE(makeContactGeometry(mesh, distances, 0.0f));                    // no threshold
    // One corner within the threshold keeps its triangle.
    const auto one = makeContactGeometry(mesh, {0.3f, 0.3f, 0.3f, 0.3f, 0.1f, 0.3f}, 0.15f);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->indices, (std::vector<std::uint32_t>{3, 4, 5}));

    SKIP_WITHOUT_GPU();
    ScanSceneFrame frame = topFrame(mesh, {0.5f, 0.5f, 0.5f, 1});
    frame.models[0].occlusionDistances = &distances;
    const QImage image = drawWith([&](ScanSceneRenderer& r, unsigned int target) {
        r.render(frame, {kSide, kSide}, target);
    });
    const QColor contact = image.pixelColor(8, 16); // (-7.5, 5): the touching triangle
    const QColor apart = image.pixelColor(56, 48);  // (7.5, -5): beyond the threshold
    EXPECT_GT(contact.red(), 200);
    EXPECT_LT(contact.green(), 60);
    EXPECT_EQ(apart.red(), apart.green());
    EXPECT_EQ(apart.green(), apart.blue());
}

TEST(ScanSceneRenderer, ShadingNumbersByRoleAndTexture)
{
    const ScanShading jaw = scanShadingFor(false, false);
    EXPECT_EQ(jaw.ambient, 0.52f);
    EXPECT_EQ(jaw.facing, 0.48000002f);
    EXPECT_EQ(jaw.exponent, 1.0f);
    EXPECT_EQ(jaw.rim, 0.035f);
    const ScanShading ct = scanShadingFor(true, true);
    EXPECT_EQ(ct.facing, 0.65999997f);
    EXPECT_EQ(ct.exponent, 0.55f);
    EXPECT_EQ(ct.rim, 0.025f);
    const ScanShading textured = scanShadingFor(false, true);
    EXPECT_EQ(textured.facing, 0.24000001f);
    EXPECT_EQ(textured.rim, 0.0f);
}

} // namespace
} // namespace quor::render
