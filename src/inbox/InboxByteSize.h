// SPDX-License-Identifier: LicenseRef-Quor
// The Russian size text of a parcel or a study.
#pragma once

#include <cstdint>
#include <string>

namespace quor::inbox {

/// "меньше 1 МБ" below one mebibyte, whole mebibytes ("2 МБ") below 1024 of them,
/// else gibibytes with one decimal and a comma ("1,5 ГБ"); halves round away from zero.
std::string formatByteSize(std::int64_t bytes);

} // namespace quor::inbox
