// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/ComparisonFileNames.h"

#include "planning/MeasurementsStore.h"

namespace quor::comparison {

// Builds and takes apart the names of files kept per series or per pair of series. The pair key
// extends the series key by escaping the underscore, and the pair name joins two such keys, which
// is why the parser can split at the first double underscore.
std::string seriesFileKey(std::string_view seriesUID)
{
    std::string name = planning::MeasurementsStore::fileName(seriesUID);
    if (name.size() >= 5)
        name.resize(name.size() - 5); // ".json"
    return name;
}

std::string pairFileKey(std::string_view uid)
{
    std::string out;
    for (const char c : seriesFileKey(uid)) {
        // "1_2" becomes "1%5F2", so no half can contain the separator.
        if (c == '_')
            out += "%5F";
        else
            out += c;
    }
    return out;
}

std::string pairFileName(std::string_view baseUID, std::string_view overlayUID)
{
    const std::string base = pairFileKey(baseUID);
    const std::string overlay = pairFileKey(overlayUID);
    // One empty half would give a name that pairFileParts rejects.
    if (base.empty() || overlay.empty())
        return {};
    return base + "__" + overlay + ".json";
}

std::optional<std::pair<std::string, std::string>> pairFileParts(std::string_view fileName)
{
    const std::size_t json = fileName.find(".json");
    if (json == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = fileName.substr(json + 5);
    if (!rest.empty() && !rest.starts_with(".backup") && !rest.starts_with(".damaged-"))
        return std::nullopt;
    const std::string_view stem = fileName.substr(0, json);
    const std::size_t split = stem.find("__");
    // Both halves must hold text: "1__" has split 1 and size 3, so 1 + 2 >= 3 rejects it.
    if (split == std::string_view::npos || split == 0 || split + 2 >= stem.size())
        return std::nullopt;
    return std::pair{std::string(stem.substr(0, split)), std::string(stem.substr(split + 2))};
}

} // namespace quor::comparison
