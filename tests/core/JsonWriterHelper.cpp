// SPDX-License-Identifier: LicenseRef-Quor
// Rewrites one JSON file with two alternating contents, forever, until killed.
// Usage: quor_json_writer_helper <file>. Prints "ready" after the first save.
#include "core/JsonStore.h"

#include <cstdio>

namespace {

nlohmann::json content(int generation)
{
    nlohmann::json value;
    value["version"] = 1;
    value["generation"] = generation % 2;
    // Large enough that a kill often lands in the middle of a write.
    value["payload"] = std::string(512 * 1024, generation % 2 == 0 ? 'a' : 'b');
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    for (int generation = 0;; ++generation) {
        if (!quor::core::JsonStore::save(argv[1], content(generation)))
            return 1;
        if (generation == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
