// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the tooth notes document over its file: opening it, a change by the user, and
// the write that merges into what another running copy stored meanwhile. Input: the
// file as opened, a zero byte, the file as the other copy left it. A file that does not
// open or does not decode is never written over; what is written opens again and keeps
// every note the other copy added.
#include "ScratchFolder.h"

#include "core/JsonStore.h"
#include "planning/PersistenceNotices.h"
#include "teeth/ToothNotesDocument.h"
#include "teeth/ToothNotesFile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace {

std::string readAll(const std::filesystem::path& file)
{
    const auto bytes = quor::core::JsonStore::readFile(file);
    return bytes && *bytes ? **bytes : std::string();
}

bool write(const std::filesystem::path& file, std::string_view bytes)
{
    return quor::core::JsonStore::writeAtomically(file, bytes).has_value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::teeth;
    static const quor::fuzz::ScratchFolder scratch("quor-fuzz-notes");
    // Failed writes are told to the user; here nobody listens and nothing piles up.
    static const bool quiet = [] {
        quor::planning::PersistenceNotices::shared().setSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view opened = input.substr(0, split);
    const std::string_view other = split < input.size() ? input.substr(split + 1) : std::string_view();

    scratch.clear();
    const std::filesystem::path file = scratch.path() / "1.2.3.notes.json";
    if (!write(file, opened))
        return 0;
    auto document = ToothNotesDocument::load(file);
    if (!document) {
        if (readAll(file) != opened)
            __builtin_trap(); // a file that does not open is left as it was
        return 0;
    }
    const std::vector<ToothNote> before = (*document)->notes();
    if (!write(file, other))
        return 0;
    const auto stored = decodeToothNotes(other);

    ToothLabel label;
    label.id = quor::core::Uuid::random();
    label.fdi = 11;
    label.centroidMM = {1, 2, 3};
    (*document)->upsert("заметка", label, std::nullopt);

    const std::string after = readAll(file);
    if (!stored) {
        if (after != other)
            __builtin_trap(); // never over a file that does not decode
    } else if (!(*document)->saveError()) {
        const auto merged = decodeToothNotes(after);
        if (!merged)
            __builtin_trap(); // what is written opens again
        std::set<std::array<std::uint8_t, 16>> ids;
        for (const ToothNote& note : *merged)
            ids.insert(note.id.bytes());
        for (const ToothNote& note : *stored) {
            const bool heldBefore = std::ranges::any_of(before, [&](const ToothNote& n) { return n.id == note.id; });
            if (!heldBefore && !ids.contains(note.id.bytes()))
                __builtin_trap(); // the other copy's new note was lost
        }
    }
    ToothNotesFile::forget(file);
    return 0;
}
