// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/ProgramBinaryCache.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <cstring>

namespace quor::desktop {

namespace {

// Each file: the binary's format (4 bytes, this machine's order), then the binary.
constexpr qsizetype kFormatBytes = sizeof(GLenum);

// Adds a text with its length in front, so that the borders between texts count in the hash: "ab"
// and "c" go in as 2:ab1:c, "a" and "bc" as 1:a2:bc. Without the lengths both pairs would hash
// alike.
void addText(QCryptographicHash& hash, QByteArrayView text)
{
    hash.addData(QByteArray::number(text.size()));
    hash.addData(QByteArrayView(":"));
    hash.addData(text);
}

} // namespace

ProgramBinaryCache ProgramBinaryCache::standard()
{
    // An empty location gives a cache without a folder: fileFor then returns an empty name, load 0
    // and store false, and programs are built from their sources.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return ProgramBinaryCache(location.isEmpty() ? QString() : location + QStringLiteral("/programs"));
}

QString ProgramBinaryCache::fileFor(QOpenGLFunctions_4_5_Core& gl, std::initializer_list<QByteArrayView> sources) const
{
    if (m_folder.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Binaries fit the driver that made them, so an updated driver with a new version string leads
    // to another file name.
    for (const GLenum name : {GLenum{GL_VENDOR}, GLenum{GL_RENDERER}, GLenum{GL_VERSION}}) {
        const auto* text = reinterpret_cast<const char*>(gl.glGetString(name));
        addText(hash, text ? QByteArrayView(text) : QByteArrayView());
    }
    for (const QByteArrayView source : sources)
        addText(hash, source);
    return m_folder + QLatin1Char('/') + QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".bin");
}

unsigned int ProgramBinaryCache::load(QOpenGLFunctions_4_5_Core& gl, const QString& file)
{
    if (file.isEmpty())
        return 0;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    // A file of 4 bytes or fewer has no binary after its format. It is removed, as is one that is
    // too large, so that a later store can replace it.
    if (in.size() <= kFormatBytes || in.size() > maximumBytes) {
        in.remove();
        return 0;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    GLenum format = 0;
    std::memcpy(&format, bytes.constData(), kFormatBytes);
    // Clears errors left by earlier calls, which would otherwise look like a refusal of this
    // binary.
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    GLuint program = gl.glCreateProgram();
    gl.glProgramBinary(program, format, bytes.constData() + kFormatBytes,
                       static_cast<GLsizei>(bytes.size() - kFormatBytes));
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A refused binary (GL_INVALID_ENUM for a format this GL lacks) leaves an error that is
    // none of the caller's.
    const bool refused = gl.glGetError() != GL_NO_ERROR || linked != GL_TRUE;
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    if (!refused)
        return program;
    // The caller gets 0 and builds from the sources; storing that program then writes a fresh file
    // under the same name.
    gl.glDeleteProgram(program);
    QFile::remove(file);
    return 0;
}

bool ProgramBinaryCache::store(QOpenGLFunctions_4_5_Core& gl, unsigned int program, const QString& file)
{
    if (file.isEmpty() || !program)
        return false;
    GLint length = 0;
    gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    // The limit leaves room for the format, so the largest file written is exactly maximumBytes,
    // which load still accepts.
    if (length <= 0 || length > maximumBytes - kFormatBytes)
        return false;
    QByteArray bytes(kFormatBytes + length, '\0');
    GLenum format = 0;
    GLsizei written = 0;
    gl.glGetProgramBinary(program, length, &written, &format, bytes.data() + kFormatBytes);
    if (gl.glGetError() != GL_NO_ERROR || written <= 0)
        return false;
    std::memcpy(bytes.data(), &format, kFormatBytes);
    // The GL may write less than it announced: with 1000 bytes announced and 900 written, the file
    // gets 904.
    bytes.resize(kFormatBytes + written);
    if (!QDir().mkpath(QFileInfo(file).path()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or
    // interrupted write leaves no half binary under the final name.
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace quor::desktop
