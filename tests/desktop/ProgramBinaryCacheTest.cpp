// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/GpuContext.h"
#include "desktop/ProgramBinaryCache.h"
#include "desktop/ShaderLibrary.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace quor::desktop {
namespace {

// Checks that linked GPU programs can be written to files and linked again from them, both through
// the cache directly and through the shader library that uses it. The tests take the shared
// context from here, skip when there is none, and do their GL work inside the callback given to
// the context. A small compute shader with a known result shows whether a reloaded program still
// behaves like the compiled one. The cache tests use temporary folders, while the library test
// works on the standard cache and so clears its own entry first.
GpuContext* requireProgramContext()
{
    GpuContext* context = GpuContext::shared();
    if (!context && std::getenv("QUOR_REQUIRE_GPU"))
        ADD_FAILURE() << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
    return context;
}

// Writes 3 x index + `add` into each of four values.
QByteArray computeSource(int add)
{
    // The group size is 4 and one group is dispatched, so the invocation ids are 0 to 3. With add
    // = 7 the buffer ends as 7, 10, 13, 16. A different add changes the source text, and with it
    // both the file name and the result.
    return "#version 450 core\nlayout(local_size_x = 4) in;\nlayout(std430, binding = 0) buffer Out { uint v[]; };\n"
           "void main() { v[gl_GlobalInvocationID.x] = 3u * gl_GlobalInvocationID.x + " +
           QByteArray::number(add) + "u; }\n";
}

GLuint compileCompute(QOpenGLFunctions_4_5_Core& gl, const QByteArray& source)
{
    const GLuint shader = gl.glCreateShader(GL_COMPUTE_SHADER);
    const char* text = source.constData();
    // The explicit length tells GL where the text ends, so it does not search for a terminating
    // zero.
    const auto length = static_cast<GLint>(source.size());
    gl.glShaderSource(shader, 1, &text, &length);
    gl.glCompileShader(shader);
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    // GL keeps a shader marked for deletion alive while it is attached to a program. Detaching it
    // first lets the delete below release it at once.
    gl.glDetachShader(program, shader);
    gl.glDeleteShader(shader);
    return program;
}

std::array<GLuint, 4> runCompute(QOpenGLFunctions_4_5_Core& gl, GLuint program)
{
    // The buffer is filled from these zeros, so a program that wrote nothing would read back as 0,
    // 0, 0, 0 and fail the comparison.
    std::array<GLuint, 4> values{};
    GLuint buffer = 0;
    gl.glCreateBuffers(1, &buffer);
    gl.glNamedBufferStorage(buffer, sizeof(values), values.data(), GL_DYNAMIC_STORAGE_BIT);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    gl.glUseProgram(program);
    gl.glDispatchCompute(1, 1, 1);
    // Shader writes to a storage buffer are not ordered against later buffer reads by themselves.
    // This barrier makes them visible to the read-back on the next line; without it the old zeros
    // could come back.
    gl.glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    gl.glGetNamedBufferSubData(buffer, 0, sizeof(values), values.data());
    gl.glUseProgram(0);
    gl.glDeleteBuffers(1, &buffer);
    return values;
}

bool overwriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure too, so a test never goes on with a file other than the one
    // it meant to plant.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

TEST(ProgramBinaryCacheTest, AStoredProgramLinksFromItsFileAndRunsAsTheCompiledOne)
{
    GpuContext* context = requireProgramContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Nothing has created this subfolder, so the store below also has to cope with a folder that
    // does not exist yet.
    const ProgramBinaryCache cache(folder.path() + QStringLiteral("/programs"));
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        const QString file = cache.fileFor(gl, {computeSource(7)});
        // The name follows the sources: one program, one file.
        EXPECT_EQ(file, cache.fileFor(gl, {computeSource(7)}));
        EXPECT_NE(file, cache.fileFor(gl, {computeSource(8)}));
        // Both lists join to "abc". The name must therefore depend on where one source ends and
        // the next begins, or two different programs would share a file.
        EXPECT_NE(cache.fileFor(gl, {"ab", "c"}), cache.fileFor(gl, {"a", "bc"}));
        EXPECT_EQ(ProgramBinaryCache::load(gl, file), 0U); // nothing stored yet

        const GLuint compiled = compileCompute(gl, computeSource(7));
        ASSERT_TRUE(ProgramBinaryCache::store(gl, compiled, file));
        const GLuint loaded = ProgramBinaryCache::load(gl, file);
        ASSERT_NE(loaded, 0U);
        // Loading makes a program object of its own, so both have to be deleted at the end.
        EXPECT_NE(loaded, compiled);
        EXPECT_EQ(runCompute(gl, loaded), (std::array<GLuint, 4>{7, 10, 13, 16}));
        EXPECT_EQ(runCompute(gl, loaded), runCompute(gl, compiled));
        EXPECT_EQ(gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        gl.glDeleteProgram(compiled);
        gl.glDeleteProgram(loaded);
    });
}

