// SPDX-License-Identifier: LicenseRef-Quor
// The GLSL shader library compiled into the program, looked up by function name.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QOpenGLFunctions_4_5_Core;

namespace quor::desktop {

/// Shader functions ("vs_quad", "fs_imageFilter", ...) live as GLSL files in the
/// resource folder ":/shaders", one function per file named "<function>.glsl".
/// A name starting with "vs_" is a vertex stage, "fs_" a fragment stage, "inc_" a
/// piece other functions take in with a line `#include "inc_<name>.glsl"` (GLSL has no
/// include of its own), so a block several stages share is written once.
class ShaderLibrary {
public:
    /// Reads a library file by its file name ("inc_meshCamera.glsl").
    using FileReader = std::function<std::optional<QByteArray>(const QString& fileName)>;

    /// True when the resource folder is part of the program.
    static bool isAvailable();

    /// The GLSL source of a function, or nothing when the library has no such function.
    /// Its include lines are replaced by the files they name.
    static std::optional<QByteArray> source(const QString& functionName);

    /// `text` with every line `#include "<file>"` replaced by that file's text from
    /// `read`, itself expanded. Nothing when a named file is missing or includes
    /// itself, directly or through others (the reason goes to the "volume" log).
    static std::optional<QByteArray> expandIncludes(const QByteArray& text, const FileReader& read);

    /// Compiles and links a program from a vertex and a fragment function on the
    /// current context. Returns the program name, or 0 when a function is missing
    /// or does not compile or link (the compiler's log goes to the "volume" log).
    static unsigned int makeProgram(QOpenGLFunctions_4_5_Core& gl, const QString& vertexFunction,
                                    const QString& fragmentFunction, const QString& label);
    /// The same with `fragmentDefines` ("#define NAME VALUE" lines) placed right
    /// after the fragment function's #version line: a variant of one function.
    static unsigned int makeProgram(QOpenGLFunctions_4_5_Core& gl, const QString& vertexFunction,
                                    const QString& fragmentFunction, const QString& label,
                                    const QByteArray& fragmentDefines);
    /// A compute program of one function; 0 (with a line in the "volume" log) when it is
    /// missing or does not build.
    static unsigned int makeComputeProgram(QOpenGLFunctions_4_5_Core& gl, const QString& function);
};

} // namespace quor::desktop
