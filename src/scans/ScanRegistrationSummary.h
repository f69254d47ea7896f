// SPDX-License-Identifier: LicenseRef-Quor
// The one sentence that tells the user how well a registered or aligned scan lies on its
// target surface. Qt-free.
#pragma once

#include "core/RigidFit.h"

#include <string>

namespace quor::scans {

/// The verdict, the share within 1 mm, the fit within 3 mm, the misses and the caution to
/// check the position on screen.
std::string registrationQualitySummary(const core::ScanRegistrationResult& result);

} // namespace quor::scans
