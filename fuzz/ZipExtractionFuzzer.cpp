// SPDX-License-Identifier: LicenseRef-Quor
// Extracts arbitrary bytes as a ZIP archive into a scratch folder and aborts on
// anything written outside it or any link left behind.
#include "ExtractionScratch.h"
#include "archive/ZipExtractor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static quor::fuzz::ExtractionScratch scratch;
    scratch.prepare({data, size});
    (void)quor::archive::ZipExtractor::extract(scratch.archive(), scratch.destination());
    scratch.check();
    return 0;
}
