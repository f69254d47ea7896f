// SPDX-License-Identifier: LicenseRef-Quor
// The sidebar's CT list over 5,000 studies: the groups by date and by name, and
// what one keystroke of the search costs (new groups and the rebuilt list rows),
// beside the library search alone that each keystroke runs first and the
// search index built once per change of the library; and one painted frame of
// scrolling the sidebar.
#include "home/LibraryGroups.h"
#include "home/SidebarListModel.h"
#include "home/SidebarView.h"
#include "library/LibraryStore.h"
#include "library/LibrarySearch.h"
#include "support/SyntheticLibrary.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

namespace {

const std::vector<quor::dicom::DicomPatientPtr>& library()
{
    static const std::vector<quor::dicom::DicomPatientPtr> patients = quor::test::syntheticLibrary(5000);
    return patients;
}

void groupsByDate(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quor::home::libraryGroups(library(), "", quor::home::LibrarySort::date));
}
BENCHMARK(groupsByDate)->Unit(benchmark::kMillisecond);

void groupsByName(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quor::home::libraryGroups(library(), "", quor::home::LibrarySort::name));
}
BENCHMARK(groupsByName)->Unit(benchmark::kMillisecond);

/// What the sidebar pays once per change of the library, not per keystroke.
void buildSearchIndex(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quor::library::LibrarySearchIndex{library()});
}
BENCHMARK(buildSearchIndex)->Unit(benchmark::kMillisecond);

/// A rebuild after the library changed, with the texts of the last build kept.
void rebuildSearchIndex(benchmark::State& state)
{
    quor::library::LibrarySearchIndex::FoldCache folds;
    quor::library::LibrarySearchIndex first{library(), &folds};
    for (auto _ : state)
        benchmark::DoNotOptimize(quor::library::LibrarySearchIndex{library(), &folds});
}
BENCHMARK(rebuildSearchIndex)->Unit(benchmark::kMillisecond);

void filterOnly(benchmark::State& state)
{
    const quor::library::LibrarySearchIndex index{library()};
    for (auto _ : state)
        benchmark::DoNotOptimize(index.filter("иван"));
}
BENCHMARK(filterOnly)->Unit(benchmark::kMillisecond);

void searchGroups(benchmark::State& state)
{
    const quor::library::LibrarySearchIndex index{library()};
    for (auto _ : state)
        benchmark::DoNotOptimize(quor::home::libraryGroups(index, "иван", quor::home::LibrarySort::date));
}
BENCHMARK(searchGroups)->Unit(benchmark::kMillisecond);

/// Typing "иванова" one letter at a time: each iteration is one keystroke.
void keystroke(benchmark::State& state)
{
    quor::home::SidebarListModel model;
    model.setPatients(library());
    const QString typed = QStringLiteral("иванова");
    qsizetype length = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        model.setSearch(typed.left(length));
        benchmark::DoNotOptimize(model.rows().size());
    }
}
BENCHMARK(keystroke)->Unit(benchmark::kMillisecond);

/// Scrolling the whole sidebar (tiles, names, captions, the pinned header) a
/// quarter of its height and painting the list again: one frame of a scroll.
void scrollFrame(benchmark::State& state)
{
    quor::library::LibraryStore::Services services;
    services.loadLibrary = [] { return library(); };
    quor::library::LibraryStore store(std::move(services));
    quor::home::SidebarView view(store);
    view.resize(330, 760);
    view.show();
    QCoreApplication::processEvents();
    QWidget& viewport = *view.listView().viewport();
    QScrollBar& bar = *view.listView().verticalScrollBar();
    const int step = viewport.height() / 4;
    // Rendering into an image paints every visible row, exposed window or not.
    QImage frame(viewport.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bar.setValue(bar.value() + step >= bar.maximum() ? 0 : bar.value() + step);
        viewport.render(&frame);
    }
    state.counters["rows"] = static_cast<double>(view.model().rows().size());
}
BENCHMARK(scrollFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Painting needs a display; off screen is enough to measure it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
