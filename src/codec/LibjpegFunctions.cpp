// SPDX-License-Identifier: LicenseRef-Quor
// The functions of libjpeg this module calls, opening the library on the first call:
// it is needed only by baseline JPEG pixel data, not at every start of the program.
#include "platform/LazyLibrary.h"

#include <cstdio> // jpeglib.h needs FILE declared before it

#include <jpeglib.h>

namespace {

quor::platform::LazyLibrary g_libjpeg(QUOR_LIBJPEG_SONAME);

} // namespace

QUOR_LAZY_FUNCTION(g_libjpeg, void, jpeg_destroy_decompress, (j_decompress_ptr a0), (a0))
QUOR_LAZY_FUNCTION(g_libjpeg, struct jpeg_error_mgr *, jpeg_std_error, (struct jpeg_error_mgr *a0), (a0))
QUOR_LAZY_FUNCTION(g_libjpeg, void, jpeg_CreateDecompress, (j_decompress_ptr a0, int a1, size_t a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_libjpeg, void, jpeg_mem_src, (j_decompress_ptr a0, const unsigned char *a1, unsigned long a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_libjpeg, int, jpeg_read_header, (j_decompress_ptr a0, boolean a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libjpeg, void, jpeg_calc_output_dimensions, (j_decompress_ptr a0), (a0))
QUOR_LAZY_FUNCTION(g_libjpeg, boolean, jpeg_start_decompress, (j_decompress_ptr a0), (a0))
QUOR_LAZY_FUNCTION(g_libjpeg, JDIMENSION, jpeg_read_scanlines, (j_decompress_ptr a0, JSAMPARRAY a1, JDIMENSION a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_libjpeg, boolean, jpeg_finish_decompress, (j_decompress_ptr a0), (a0))
