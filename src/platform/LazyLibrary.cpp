// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace quor::platform {
namespace {

[[noreturn]] void missingPart(const char* library, const char* function, const char* reason)
{
    std::fprintf(stderr, "quor: %s%s%s: %s\n", library, function ? ": " : "", function ? function : "",
                 reason ? reason : "not found");
    std::abort();
}

} // namespace

void* LazyLibrary::symbol(const char* name)
{
    std::call_once(m_opened, [this] {
        // Local: the library's names never stand in for the program's functions of the
        // same names, and a library loaded later binds to its own.
        m_handle = ::dlopen(m_soname, RTLD_LAZY | RTLD_LOCAL);
        if (!m_handle)
            missingPart(m_soname, nullptr, ::dlerror());
    });
    void* address = ::dlsym(m_handle, name);
    if (!address)
        missingPart(m_soname, name, ::dlerror());
    return address;
}

} // namespace quor::platform
