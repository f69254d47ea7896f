// SPDX-License-Identifier: LicenseRef-Quor
// The functions of OpenJPEG this module calls, opening the library on the first call:
// it is needed only by JPEG 2000 pixel data, not at every start of the program.
#include "platform/LazyLibrary.h"

#include <openjpeg.h>

namespace {

// Defines, under their own names, the OpenJPEG functions that the decoder calls, all tied to one
// shared library object, so that the calling code uses them like ordinary functions. The object
// has internal linkage and must be declared ahead of the lines that name it.
quor::platform::LazyLibrary g_openjpeg(QUOR_OPENJPEG_SONAME);

} // namespace

// Each line gives the library object, the return type, the function name, the parameter list and
// the arguments passed on. The types must agree with the declarations in openjpeg.h, included
// above, and the arguments must keep the order of the parameters. When the decoder starts to call
// another OpenJPEG function, add a line for it here.
QUOR_LAZY_FUNCTION(g_openjpeg, opj_codec_t *, opj_create_decompress, (OPJ_CODEC_FORMAT a0), (a0))
QUOR_LAZY_FUNCTION(g_openjpeg, OPJ_BOOL, opj_decode, (opj_codec_t *a0, opj_stream_t *a1, opj_image_t *a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_openjpeg, void, opj_destroy_codec, (opj_codec_t *a0), (a0))
QUOR_LAZY_FUNCTION(g_openjpeg, OPJ_BOOL, opj_end_decompress, (opj_codec_t *a0, opj_stream_t *a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_openjpeg, void, opj_image_destroy, (opj_image_t *a0), (a0))
QUOR_LAZY_FUNCTION(g_openjpeg, OPJ_BOOL, opj_read_header, (opj_stream_t *a0, opj_codec_t *a1, opj_image_t **a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_openjpeg, void, opj_set_default_decoder_parameters, (opj_dparameters_t *a0), (a0))
QUOR_LAZY_FUNCTION(g_openjpeg, OPJ_BOOL, opj_set_error_handler, (opj_codec_t *a0, opj_msg_callback a1, void *a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_openjpeg, OPJ_BOOL, opj_setup_decoder, (opj_codec_t *a0, opj_dparameters_t *a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_openjpeg, opj_stream_t *, opj_stream_create, (OPJ_SIZE_T a0, OPJ_BOOL a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_openjpeg, void, opj_stream_destroy, (opj_stream_t *a0), (a0))
QUOR_LAZY_FUNCTION(g_openjpeg, void, opj_stream_set_read_function, (opj_stream_t *a0, opj_stream_read_fn a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_openjpeg, void, opj_stream_set_seek_function, (opj_stream_t *a0, opj_stream_seek_fn a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_openjpeg, void, opj_stream_set_skip_function, (opj_stream_t *a0, opj_stream_skip_fn a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_openjpeg, void, opj_stream_set_user_data, (opj_stream_t *a0, void *a1, opj_stream_free_user_data_fn a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_openjpeg, void, opj_stream_set_user_data_length, (opj_stream_t *a0, OPJ_UINT64 a1), (a0, a1))
