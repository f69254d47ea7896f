// SPDX-License-Identifier: LicenseRef-Quor
// A QR code of a short text, drawn as an image.
#pragma once

#include <QtGui/QImage>

#include <string>

namespace quor::inboxui {

/// `text` as a QR code (error correction M, 8-bit), dark modules on white with the
/// standard quiet zone of four modules, each module `moduleSize` pixels. A null image
/// when the text does not fit a symbol or the encoder fails.
QImage inboxQrImage(const std::string& text, int moduleSize);

} // namespace quor::inboxui
