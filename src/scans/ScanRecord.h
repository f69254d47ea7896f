// SPDX-License-Identifier: LicenseRef-Quor
// The scan library's value records: a scan, its model files and its links to CT series.
#pragma once

#include "core/FloatMatrix.h"
#include "core/IsoDate.h"
#include "core/Uuid.h"
#include "scans/ScanMesh.h"
#include "scans/ScanModelRole.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::scans {

/// A 4x4 matrix column by column (16 numbers); any other length stands for the identity.
using TransformArray = std::vector<float>;
/// Red, green, blue and opacity, each 0 to 1.
using ColorArray = std::vector<float>;

/// The matrix of a transform array: the identity unless it holds exactly 16 numbers.
Float4x4 matrixOf(const TransformArray& array);
/// The 16 numbers of `matrix`, first column first.
TransformArray transformArray(const Float4x4& matrix);
Float4x4 multiply(const Float4x4& a, const Float4x4& b);
/// The matrix with (s, s, s, 1) on its diagonal.
Float4x4 uniformScale(float s);

enum class ScanRecordKind {
    nativeMesh, ///< the models are mesh files in the scan folder
    exocadHTML, ///< an exocad page kept whole because its meshes were not extracted
};

std::string_view kindText(ScanRecordKind kind);

/// One model file of a scan. Paths are relative to the scan folder and never leave it.
struct ScanModelRecord {
    core::Uuid id;
    std::string relativePath;
    ScanModelRole role = ScanModelRole::additional;
    ScanMeshFormat format = ScanMeshFormat::stl;
    TransformArray sourceTransform;
    std::optional<TransformArray> originalTransform;
    std::optional<ColorArray> sourceColor;
    std::optional<std::string> textureRelativePath;
    bool operator==(const ScanModelRecord&) const = default;
};

/// The link of a scan to one CT series and its registration onto that series.
struct ScanAttachment {
    core::Uuid id;
    std::string seriesUID;
    std::string patientName;
    std::optional<TransformArray> transform;
    std::optional<TransformArray> upperTransform;
    std::optional<TransformArray> lowerTransform;
    core::SystemTime updatedAt;
    bool operator==(const ScanAttachment&) const = default;
    bool registered() const { return transform || upperTransform || lowerTransform; }
};

/// One scan of the library. `folderName` is one path component directly inside the
/// library folder; dates hold whole seconds, as the files store them.
struct ScanRecord {
    core::Uuid id;
    std::string patientName;
    std::string studyDate;
    std::string title;
    ScanRecordKind kind = ScanRecordKind::nativeMesh;
    std::string folderName;
    std::optional<std::string> htmlRelativePath;
    std::vector<ScanModelRecord> models;
    std::vector<ScanAttachment> attachments;
    std::string contentHash;
    core::SystemTime createdAt;
    std::optional<std::int64_t> exocadTextureMigrationVersion;
    bool operator==(const ScanRecord&) const = default;
};

/// `time` cut to whole seconds (what a stored date keeps).
core::SystemTime wholeSeconds(core::SystemTime time);

/// True for one plain file or folder name: not empty, not "." or "..", no "/" and no NUL.
bool isSingleComponent(std::string_view name);
/// True for a relative path of plain components (no "..", not absolute, not empty).
bool isContainedRelativePath(std::string_view path);

/// Newest `createdAt` first; equal dates keep their order.
void sortInRecordOrder(std::vector<ScanRecord>& records);
/// Names as a file browser lists them: case-insensitive, digit runs by value.
bool fileOrderLess(std::string_view a, std::string_view b);
/// Plain text order of the last path components.
bool hashOrderLess(const std::filesystem::path& a, const std::filesystem::path& b);
/// Ascending `relativePath` in file order.
void sortInModelOrder(std::vector<ScanModelRecord>& models);

} // namespace quor::scans
