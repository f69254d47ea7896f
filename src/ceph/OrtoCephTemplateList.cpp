// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/OrtoCephTemplateList.h"

#include <nlohmann/json.hpp>

namespace quor::ceph {

// Converts the template list to and from one JSON array, leaving each element to the
// single-template functions and giving up the whole list as soon as one fails.
std::optional<std::vector<OrtoCephTemplate>> decodeOrtoCephTemplateList(std::string_view json)
{
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (!document.is_array())
        return std::nullopt;
    std::vector<OrtoCephTemplate> templates;
    for (const nlohmann::json& item : document) {
        auto decoded = decodeOrtoCephTemplate(item);
        if (!decoded)
            return std::nullopt;
        templates.push_back(std::move(*decoded));
    }
    return templates;
}

std::optional<std::string> encodeOrtoCephTemplateList(const std::vector<OrtoCephTemplate>& templates)
{
    // An empty list is thus written as [], which decodes to an empty list and not to none.
    nlohmann::json document = nlohmann::json::array();
    for (const OrtoCephTemplate& templ : templates) {
        auto encoded = encodeOrtoCephTemplate(templ);
        if (!encoded)
            return std::nullopt;
        document.push_back(std::move(*encoded));
    }
    // Indent -1 puts everything on one line, and invalid UTF-8 is replaced instead of throwing.
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace quor::ceph
