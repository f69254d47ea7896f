// SPDX-License-Identifier: LicenseRef-Quor
// The standard camera directions of the scan viewer.
#pragma once

namespace quor::scans {

/// The views the scan viewer offers in its view menu and shortcuts.
enum class ScanStandardView { anterior, posterior, leftProfile, rightProfile, top, bottom };

} // namespace quor::scans
