// SPDX-License-Identifier: LicenseRef-Quor
// Linked GPU programs kept between starts as the GL's own binaries.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <initializer_list>
#include <utility>

class QOpenGLFunctions_4_5_Core;

namespace quor::desktop {

/// Keeps each linked program's binary (GL_ARB_get_program_binary) in a folder, named by a
/// hash of the GL's vendor, renderer and version and of the program's sources, so that a
/// later start links it from the binary instead of compiling its sources. The compiler
/// keeps what a compile makes for the rest of the run (some MB on a software GL for the
/// 3-D view's program) and takes its time; a binary needs neither. A binary the GL refuses
/// (another driver, a damaged file) is removed and the program is built from its sources.
class ProgramBinaryCache {
public:
    /// A cache in `folder` (made when the first binary is stored); none when it is empty.
    explicit ProgramBinaryCache(QString folder) : m_folder(std::move(folder)) {}

    /// The cache of the program's own cache location ("programs" in it).
    static ProgramBinaryCache standard();

    /// The file of the program built from `sources` on the current context; empty when
    /// the cache has no folder.
    QString fileFor(QOpenGLFunctions_4_5_Core& gl, std::initializer_list<QByteArrayView> sources) const;

    /// A linked program from the binary in `file`, or 0 when there is none or the GL
    /// refuses it (the file is then removed).
    static unsigned int load(QOpenGLFunctions_4_5_Core& gl, const QString& file);

    /// Writes the binary of the linked `program` to `file`; false when the GL gives none
    /// or the file cannot be written (the program works as before).
    static bool store(QOpenGLFunctions_4_5_Core& gl, unsigned int program, const QString& file);

    /// The largest binary read back; a larger file is no binary of this program.
    static constexpr qint64 maximumBytes = 64LL * 1024 * 1024;

private:
    QString m_folder;
};

} // namespace quor::desktop
