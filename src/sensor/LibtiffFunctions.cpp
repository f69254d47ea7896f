// SPDX-License-Identifier: LicenseRef-Quor
// The functions of libtiff this module calls, opening the library on the first call:
// libtiff with its image codecs is needed only when a capture is written as TIFF, not
// at every start of the program.
#include "platform/LazyLibrary.h"

#include <tiffio.h>

#include <cstdarg>

namespace {

quor::platform::LazyLibrary g_libtiff(QUOR_LIBTIFF_SONAME);

} // namespace

QUOR_LAZY_FUNCTION(g_libtiff, void, TIFFClose, (TIFF *a0), (a0))
QUOR_LAZY_FUNCTION(g_libtiff, TIFF *, TIFFFdOpen, (int a0, const char *a1, const char *a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_libtiff, int, TIFFFlush, (TIFF *a0), (a0))
QUOR_LAZY_FUNCTION(g_libtiff, int, TIFFWriteScanline, (TIFF *a0, void *a1, uint32_t a2, uint16_t a3), (a0, a1, a2, a3))
QUOR_LAZY_FUNCTION(g_libtiff, int, TIFFVSetField, (TIFF *a0, uint32_t a1, va_list a2), (a0, a1, a2))

/// The one function with a variable argument list, passed on as a list.
extern "C" int TIFFSetField(TIFF* tiff, uint32_t tag, ...)
{
    va_list arguments;
    va_start(arguments, tag);
    const int result = TIFFVSetField(tiff, tag, arguments);
    va_end(arguments);
    return result;
}
