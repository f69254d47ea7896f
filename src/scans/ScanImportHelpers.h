// SPDX-License-Identifier: LicenseRef-Quor
// The rules the scan import applies to the files it takes in: choice, names, side files, hash.
#pragma once

#include "scans/ExocadScene.h"
#include "scans/ScanModelRole.h"
#include "scans/ScanRecord.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::scans {

/// Patient name, study date and default title from a scanner's "profile.json".
struct ScanProfile {
    std::string patientName;
    std::string studyDate;
    std::string defaultTitle;
};

/// STL, PLY and OBJ files, one per base path (OBJ before PLY before STL), in file order.
std::vector<std::filesystem::path> selectModelFiles(const std::vector<std::filesystem::path>& files);

/// Whether the page is an exocad export: at most 250,000,000 bytes of text naming
/// "exocad GmbH" (any case) and holding "DentalWebGL.m_Data". Unreadable is false.
bool isExocadHTML(const std::filesystem::path& page);

/// Reads "profile.json" of `folder`; three empty texts when it is missing, unreadable,
/// not JSON or not an object.
ScanProfile readScanProfile(const std::filesystem::path& folder);
/// The first 8 digits of a date text ("2024-03-15 10:20" -> "20240315"), or the text
/// unchanged when it has fewer.
std::string normalizedStudyDate(std::string_view text);

/// `name` when nothing exists under it in `folder`, else "stem-2.ext", "stem-3.ext", ...
std::string uniqueFileName(const std::string& name, const std::filesystem::path& folder);

/// The material libraries an OBJ names ("mtllib") and the images they name ("map_Kd"),
/// each library followed by its images. Names that are absolute, hold "..", or resolve
/// (links followed) outside `root` are dropped, so a hostile OBJ cannot reach other
/// files. Unreadable files give what was found so far.
std::vector<std::filesystem::path> objCompanionFiles(const std::filesystem::path& obj,
                                                     const std::filesystem::path& root);
/// The first companion with a texture extension (jpg, jpeg, png, tif, tiff), or nothing.
std::optional<std::filesystem::path> preferredTexture(const std::filesystem::path& obj,
                                                      const std::filesystem::path& root);
/// Whether a companion may be copied: a regular file (not a link) named .mtl or an image.
bool isCopyableCompanion(const std::filesystem::path& file);

/// `text` with "/ : \ ? % * | \" < >" and control characters turned into "-", trimmed,
/// cut to 120 characters; "Модель" when nothing is left.
std::string sanitizedFileName(std::string_view text);

/// The role of an exocad mesh from its name and the page's hint text (which jaw the
/// case is about): an antagonist is the other jaw, a jaw scan the hinted one.
ScanModelRole exocadMeshRole(std::string_view meshName, std::string_view hint);

/// Writes the mesh's texture as "<base>-texture.<ext>" (made unique) in `folder`,
/// atomically; nothing when the mesh has no texture. Fails with the write's sentence.
std::expected<std::optional<std::string>, std::string>
writeExocadTexture(const ExocadNativeMesh& mesh, const std::string& base, const std::filesystem::path& folder);

/// The digest of the files in hash order: for each, its name's UTF-8 bytes, then its
/// content (read in 1 MiB pieces); 64 lower-case hex digits. Fails with the Russian
/// sentence of the first file that cannot be read.
std::expected<std::string, std::string> hashScanFiles(std::vector<std::filesystem::path> files);

/// 10 or 1000 when the length ratio of the two vectors' x, y, z lies within 1 % of it, else 1.
float suggestedUnitScale(Float4 measured, Float4 reference);

/// One model record per base path (OBJ, then PLY, STL, CTM preferred), in model order.
std::vector<ScanModelRecord> preferredModelRecords(const std::vector<ScanModelRecord>& models);

/// The restore placement of a model: its `originalTransform`, else for OpenCTM its
/// `sourceTransform`, else the unit correction that its `sourceTransform` suggests.
TransformArray restorePlacement(const ScanModelRecord& model);

} // namespace quor::scans
