// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/ShaderLibrary.h"

#include "desktop/ProgramBinaryCache.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace quor::desktop {

namespace {

// The leading colon marks a path in Qt's resource system, so the shaders are read from resources
// and not from a folder on disk.
const QString kShaderFolder = QStringLiteral(":/shaders");

// Returns a compiled shader that the caller must delete, or 0 after logging the compiler's message
// under `name`. The length is passed to GL explicitly, so the source need not end in a zero byte.
GLuint compileStage(QOpenGLFunctions_4_5_Core& gl, GLenum stage, const QByteArray& source, const QString& name)
{
    const GLuint shader = gl.glCreateShader(stage);
    const char* text = source.constData();
    const GLint length = static_cast<GLint>(source.size());
    gl.glShaderSource(shader, 1, &text, &length);
    gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return shader;
    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // At least one byte, so that there is a valid buffer even when the driver reports no log.
    QByteArray log(std::max(logLength, 1), '\0');
    gl.glGetShaderInfoLog(shader, logLength, nullptr, log.data());
    platform::Log::volume().error("shader " + name.toStdString() + " does not compile: " + log.toStdString());
    gl.glDeleteShader(shader);
    return 0;
}

// One shader stage to build. The source and the name are borrowed and must live until buildProgram
// returns.
struct Stage {
    GLenum kind;
    const QByteArray* source;
    const QString* name;
};

// Compiles `stages` and links them into a program whose binary goes to `binaryFile`; 0 when a
// stage does not compile or the program does not link. The stages are detached before they
// are deleted: a shader still attached to a program outlives its deletion, and with it the
// compiled form of its source, which the linked program no longer needs.
GLuint buildProgram(QOpenGLFunctions_4_5_Core& gl, std::initializer_list<Stage> stages, const QString& binaryFile)
{
    // Every stage is compiled even after one has failed, so a single run logs the errors of them
    // all. A failed stage stays in the list as 0.
    std::vector<GLuint> shaders;
    for (const Stage& stage : stages)
        shaders.push_back(compileStage(gl, stage.kind, *stage.source, *stage.name));
    GLuint program = 0;
    if (std::find(shaders.begin(), shaders.end(), 0U) == shaders.end()) {
        program = gl.glCreateProgram();
        for (const GLuint shader : shaders)
            gl.glAttachShader(program, shader);
        // The hint takes effect at the next link, so it has to be set before it; it tells the
        // driver that the binary will be asked for.
        gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
        gl.glLinkProgram(program);
        GLint linked = GL_FALSE;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        // Done whether or not the link succeeded, since the shaders are deleted below in both
        // cases.
        for (const GLuint shader : shaders)
            gl.glDetachShader(program, shader);
        if (linked != GL_TRUE) {
            gl.glDeleteProgram(program);
            program = 0;
        }
    }
    for (const GLuint shader : shaders)
        if (shader)
            gl.glDeleteShader(shader);
    // The result is ignored: a program that could not be stored works all the same and is compiled
    // again at the next start.
    if (program)
        ProgramBinaryCache::store(gl, program, binaryFile);
    return program;
}

// Reads a file of the shader folder. An empty file gives an empty text, which is not the same as
// nothing, the answer for a file that cannot be opened.
std::optional<QByteArray> readFile(const QString& fileName)
{
    QFile file(kShaderFolder + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The file an include line names, or nothing when the line is none.
std::optional<QString> includedFile(QByteArrayView line)
{
    constexpr QByteArrayView kDirective = "#include";
    // Trimming allows indented lines and removes the line end, which expand passes along with the
    // line.
    const QByteArrayView trimmed = line.trimmed();
    if (!trimmed.startsWith(kDirective))
        return std::nullopt;
    const QByteArrayView rest = trimmed.sliced(kDirective.size()).trimmed();
    // Three characters are the least: two quotes and one letter between them. The size test also
    // stops a lone quote from counting as both the opening and the closing one. A line in another
    // form, such as one with angle brackets, stays in the text as it is.
    if (rest.size() < 3 || !rest.startsWith('"') || !rest.endsWith('"'))
        return std::nullopt;
    return QString::fromUtf8(rest.sliced(1, rest.size() - 2));
}

// Copies `text` line by line and puts the expanded text of each included file in place of its
// include line, calling itself for nested includes. `including` is the chain of included files
// being expanded at this moment. Nothing is returned as soon as one include fails, at whatever
// depth, so a partly expanded source does not reach the compiler.
std::optional<QByteArray> expand(const QByteArray& text, const ShaderLibrary::FileReader& read, QStringList& including)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        // The line keeps its newline, and a last line without one runs to the end of the text. For
        // "a\nb" the lines are the ranges 0 to 2 and 2 to 3.
        end = end < 0 ? text.size() : end + 1;
        const QByteArrayView line(text.constData() + start, end - start);
        start = end;
        const auto file = includedFile(line);
        if (!file) {
            out += line;
            continue;
        }
        // Without this test, two files that include each other would recurse without end. A file
        // included twice side by side is not in the chain the second time and is inserted twice.
        if (including.contains(*file)) {
            platform::Log::volume().error("shader include " + file->toStdString() + " includes itself");
            return std::nullopt;
        }
        const auto included = read(*file);
        if (!included) {
            platform::Log::volume().error("shader include " + file->toStdString() + " is missing");
            return std::nullopt;
        }
        including.append(*file);
        const auto expanded = expand(*included, read, including);
        // Taken off before the result is tested, so the chain is back as it was on either way out.
        including.removeLast();
        if (!expanded)
            return std::nullopt;
        out += *expanded;
        // Keeps the includer's next line from being joined to the last line of the included file.
        if (!out.endsWith('\n'))
            out += '\n';
    }
    return out;
}

} // namespace