TEST(ProgramBinaryCacheTest, ARefusedFileIsRemovedAndLeavesNoGlError)
{
    GpuContext* context = requireProgramContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProgramBinaryCache cache(folder.path());
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        const QString file = cache.fileFor(gl, {computeSource(1)});
        const GLuint compiled = compileCompute(gl, computeSource(1));
        ASSERT_TRUE(ProgramBinaryCache::store(gl, compiled, file));
        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        const QByteArray good = stored.readAll();
        stored.close();
        QByteArray flipped = good;
        // Inverts bytes 4, 11, 18 and so on but leaves the first four as they were, so this damage
        // lies past the byte that the next case alters.
        for (qsizetype i = 4; i < flipped.size(); i += 7)
            flipped[i] = static_cast<char>(~flipped[i]);
        QByteArray otherFormat = good;
        // XOR with a non-zero constant is sure to change the byte, whatever value the driver's
        // binary gave it.
        otherFormat[0] = static_cast<char>(otherFormat[0] ^ 0x5A);
        // The first entry is 3 bytes long, the second stops halfway, and the last two keep the
        // full length. A check of the file size alone would let those two through.
        const std::array<QByteArray, 4> damaged{good.left(3), good.left(good.size() / 2), flipped, otherFormat};
        for (const QByteArray& bytes : damaged) {
            // The previous round's load removed the file, so this write creates it anew each time.
            ASSERT_TRUE(overwriteFile(file, bytes));
            EXPECT_EQ(ProgramBinaryCache::load(gl, file), 0U) << bytes.size();
            EXPECT_FALSE(QFile::exists(file)) << bytes.size();
            // The driver may raise an error when it rejects a binary. Left in the queue, it would
            // show up at some later, unrelated glGetError call.
            EXPECT_EQ(gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << bytes.size();
        }
        gl.glDeleteProgram(compiled);
    });
}

TEST(ProgramBinaryCacheTest, WithoutAFolderNothingIsKept)
{
    GpuContext* context = requireProgramContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    // The braces matter: with round brackets this line would declare a function taking a function,
    // not a cache object.
    const ProgramBinaryCache cache{QString()};
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        EXPECT_TRUE(cache.fileFor(gl, {computeSource(2)}).isEmpty());
        const GLuint compiled = compileCompute(gl, computeSource(2));
        // The empty path that fileFor gives here can be passed straight on: store reports false
        // and load gives 0, so callers need no special case for a cache without a folder.
        EXPECT_FALSE(ProgramBinaryCache::store(gl, compiled, QString()));
        EXPECT_EQ(ProgramBinaryCache::load(gl, QString()), 0U);
        gl.glDeleteProgram(compiled);
    });
}

// The library's programs go through the program's own cache: a second build links from the
// file, and a damaged file is rebuilt from the sources and written anew.
TEST(ProgramBinaryCacheTest, LibraryProgramsComeFromTheCacheAndSurviveADamagedFile)
{
    GpuContext* context = requireProgramContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    if (!ShaderLibrary::isAvailable())
        GTEST_SKIP() << "no shader resources";
    const auto vertex = ShaderLibrary::source(QStringLiteral("vs_quad"));
    const auto fragment = ShaderLibrary::source(QStringLiteral("fs_imageFilter"));
    ASSERT_TRUE(vertex && fragment);
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        // The name has to come from the same texts in the same order as the library uses, vertex
        // before fragment, or the checks below would look at another file.
        const QString file = ProgramBinaryCache::standard().fileFor(gl, {*vertex, *fragment});
        ASSERT_FALSE(file.isEmpty());
        // An earlier run may have left this file in the standard cache. With it gone, the
        // existence check below proves that the first build stored its program.
        QFile::remove(file);
        const GLuint first = ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_imageFilter"),
                                                        QStringLiteral("Filter"));
        ASSERT_NE(first, 0U);
        ASSERT_TRUE(QFile::exists(file));
        // A stage left attached would keep its compiled form for the program's life.
        GLint attached = -1;
        gl.glGetProgramiv(first, GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(attached, 0);
        // Loading the file directly shows that it holds a binary the driver accepts, which its
        // mere existence does not.
        const GLuint kept = ProgramBinaryCache::load(gl, file);
        EXPECT_NE(kept, 0U);

        // Plants a file under the right name with unusable content, so the next build finds an
        // entry but cannot link from it.
        ASSERT_TRUE(overwriteFile(file, "not a program binary"));
        const GLuint rebuilt = ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"),
                                                          QStringLiteral("fs_imageFilter"), QStringLiteral("Filter"));
        EXPECT_NE(rebuilt, 0U);
        const GLuint again = ProgramBinaryCache::load(gl, file);
        EXPECT_NE(again, 0U) << "the rebuilt program's binary replaces the damaged file";
        for (const GLuint program : {first, kept, rebuilt, again})
            gl.glDeleteProgram(program);
    });
}

} // namespace
} // namespace quor::desktop
