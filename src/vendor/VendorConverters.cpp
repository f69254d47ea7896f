// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/VendorConverters.h"

#include "vendor/GalileosDisk.h"
#include "vendor/InVivoFile.h"
#include "vendor/MoritaVolume.h"
#include "vendor/NNTDisk.h"

#include <array>

namespace quor::vendor {

namespace {

namespace fs = std::filesystem;

// The walk only needs the failure's sentence.
template <auto convert>
std::expected<std::int64_t, std::string> convertWithMessage(const fs::path& file, const fs::path& output)
{
    // The converter is a template argument, so each instantiation is an ordinary function whose
    // address fits the table below. Format, path and error code are lost here; only the text of
    // message() goes on.
    auto converted = convert(file, output);
    if (!converted)
        return std::unexpected(converted.error().message());
    return *converted;
}

// The order of entries is the order in which they are tried. An entry without a companion test
// holds nullptr there, so users of the table must check that pointer before calling it.
const std::array<dicom::VolumeConverter, 4> kConverters{{
    {"Перевожу снимок NNTViewer…", &NNTDisk::detect, &NNTDisk::isCompanionFile, &convertWithMessage<&NNTDisk::convert>,
     "vdh"},
    {"Перевожу снимок GALILEOS…", &GalileosDisk::detect, &GalileosDisk::isCompanionFile,
     &convertWithMessage<&GalileosDisk::convert>, {}},
    {"Перевожу снимок InVivo…", &InVivoFile::detect, nullptr, &convertWithMessage<&InVivoFile::convert>, {}},
    {"Перевожу снимок J. Morita…", &MoritaVolume::detect, &MoritaVolume::isCompanionFile,
     &convertWithMessage<&MoritaVolume::convert>, {}},
}};

} // namespace

std::span<const dicom::VolumeConverter> volumeConverters()
{
    // The span points into the constant array above and owns nothing.
    return kConverters;
}

} // namespace quor::vendor
