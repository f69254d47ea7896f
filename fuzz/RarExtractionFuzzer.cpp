// SPDX-License-Identifier: LicenseRef-Quor
// Extracts arbitrary bytes as a RAR archive into a scratch folder and aborts on
// anything written outside it or any link that reaches outside.
#include "ExtractionScratch.h"
#include "archive/RarExtractor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static quor::fuzz::ExtractionScratch scratch;
    scratch.prepare({data, size});
    (void)quor::archive::RarExtractor::extract(scratch.archive(), scratch.destination());
    scratch.check();
    return 0;
}
