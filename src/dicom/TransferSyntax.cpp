// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/TransferSyntax.h"

#include <array>
#include <utility>

namespace quor::dicom {

namespace {

namespace uid = TransferSyntaxUID;

// Answers lookups by UID from two constant tables searched from front to back. This one holds the
// data set layouts of the accepted syntaxes, the other the display names. The tables are
// independent, so having a name does not mean being accepted.
constexpr std::array<TransferSyntaxInfo, 9> kAccepted{{
    {uid::implicitVRLittleEndian, false, false, false},
    {uid::explicitVRLittleEndian, true, false, false},
    {uid::explicitVRBigEndian, true, true, false},
    {uid::jpeg2000Lossless, true, false, true},
    {uid::jpeg2000, true, false, true},
    {uid::jpegLossless, true, false, true},
    {uid::jpegLosslessFirstOrder, true, false, true},
    {uid::jpegBaseline, true, false, true},
    {uid::rleLossless, true, false, true},
}};

// JPEG Extended and JPEG-LS have names here but no layout above; the little-endian syntaxes have
// layouts but no name, so their UID is shown.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kDisplayNames{{
    {uid::explicitVRBigEndian, "Big Endian"},
    {uid::jpegBaseline, "JPEG Baseline"},
    {uid::jpegExtended, "JPEG Extended"},
    {uid::jpegLossless, "JPEG Lossless"},
    {uid::jpegLosslessFirstOrder, "JPEG Lossless"},
    {uid::jpegLSLossless, "JPEG-LS"},
    {uid::jpegLSNearLossless, "JPEG-LS"},
    {uid::jpeg2000Lossless, "JPEG 2000"},
    {uid::jpeg2000, "JPEG 2000"},
    {uid::rleLossless, "RLE Lossless"},
}};

} // namespace

std::span<const TransferSyntaxInfo> acceptedTransferSyntaxes()
{
    return kAccepted;
}

std::optional<TransferSyntaxInfo> acceptedTransferSyntax(std::string_view uid)
{
    for (const auto& info : kAccepted) {
        // A prefix test would not do: the implicit little-endian UID is the beginning of all the
        // others.
        if (info.uid == uid)
            return info;
    }
    return std::nullopt;
}

std::string transferSyntaxName(std::string_view uid)
{
    for (const auto& [key, name] : kDisplayNames) {
        if (key == uid)
            return std::string(name);
    }
    return std::string(uid);
}

} // namespace quor::dicom