// Each call starts with an empty chain. The texts come through `read`, so includes can be expanded
// from any place the caller can read, not just the resources.
std::optional<QByteArray> ShaderLibrary::expandIncludes(const QByteArray& text, const FileReader& read)
{
    QStringList including;
    return expand(text, read, including);
}

bool ShaderLibrary::isAvailable()
{
    return QDir(kShaderFolder).exists();
}

// The extension is added here, so "vs_quad" is read from vs_quad.glsl; include lines name their
// files in full.
std::optional<QByteArray> ShaderLibrary::source(const QString& functionName)
{
    const auto text = readFile(functionName + QStringLiteral(".glsl"));
    if (!text)
        return std::nullopt;
    return expandIncludes(*text, readFile);
}

unsigned int ShaderLibrary::makeProgram(QOpenGLFunctions_4_5_Core& gl, const QString& vertexFunction,
                                        const QString& fragmentFunction, const QString& label)
{
    return makeProgram(gl, vertexFunction, fragmentFunction, label, QByteArray());
}

// Gets both sources ready, tries the stored binary and compiles only when there is none that the
// GL accepts. Needs a current context. The caller owns the program returned; 0 means failure.
unsigned int ShaderLibrary::makeProgram(QOpenGLFunctions_4_5_Core& gl, const QString& vertexFunction,
                                        const QString& fragmentFunction, const QString& label,
                                        const QByteArray& fragmentDefines)
{
    const auto vertexSource = source(vertexFunction);
    auto fragmentSource = source(fragmentFunction);
    if (!vertexSource || !fragmentSource)
        return 0;
    if (!fragmentDefines.isEmpty()) {
        // Defines must follow the #version line, which GLSL wants first.
        const qsizetype lineEnd = fragmentSource->indexOf('\n');
        const qsizetype at = lineEnd < 0 ? fragmentSource->size() : lineEnd + 1;
        // The defines must end their own line, or the shader's next line would become part of the
        // last define.
        fragmentSource->insert(at, fragmentDefines + (fragmentDefines.endsWith('\n') ? "" : "\n"));
    }
    // Taken after the defines are inserted, so each set of defines has a binary of its own. Hashed
    // any earlier, two variants would share a file, and one would be loaded in place of the other.
    const QString binary = ProgramBinaryCache::standard().fileFor(gl, {*vertexSource, *fragmentSource});
    GLuint program = ProgramBinaryCache::load(gl, binary);
    if (!program)
        program = buildProgram(gl, {{GL_VERTEX_SHADER, &*vertexSource, &vertexFunction},
                                    {GL_FRAGMENT_SHADER, &*fragmentSource, &fragmentFunction}},
                               binary);
    // Reached with 0 only when neither the binary nor the sources gave a program; a failed stage
    // has by then logged its own message.
    if (!program) {
        platform::Log::volume().error("program " + label.toStdString() + " does not link");
        return 0;
    }
    // The label names the program in GL debug output and tools, and is set for loaded and freshly
    // built programs alike.
    const QByteArray name = label.toUtf8();
    gl.glObjectLabel(GL_PROGRAM, program, static_cast<GLsizei>(name.size()), name.constData());
    return program;
}

// Takes the same way as makeProgram with a single source: binary first, then a build that stores a
// new one. It sets no label, and the function's name stands in the log when the build fails.
unsigned int ShaderLibrary::makeComputeProgram(QOpenGLFunctions_4_5_Core& gl, const QString& function)
{
    const auto code = source(function);
    if (!code)
        return 0;
    const QString binary = ProgramBinaryCache::standard().fileFor(gl, {*code});
    GLuint program = ProgramBinaryCache::load(gl, binary);
    if (!program)
        program = buildProgram(gl, {{GL_COMPUTE_SHADER, &*code, &function}}, binary);
    if (!program)
        platform::Log::volume().error("compute shader " + function.toStdString() + " does not build");
    return program;
}

} // namespace quor::desktop
