// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/MainSeriesChoice.h"

#include "core/Text.h"
#include "core/TextCase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace quor::dicom {

namespace {

// Ranks series by traits read from their first file's header and picks the one for the volume.
// `preferredVolumeSeries` narrows the list to usable stacks, then compares the arrays from
// `acquisitionTraits`, where an earlier trait outweighs all later ones. The helpers here each turn
// one header property into a yes or no.
std::vector<std::string> imageTypeTokens(std::string_view imageType)
{
    const std::string upper = core::toUpperAscii(imageType);
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start <= upper.size()) {
        // `find` gives npos after the last backslash; the clamp to the size then lets the loop
        // end. "ORIGINAL\PRIMARY\AXIAL" has 22 characters: the ends are 8, 16 and 22, and the next
        // start, 23, stops it.
        const std::size_t end = std::min(upper.find('\\', start), upper.size());
        if (end > start)
            tokens.push_back(upper.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

bool isAxialByOrientation(const DicomMetadata& header)
{
    if (!header.hasImageOrientationPatient)
        return false;
    const core::Vec3 n = header.imageOrientationRow.cross(header.imageOrientationCol);
    const double length = n.length();
    // The cosine between the slice normal and the patient's z axis: 0.9 accepts a tilt of up to
    // about 25.8 degrees, in either direction. The length test comes first to avoid dividing by
    // zero.
    return length > 1e-9 && std::abs(n.z) / length >= 0.9;
}

bool hasAxialDescription(const std::string& description)
{
    const std::string lower = core::lowerCasedText(description);
    return lower.find("axial") != std::string::npos || lower.find("акси") != std::string::npos ||
           lower.find("акс ") != std::string::npos;
}

std::int64_t flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace

AcquisitionTraits acquisitionTraits(const DicomSeries& series)
{
    AcquisitionTraits traits{};
    // Set before the early return, so a series without files still carries its count.
    traits[5] = series.sliceCount();
    if (series.files().empty())
        return traits;
    const DicomMetadata& header = series.files().front()->metadata();
    const auto tokens = imageTypeTokens(header.imageType);
    const auto has = [&](std::string_view word) { return std::find(tokens.begin(), tokens.end(), word) != tokens.end(); };
    const bool primary = has("ORIGINAL") && has("PRIMARY");
    traits[0] = flag(primary && has("AXIAL"));
    traits[1] = flag(primary);
    traits[2] = flag(isAxialByOrientation(header));
    traits[3] = flag(!has("DERIVED") && !has("SECONDARY") && !has("REFORMATTED"));
    traits[4] = flag(hasAxialDescription(series.description()));
    return traits;
}

DicomSeriesPtr preferredVolumeSeries(const std::vector<DicomSeriesPtr>& series)
{
    std::vector<DicomSeriesPtr> candidates;
    for (const DicomSeriesPtr& entry : series)
        if (entry->sliceCount() >= 10 && !entry->files().empty() &&
            entry->files().front()->metadata().pixelFormat.bitsAllocated == 16)
            candidates.push_back(entry);
    const std::vector<DicomSeriesPtr>& pool = candidates.empty() ? series : candidates;
    if (pool.empty())
        return nullptr;
    DicomSeriesPtr best = pool.front();
    AcquisitionTraits bestTraits = acquisitionTraits(*best);
    for (std::size_t i = 1; i < pool.size(); ++i) {
        const AcquisitionTraits traits = acquisitionTraits(*pool[i]);
        // Strictly less, so an equal later series does not replace the earlier one.
        if (bestTraits < traits) {
            best = pool[i];
            bestTraits = traits;
        }
    }
    return best;
}

} // namespace quor::dicom
