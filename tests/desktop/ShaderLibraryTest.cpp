// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/ShaderLibrary.h"

#include <gtest/gtest.h>

#include <map>

namespace quor::desktop {
namespace {

// Checks how shader sources are put together from include files and that the shipped mesh shaders
// share their common parts. The expansion tests feed texts through an in-memory reader built here,
// so they need no resources. The later tests read the real sources, skip when those are
// unavailable, and compare the expanded text of the stages with the shared camera and projection
// files.
ShaderLibrary::FileReader filesOf(std::map<QString, QByteArray> files)
{
    // The map is moved into the returned function, so the reader owns its files and stays usable
    // after this call has returned.
    return [files = std::move(files)](const QString& name) -> std::optional<QByteArray> {
        const auto found = files.find(name);
        // An absent name gives no value, which keeps a missing file distinct from one that exists
        // but is empty.
        if (found == files.end())
            return std::nullopt;
        return found->second;
    };
}

TEST(ShaderLibraryTest, IncludeLinesAreReplacedByTheirFilesNestedOnesToo)
{
    const auto read = filesOf({{QStringLiteral("inc_a.glsl"), "  int a;\n#include \"inc_b.glsl\"\n"},
                               {QStringLiteral("inc_b.glsl"), "  int b;"}});
    const auto expanded =
        ShaderLibrary::expandIncludes("#version 450 core\nuniform U {\n  #include \"inc_a.glsl\"\n} u;\n", read);
    ASSERT_TRUE(expanded);
    // The include line's own two spaces are dropped, otherwise "int a;" would be indented by four.
    // An include line yields one line break whether its file ends with a newline, as inc_a does,
    // or without one, as inc_b does.
    EXPECT_EQ(*expanded, "#version 450 core\nuniform U {\n  int a;\n  int b;\n} u;\n");
    // Text without include lines is left byte for byte, a missing last newline too.
    EXPECT_EQ(ShaderLibrary::expandIncludes("void main() {}\n// #include \"x\"", read),
              "void main() {}\n// #include \"x\"");
}

TEST(ShaderLibraryTest, MissingOrCircularIncludesGiveNoSource)
{
    // inc_self is a loop of one file, while inc_ping and inc_pong form a loop of two. A check that
    // only compared a file with its direct includer would miss the second and never finish.
    const auto read = filesOf({{QStringLiteral("inc_self.glsl"), "#include \"inc_self.glsl\"\n"},
                               {QStringLiteral("inc_ping.glsl"), "#include \"inc_pong.glsl\"\n"},
                               {QStringLiteral("inc_pong.glsl"), "#include \"inc_ping.glsl\"\n"}});
    for (const char* text : {"#include \"inc_none.glsl\"\n", "#include \"inc_self.glsl\"\n",
                             "#include \"inc_ping.glsl\"\n"})
        EXPECT_FALSE(ShaderLibrary::expandIncludes(text, read)) << text;
}

TEST(ShaderLibraryTest, MeshStagesTakeTheCameraBlockFromOneFile)
{
    if (!ShaderLibrary::isAvailable())
        GTEST_SKIP() << "no shader resources";
    const auto block = ShaderLibrary::source(QStringLiteral("inc_meshCamera"));
    ASSERT_TRUE(block);
    for (const char* function : {"vs_implant", "fs_implant", "vs_gizmo", "fs_gizmo", "vs_tube", "fs_tube",
                                 "vs_ios_mesh", "fs_ios_mesh", "vs_anatomy_model", "fs_anatomy_model"}) {
        const auto source = ShaderLibrary::source(QString::fromLatin1(function));
        ASSERT_TRUE(source) << function;
        EXPECT_FALSE(source->contains("#include")) << function;
        EXPECT_TRUE(source->contains(*block)) << function;
        // The block already brings this declaration once. A stage that also kept its own copy
        // would count 2.
        EXPECT_EQ(source->count("cameraForward;"), 1) << function;
    }
}

TEST(ShaderLibraryTest, MeshVertexStagesProjectThroughOneFunction)
{
    if (!ShaderLibrary::isAvailable())
        GTEST_SKIP() << "no shader resources";
    const auto projection = ShaderLibrary::source(QStringLiteral("inc_meshProjection"));
    ASSERT_TRUE(projection);
    // Only vertex stages are listed, as the projection is applied there; the fragment stages share
    // just the camera block tested above.
    for (const char* function : {"vs_implant", "vs_gizmo", "vs_tube", "vs_ios_mesh", "vs_anatomy_model"}) {
        const auto source = ShaderLibrary::source(QString::fromLatin1(function));
        ASSERT_TRUE(source) << function;
        EXPECT_TRUE(source->contains(*projection)) << function;
        // The pan is read in the shared function only: no stage projects by itself.
        EXPECT_EQ(source->count("u.panX"), 1) << function;
        EXPECT_EQ(source->count("u.depthScale"), 1) << function;
    }
}

} // namespace
} // namespace quor::desktop
