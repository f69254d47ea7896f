// SPDX-License-Identifier: LicenseRef-Quor
// Linked into the test programs that show an exocad page through QtWebEngine. Chromium
// inside QtWebEngine deletes some objects through a pointer of another size and leaves
// blocks of its own (and of the fontconfig lookups it makes) at exit; the distribution's
// library is built without frame pointers, so the sanitizers see only its frames. These
// reports are the library's: the address checker skips the size check on delete, and the
// leak check lets blocks allocated inside those libraries pass. Everything else still fails.
#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// Takes the place of the Qt test main's list (which is weak), so it repeats its entries.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libQt6Pdf.so\n"
           "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n";
}
#endif
