// SPDX-License-Identifier: LicenseRef-Quor
// System libraries that only some paths need, opened on their first use instead of at start.
#pragma once

#include <mutex>

namespace quor::platform {

/// A shared library of the system (libarchive, libtiff, libjpeg, OpenJPEG, libqrencode) that the
/// program calls through functions of its own of the same names, so that the loader
/// does not map and bind the library and its dependencies at every start. The library
/// is opened by its soname on the first call and stays open for the rest of the run.
/// It is a dependency of the program like any linked library: when it or one of its
/// functions is missing the program ends with a message naming both, as the loader
/// would have refused to start it. Thread-safe.
class LazyLibrary {
public:
    explicit constexpr LazyLibrary(const char* soname) : m_soname(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    const char* soname() const { return m_soname; }

    /// The address of the library's function `name`, opening the library first when needed.
    void* symbol(const char* name);

    template <typename Function>
    Function function(const char* name)
    {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    const char* m_soname;
    std::once_flag m_opened;
    void* m_handle = nullptr;
};

} // namespace quor::platform

/// Defines the C function `name` of the library `library` (a LazyLibrary) with the
/// declaration the library's header gives it: `result name parameters`, calling the
/// library's own function with `arguments`. The address is looked up on the first call.
#define QUOR_LAZY_FUNCTION(library, result, name, parameters, arguments)                                             \
    extern "C" result name parameters                                                                               \
    {                                                                                                               \
        static const auto real = (library).function<decltype(&name)>(#name);                                       \
        return real arguments;                                                                                      \
    }
