// SPDX-License-Identifier: LicenseRef-Quor
// The identifier every inbox call sends as "device_id".
#pragma once

#include "inbox/CredentialStore.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quor::inbox {

/// This machine's inbox identifier: an HMAC-SHA256 of /etc/machine-id under an
/// application key, in UUID form (upper-case), so the raw machine id never leaves
/// the machine and other programs' ids cannot be linked to it. When the machine
/// has no usable machine id, a random UUID is generated once and kept in the
/// credential store under "quor.device_id_fallback".
namespace DeviceIdentity {

inline constexpr char fallbackKey[] = "quor.device_id_fallback";

/// The identifier derived from a machine id's text; nothing when it is empty.
std::optional<std::string> fromMachineID(std::string_view machineID);

/// The identifier from the machine id file (normally /etc/machine-id).
std::optional<std::string> fromMachineIDFile(const std::filesystem::path& file);

/// The device identifier: from the machine id, else the stored fallback, else a
/// new one that is stored. Never empty.
void current(CredentialStore& store, const std::filesystem::path& machineIDFile,
             std::function<void(std::string)> done);

} // namespace DeviceIdentity

} // namespace quor::inbox
