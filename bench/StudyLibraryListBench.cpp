// SPDX-License-Identifier: LicenseRef-Quor
// Listing a study library of 2,000 patients (one study each, every tenth patient with a
// copy in progress, every fifth with a copy a killed run left) as the start screen does,
// beside the floor any listing pays: one walk of the same folders that reads every card.
// The killed copies are cleared by the first listing; the runs measure the listing of a
// library that holds only live copies, as it stands on every later start.
#include "library/StudyLibrary.h"
#include "platform/FileLock.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quor::library::StudyLibrary;
using quor::library::StudyManifest;

constexpr int kListPatients = 2000;

void writeListFile(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

/// The library, made once for the whole run; the live copies' locks are held by it.
struct ListLibrary {
    quor::test::TempDir dir;
    fs::path root = dir / "quorviewer";
    std::vector<quor::platform::FileLock> held;

    ListLibrary()
    {
        for (int i = 0; i < kListPatients; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "PATIENT %04d", i);
            const fs::path patient = root / name;
            StudyManifest card;
            card.patientName = name;
            card.studyUID = "1.2.840." + std::to_string(i);
            card.studyDate = "20240315";
            card.series.push_back({"1.2.840." + std::to_string(i) + ".1", "КЛКТ", "CT", 1, 400});
            writeListFile(patient / ("20240315_" + std::to_string(i)) / StudyManifest::fileName, card.encode());
            writeListFile(patient / ("20240315_" + std::to_string(i)) / "00000_IM1", "DICM");
            const std::string partial = StudyLibrary::partialFolderPrefix;
            if (i % 10 == 0) {
                writeListFile(patient / (partial + "live") / ".quor-copy.lock", "");
                if (auto lock = quor::platform::FileLock::acquire(patient / (partial + "live") / ".quor-copy.lock"))
                    held.push_back(std::move(*lock));
            }
            if (i % 5 == 0)
                writeListFile(patient / (partial + "killed") / ".quor-copy.lock", "");
        }
    }

    static ListLibrary& shared()
    {
        static ListLibrary library;
        return library;
    }
};

void listStudies(benchmark::State& state)
{
    const StudyLibrary library(ListLibrary::shared().root);
    (void)library.loadStudies(); // clears the killed copies
    for (auto _ : state) {
        const auto patients = library.loadStudies();
        benchmark::DoNotOptimize(patients.data());
        if (patients.size() != static_cast<std::size_t>(kListPatients))
            state.SkipWithError("the library lists the wrong number of patients");
    }
}
BENCHMARK(listStudies)->Unit(benchmark::kMillisecond);

/// The floor: each patient folder and study folder listed once and each card read, no more.
void walkAndReadCards(benchmark::State& state)
{
    const fs::path root = ListLibrary::shared().root;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& patient : fs::directory_iterator(root))
            for (const auto& study : fs::directory_iterator(patient.path())) {
                std::ifstream card(study.path() / StudyManifest::fileName, std::ios::binary);
                if (card)
                    bytes += std::string(std::istreambuf_iterator<char>(card), {}).size();
            }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(walkAndReadCards)->Unit(benchmark::kMillisecond);

} // namespace
