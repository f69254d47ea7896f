// SPDX-License-Identifier: LicenseRef-Quor
// The vendor volume formats as the folder walk sees them.
#pragma once

#include "dicom/VolumeConverter.h"

#include <span>

namespace quor::vendor {

/// The converters of NNTViewer, GALILEOS, InVivo and J. Morita volumes, in the
/// order the walk tries them. The table lives for the whole run.
std::span<const dicom::VolumeConverter> volumeConverters();

} // namespace quor::vendor
