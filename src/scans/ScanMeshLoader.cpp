// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanMeshLoader.h"

#include "archive/FileErrorText.h"
#include "core/MappedFile.h"
#include "core/Text.h"
#include "scans/OpenCTMDecoder.h"

namespace quor::scans::ScanMeshLoader {

// Chooses a reader by the file's extension, maps the file into memory and runs the reader over the
// mapped bytes. The extension is settled first, so an unsupported file is refused without being
// opened. Failures to open or to stay whole go through fileError, which words them for the user; a
// reader's own error is passed on as it is.
std::string lowerExtension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    return core::toLowerAscii(name.substr(dot + 1));
}

namespace {

ScanMeshError fileError(const std::filesystem::path& path, std::error_code error)
{
    const std::string name = path.filename().string();
    // The limit is written out in this sentence, so it must change together with maxMeshFileBytes.
    if (error == std::errc::file_too_large)
        return {ScanMeshError::Kind::fileSystem,
                "Файл «" + name + "» слишком большой для 3D-модели: можно открыть файл размером до 4 ГБ.", 0};
    // The loader opens regular files only: a pipe or a device would never end.
    const std::string why = error == std::errc::invalid_argument ? std::string("это не обычный файл")
                                                                 : archive::describeFileError(error);
    return {ScanMeshError::Kind::fileSystem, "Не удалось прочитать файл «" + name + "»: " + why + ".", 0};
}

} // namespace

std::expected<ScanMesh, ScanMeshError> load(const std::filesystem::path& path)
{
    const std::string extension = lowerExtension(path);
    using Reader = std::expected<ScanMesh, ScanMeshError> (*)(std::span<const std::uint8_t>);
    // The pointer's type selects the one-argument readOBJ from its two overloads.
    Reader reader = nullptr;
    if (extension == "stl")
        reader = readSTL;
    else if (extension == "obj")
        reader = readOBJ;
    else if (extension == "ply")
        reader = readPLY;
    else if (extension == "ctm")
        reader = decodeOpenCTM;
    else
        return std::unexpected(ScanMeshError{ScanMeshError::Kind::unsupportedFormat, extension, 0});
    const auto mapped = core::MappedFile::open(path, maxMeshFileBytes);
    if (!mapped)
        return std::unexpected(fileError(path, mapped.error()));
    // The mesh holds its data in its own vectors, so it can outlive the mapping. The intact()
    // check has to follow the reader, since the file may shrink at any moment during the read; a
    // failed check replaces even a reader's error.
    auto mesh = reader({(*mapped)->data(), (*mapped)->size()});
    // A file shortened while it was read may have given zeros: trust nothing from it.
    if (!(*mapped)->intact())
        return std::unexpected(fileError(path, core::MappedFile::shrunkError()));
    return mesh;
}

} // namespace quor::scans::ScanMeshLoader
