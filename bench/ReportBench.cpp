// SPDX-License-Identifier: LicenseRef-Quor
// A 30-page study report (three 760 px slices and a panorama, 20 implants, 27 tooth pages)
// rendered to PDF at scale 2, as Save and Print do; reported against its 1 s limit.
#include "report/ReportData.h"
#include "report/ReportPDF.h"
#include "report/ReportPages.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using quor::report::ReportData;

// Builds a synthetic report in memory and times turning it into a PDF, from page layout to
// finished bytes. The pictures come from a seeded xorshift generator, so their pixels are the same
// on every run. The data is made once, before the timed loop, and the benchmark sums its own
// wall-clock time for the limit counter.
QImage noisy(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    std::uint32_t state = 2463534242U + static_cast<std::uint32_t>(seed);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // A diagonal ramp, one step per 8 pixels, plus noise of 0 to 31. In the 1400 x 600
            // panorama the sum can pass 255 and the cast wraps it: 249 + 31 = 280 becomes 24.
            line[x] = static_cast<uchar>(static_cast<std::uint32_t>((x + y) / 8) + (state & 31U));
        }
    }
    return image;
}

// The 702 tooth rows cycle through the numbers 11 to 48, so numbers repeat while each row gets its
// own random id.
ReportData thirtyPages()
{
    ReportData data;
    const char* planes[] = {"Axial", "Sagittal", "Coronal"};
    for (int i = 0; i < 3; ++i)
        data.snapshots.push_back({quor::core::Uuid::random(), QString::fromLatin1(planes[i]), noisy(760, 760, i),
                                  QColor(140, 191, 255)});
    data.snapshots.push_back({quor::core::Uuid::random(), ReportData::panoramaLabel(), noisy(1400, 600, 7),
                              QColor(79, 156, 255)});
    for (int i = 1; i <= 20; ++i) {
        ReportData::ImplantRow row;
        row.index = i;
        row.position = QStringLiteral("36 (между 35 и 37)");
        row.size = QStringLiteral("Ø4.0 × 10 мм");
        row.safety = QStringLiteral("2.9 мм до НЧК · порог 2.0 мм");
        row.safetyLevel = 0;
        row.siteLines = {QStringLiteral("До дна пазухи: 4.2 мм"), QStringLiteral("Самая тонкая стенка кости: 0.8 мм")};
        data.implants.push_back(row);
    }
    // 27 tooth pages of 26 rows each.
    for (int i = 0; i < 27 * 26; ++i)
        data.teeth.push_back({quor::core::Uuid::random(), 11 + i % 38, QStringLiteral("модель")});
    return data;
}

void BM_ReportPDF30Pages(benchmark::State& state)
{
    const ReportData data = thirtyPages();
    std::size_t pages = 0;
    // Summed over the rounds and divided by their number at the end: 4.0 s over 5 rounds gives a
    // ratio of 0.8.
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto list = quor::report::reportPages(data);
        const auto bytes = quor::report::ReportPDF::render(list, 2.0);
        benchmark::DoNotOptimize(bytes);
        // The clock is read before the page list and the bytes are freed, so the counter leaves
        // that cost out.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pages = list.size();
    }
    state.counters["pages"] = static_cast<double>(pages);
    // Under 1 s is the requirement: below 1.0 meets it.
    state.counters["ratio_to_1s_limit"] = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReportPDF30Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Created first because painting text needs it; it also takes Qt's own options out of argv
    // before the benchmark library reads the rest.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
