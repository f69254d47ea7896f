// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/LazyLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// Checks that a library the program is not linked to is opened on demand and its function found,
// both through the forwarding function made by the macro and through a LazyLibrary used directly.
// The library stays unopened until the first test calls into it, so that test must come before the
// thread test, which opens it too. The death test does its lookups in a child process and leaves
// this one as it was.
extern "C" int quor_lazy_test_digits(int tens, int ones);

namespace {

quor::platform::LazyLibrary g_lazyTestLibrary(QUOR_LAZY_TEST_LIBRARY);

} // namespace

// The test program does not link the library: it comes in through this function.
QUOR_LAZY_FUNCTION(g_lazyTestLibrary, int, quor_lazy_test_digits, (int a0, int a1), (a0, a1))

namespace {

bool isLoaded(const char* library)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process. That handle adds a
    // reference, hence the dlclose.
    void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

TEST(LazyLibraryTest, TheLibraryOpensAtTheFirstCallWhichGetsItsArgumentsInOrder)
{
    ASSERT_FALSE(isLoaded(QUOR_LAZY_TEST_LIBRARY));
    // 4 * 10 + 2; swapped arguments would give 24.
    EXPECT_EQ(quor_lazy_test_digits(4, 2), 42);
    EXPECT_TRUE(isLoaded(QUOR_LAZY_TEST_LIBRARY));
    EXPECT_EQ(quor_lazy_test_digits(7, 0), 70);
}

TEST(LazyLibraryTest, ThreadsAskingAtOnceGetTheOneFunction)
{
    // A fresh object, so the threads compete for its first lookup.
    quor::platform::LazyLibrary library(QUOR_LAZY_TEST_LIBRARY);
    std::vector<void*> found(8, nullptr);
    {
        // The jthreads join at the end of this block, before the results are read.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < found.size(); ++i)
            threads.emplace_back([&library, &found, i] { found[i] = library.symbol("quor_lazy_test_digits"); });
    }
    ASSERT_NE(found[0], nullptr);
    for (void* address : found)
        EXPECT_EQ(address, found[0]);
    using Digits = int (*)(int, int);
    EXPECT_EQ(library.function<Digits>("quor_lazy_test_digits")(1, 9), 19);
}

TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionEndsTheRunNamingIt)
{
    struct Case {
        const char* library;
        const char* function;
        // A regular expression matched against the error output, hence the escaped dots.
        std::string named;
    };
    const std::vector<Case> cases{
        {"libquor-no-such-library.so.1", "anything", "libquor-no-such-library\\.so\\.1"},
        {QUOR_LAZY_TEST_LIBRARY, "quor_lazy_test_missing", "quor_lazy_test_missing"},
    };
    for (const Case& missing : cases) {
        SCOPED_TRACE(missing.library);
        EXPECT_DEATH(
            {
                quor::platform::LazyLibrary library(missing.library);
                library.symbol(missing.function);
            },
            missing.named);
    }
}

} // namespace
