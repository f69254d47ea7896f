// SPDX-License-Identifier: LicenseRef-Quor
// "orto-ceph-templates.json": the user's analysis templates as one compact JSON array.
#pragma once

#include "ceph/CephTracingRecords.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::ceph {

/// Every element a template (see `decodeOrtoCephTemplate`); none when the text is no
/// JSON array or any element fails: nothing is repaired, no partial list.
std::optional<std::vector<OrtoCephTemplate>> decodeOrtoCephTemplateList(std::string_view json);
/// The compact array in list order; none when a number cannot be written (not finite).
std::optional<std::string> encodeOrtoCephTemplateList(const std::vector<OrtoCephTemplate>& templates);

} // namespace quor::ceph
