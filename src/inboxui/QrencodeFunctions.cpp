// SPDX-License-Identifier: LicenseRef-Quor
// The functions of libqrencode this module calls, opening the library on the first call:
// it is needed only when the receive-code panel draws its QR code, not at every start.
#include "platform/LazyLibrary.h"

#include <qrencode.h>

namespace {

quor::platform::LazyLibrary g_qrencode(QUOR_QRENCODE_SONAME);

} // namespace

QUOR_LAZY_FUNCTION(g_qrencode, QRcode *, QRcode_encodeString8bit, (const char *a0, int a1, QRecLevel a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_qrencode, void, QRcode_free, (QRcode *a0), (a0))
