// SPDX-License-Identifier: LicenseRef-Quor
// The functions of libarchive this module calls, opening the library on the first call:
// libarchive with its crypto, XML and compression libraries is needed only by archives,
// not at every start of the program.
#include "platform/LazyLibrary.h"

#include <archive.h>
#include <archive_entry.h>

namespace {

// Gives the libarchive functions used by the module wrappers of the same name, so LibarchiveReader
// and RarArchive include archive.h and call archive_read_new or archive_entry_free in the ordinary
// way. Every line below passes this one object as its first macro argument, so the wrappers share
// one library instead of each holding its own. It has to be defined above those lines, and the
// unnamed namespace keeps its name private to this source file. The library to open comes from
// QUOR_LIBARCHIVE_SONAME, which must name one whose interface fits the archive.h compiled against.
quor::platform::LazyLibrary g_libarchive(QUOR_LIBARCHIVE_SONAME);

} // namespace

// Each line gives the library, return type, function name, parameter list and the same parameter
// names again as call arguments; a function without parameters, such as archive_read_new, passes
// (void) and (). The types repeat the declarations in archive.h and archive_entry.h and must stay
// equal to them. For example, archive_read_data lists a0, a1 and a2 as handle, buffer and byte
// count, and repeats them in that order. A libarchive function newly called in this module needs
// its own line here. Names are sorted within the archive_ group and then within the archive_entry_
// group.
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_errno, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, const char *, archive_error_string, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, la_ssize_t, archive_read_data, (struct archive *a0, void *a1, size_t a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_data_block, (struct archive *a0, const void **a1, size_t *a2, la_int64_t *a3), (a0, a1, a2, a3))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_free, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_has_encrypted_entries, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, struct archive *, archive_read_new, (void), ())
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_next_header, (struct archive *a0, struct archive_entry **a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_open1, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_set_callback_data, (struct archive *a0, void *a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_set_read_callback, (struct archive *a0, archive_read_callback *a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_set_seek_callback, (struct archive *a0, archive_seek_callback *a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_set_skip_callback, (struct archive *a0, archive_skip_callback *a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_support_format_7zip, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_support_format_rar, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_read_support_format_rar5, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_write_close, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, la_ssize_t, archive_write_data, (struct archive *a0, const void *a1, size_t a2), (a0, a1, a2))
QUOR_LAZY_FUNCTION(g_libarchive, la_ssize_t, archive_write_data_block, (struct archive *a0, const void *a1, size_t a2, la_int64_t a3), (a0, a1, a2, a3))
QUOR_LAZY_FUNCTION(g_libarchive, struct archive *, archive_write_disk_new, (void), ())
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_write_disk_set_options, (struct archive *a0, int a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_write_finish_entry, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_write_free, (struct archive *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_write_header, (struct archive *a0, struct archive_entry *a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, void, archive_entry_copy_hardlink, (struct archive_entry *a0, const char *a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, void, archive_entry_copy_pathname, (struct archive_entry *a0, const char *a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, mode_t, archive_entry_filetype, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, void, archive_entry_free, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, const char *, archive_entry_hardlink, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, const char *, archive_entry_hardlink_utf8, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_entry_is_encrypted, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, struct archive_entry *, archive_entry_new, (void), ())
QUOR_LAZY_FUNCTION(g_libarchive, const char *, archive_entry_pathname, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, const char *, archive_entry_pathname_utf8, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, const wchar_t *, archive_entry_pathname_w, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, void, archive_entry_set_filetype, (struct archive_entry *a0, unsigned int a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, void, archive_entry_set_perm, (struct archive_entry *a0, mode_t a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, void, archive_entry_set_size, (struct archive_entry *a0, la_int64_t a1), (a0, a1))
QUOR_LAZY_FUNCTION(g_libarchive, la_int64_t, archive_entry_size, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, int, archive_entry_size_is_set, (struct archive_entry *a0), (a0))
QUOR_LAZY_FUNCTION(g_libarchive, const char *, archive_entry_symlink_utf8, (struct archive_entry *a0), (a0))
