// SPDX-License-Identifier: LicenseRef-Quor
// An 8-bit grey image of the engine as a Qt picture.
#pragma once

#include "core/GrayImage.h"

#include <QtGui/QImage>

namespace quor::render {

/// A QImage::Format_Grayscale8 copy of `image` that shares nothing with it; a null
/// QImage for an empty one.
QImage toQImage(const core::GrayImage& image);

} // namespace quor::render
