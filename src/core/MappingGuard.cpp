// SPDX-License-Identifier: LicenseRef-Quor
#include "core/MappingGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace quor::core::MappingGuard {

namespace {

// One watched range. The signal handler reads the slots without locks, so each
// field is atomic: a slot is published by writing `end` before `start` and
// withdrawn by clearing `start` first.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};

// More mappings than this at once do not occur; a caller that finds no slot reads
// the file instead of mapping it.
constexpr std::size_t kSlots = 4096;

std::array<Slot, kSlots> g_slots;
struct sigaction g_previous {};
std::uintptr_t g_pageSize = 4096;
std::once_flag g_installed;

void passOn(int signal, siginfo_t* info, void* context)
{
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // Back to the default action: returning re-runs the faulting read, which then
    // ends the process as an unguarded fault always did.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
}

// Runs in the signal handler: only atomics and system calls.
bool replaceWithZeros(std::uintptr_t address)
{
    for (Slot& slot : g_slots) {
        const std::uintptr_t start = slot.start.load(std::memory_order_acquire);
        if (start == 0 || address < start)
            continue;
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (address >= end)
            continue;
        // The file ends before this page, so it ends before every later page too:
        // one anonymous zero mapping covers the rest of the range at once.
        const std::uintptr_t from = address / g_pageSize * g_pageSize;
        void* placed = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (placed == MAP_FAILED)
            return false;
        slot.faulted.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    if (info && replaceWithZeros(reinterpret_cast<std::uintptr_t>(info->si_addr)))
        return;
    passOn(signal, info, context);
}

void install()
{
    g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
}

} // namespace

int watch(const void* start, std::size_t length)
{
    std::call_once(g_installed, install);
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t end = first + (length + g_pageSize - 1) / g_pageSize * g_pageSize;
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        Slot& slot = g_slots[i];
        bool expected = false;
        if (!slot.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
            continue;
        slot.faulted.store(false, std::memory_order_relaxed);
        slot.end.store(end, std::memory_order_release);
        slot.start.store(first, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void unwatch(int slot)
{
    if (slot < 0)
        return;
    Slot& watched = g_slots[static_cast<std::size_t>(slot)];
    watched.start.store(0, std::memory_order_release);
    watched.end.store(0, std::memory_order_release);
    watched.taken.store(false, std::memory_order_release);
}

bool faulted(int slot)
{
    return slot >= 0 && g_slots[static_cast<std::size_t>(slot)].faulted.load(std::memory_order_acquire);
}

} // namespace quor::core::MappingGuard
