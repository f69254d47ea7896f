// SPDX-License-Identifier: LicenseRef-Quor
// Decides whether a dropped or opened item is a CT study or an intra-oral scan.
#pragma once

#include <filesystem>

namespace quor::shell {

enum class IncomingKind { ctStudy, scan };

/// Where an item dropped on the window or opened from outside goes.
///
/// A folder or ZIP archive that holds DICOM (a file with the "DICM" preamble, a
/// DICOMDIR, or for ZIP entries a .dcm/.dicom/.ima name) is a CT study, whatever
/// else lies beside it: CT disks often carry an HTML viewer or readme. Without
/// DICOM, it is a scan when it holds a mesh ("stl", "ply", "obj") or an HTML scan
/// export ("html", "htm"), at any depth. A single file is a scan by those
/// extensions (any letter case). Everything else, and anything that cannot be
/// read, goes to the CT library, which reports what it could not open.
/// Reads only directory listings, ZIP directories and 132-byte file heads.
IncomingKind classifyIncoming(const std::filesystem::path& item);

} // namespace quor::shell
