// SPDX-License-Identifier: LicenseRef-Quor
#include "library/StudyImport.h"

#include "LibraryStoreTestSupport.h"
#include "library/ImportError.h"
#include "support/TempDir.h"

#include <QtCore/QObject>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <new>
#include <stdexcept>

namespace quor::library {
namespace {

using namespace test;
namespace fs = std::filesystem;

/// A scan that waits until its folder is released; one gate per folder.
class ScanGates {
public:
    // Opens the gate for good. It may come before or after waitFor(), as whichever runs first
    // creates the map entry. A second release of the same folder would throw, because a promise
    // can be set only once.
    void release(const fs::path& folder) { gate(folder).set_value(); }
    // Returns the future instead of waiting here, so that the mutex is free while the caller
    // blocks and release() can get in.
    std::shared_future<void> waitFor(const fs::path& folder)
    {
        const std::lock_guard lock(m_mutex);
        // get_future() throws when called twice on one promise, so each folder's gate serves a
        // single scan.
        return m_gates[folder].get_future().share();
    }

private:
    // The reference stays usable after the lock is dropped, because a std::map does not move its
    // elements when others are inserted.
    std::promise<void>& gate(const fs::path& folder)
    {
        const std::lock_guard lock(m_mutex);
        return m_gates[folder];
    }
    std::mutex m_mutex;
    std::map<fs::path, std::promise<void>> m_gates;
};

// The engines capture the fixture and run on worker threads, so a test must not return while a
// scan is still using these members. The tests therefore wait for the outcome or, when the import
// was dropped, for `scansEnded`.
class StudyImportTest : public ::testing::Test {
protected:
    /// Resolves on the worker that scans next, as the pipeline does: one status text, then
    /// the folder ("bad.zip" fails, "gone.zip" gives a folder that is not there).
    StudyImport::Engines engines()
    {
        StudyImport::Engines e;
        e.resolveSourceNow = [this](const fs::path& url,
                                    const StudyImport::StatusText& status) -> std::expected<fs::path, std::string> {
            {
                const std::lock_guard lock(threadsMutex);
                resolveThreads.push_back(QThread::currentThread());
            }
            status("Распаковываю архив…");
            // The file name alone picks the result, so no archive has to exist on disk.
            if (url.filename() == "bad.zip")
                return std::unexpected(std::string("Архив повреждён."));
            if (url.filename() == "gone.zip")
                return dir / "missing";
            if (url.filename() == "huge.zip")
                throw std::bad_alloc(); // unpacking ran out of memory
            // Any other name resolves to the temporary folder itself, which is why tests that open
            // "scan.zip" enter their scan result under `dir.path()`.
            return dir.path();
        };
        e.scanFolder = [this](const fs::path& folder, const StudyImport::StatusText& status,
                              const StudyImport::Progress& progress) {
            {
                const std::lock_guard lock(threadsMutex);
                scanThreads.push_back(QThread::currentThread());
            }
            status("Читаю файлы…");
            progress(1, 2);
            // The wait sits between the two counts, so a gated scan has sent its status and "1/2"
            // but not "2/2". The flag is a plain bool read on the worker, so tests change it only
            // when no running scan has yet to reach this check.
            if (gated)
                gates.waitFor(folder).wait();
            progress(2, 2);
            // Thrown before the counter below, so a scan that fails this way is not included in
            // `scansEnded`.
            if (folder.filename() == "throws")
                throw std::runtime_error("decoder");
            // Counted before the result is returned: the number tells that a scan got past its
            // gate, not that its outcome was delivered.
            ++scansEnded;
            // Looked up with contains() and at(), since operator[] would insert into a map that
            // parallel scans read without a lock. A folder with no entry gives an empty result,
            // the same as finding nothing.
            return scans.contains(folder) ? scans.at(folder) : StudyImport::ScanOutcome{};
        };
        return e;
    }

    /// Events that log what arrives, in order, and note any report off the main thread.
    StudyImport::Events logging(std::vector<std::string>& log, std::optional<StudyImport::Outcome>& outcome)
    {
        // Copied into each of the four callbacks, so it stays valid after this method returns. The
        // log and outcome are captured by reference and must outlive the import.
        auto onMain = [this] {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++offMainThread;
        };
        StudyImport::Events events;
        events.status = [&log, onMain](const std::string& text) {
            onMain();
            log.push_back(text);
        };
        events.progress = [&log, onMain](std::int64_t parsed, std::int64_t total) {
            onMain();
            log.push_back(std::to_string(parsed) + "/" + std::to_string(total));
        };
        events.scanning = [&log, onMain](const fs::path& folder) {
            onMain();
            // Only the last part of the path is logged, so "first" stands for the folder `dir /
            // "first"`.
            log.push_back("scanning " + folder.filename().string());
        };
        events.finished = [&log, &outcome, onMain](StudyImport::Outcome result) {
            onMain();
            log.push_back("finished");
            // Set after "finished" is logged and in the same call, so a test that sees an outcome
            // can compare the whole log at once.
            outcome = std::move(result);
        };
        return events;
    }

    // Wraps the series in one patient with one study named after it: "p1" gives the study "st-p1".
    StudyImport::ScanOutcome found(const std::string& patientID, std::vector<dicom::DicomSeriesPtr> series)
    {
        StudyImport::ScanOutcome scan;
        scan.patients = {makePatient(patientID, "", {makeStudy("st-" + patientID, std::move(series))})};
        return scan;
    }

    quor::test::TempDir dir;
    QObject owner;
    // What the scan of each folder returns. Filled before an import starts, as the workers read it
    // without a lock.
    std::map<fs::path, StudyImport::ScanOutcome> scans;
    std::mutex threadsMutex;
    std::vector<QThread*> scanThreads;    ///< under `threadsMutex`
    std::vector<QThread*> resolveThreads; ///< under `threadsMutex`
    // Atomic because workers raise it while the main thread polls it.
    std::atomic<int> scansEnded{0};
    bool gated = false;
    ScanGates gates;
    int offMainThread = 0;
};

TEST_F(StudyImportTest, ReportsEachStepInOrderOnTheMainThreadAndScansOffIt)
{
    auto scout = makeSeries("scout", 1, 3);
    auto main = makeSeries("main", 2, 400);
    scans[dir.path()] = found("p", {scout, main});
    auto e = engines();
    // Takes the last series of the list, which is `main` only because found() was given the scout
    // first. The check of `preferred` below rests on that order.
    e.preferredVolumeSeries = [](const std::vector<dicom::DicomSeriesPtr>& all) { return all.back(); };
    StudyImport import(std::move(e), &owner);

    std::vector<std::string> log;
    std::optional<StudyImport::Outcome> outcome;
    import.open(dir / "scan.zip", logging(log, outcome));
    EXPECT_TRUE(log.empty()); // nothing is reported before the caller returns to the event loop
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));

    // The resolver's status comes first, then the folder it gave, then the scan's own status and
    // counts.
    EXPECT_EQ(log, (std::vector<std::string>{"Распаковываю архив…", "scanning " + dir.path().filename().string(),
                                             "Читаю файлы…", "1/2", "2/2", "finished"}));
    EXPECT_EQ(offMainThread, 0);
    // Read without the lock: the outcome has arrived, so the only scan is long past its push.
    ASSERT_EQ(scanThreads.size(), 1u);
    EXPECT_NE(scanThreads[0], QCoreApplication::instance()->thread());
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->folder, dir.path());
    EXPECT_EQ((*outcome)->patients, scans[dir.path()].patients);
    EXPECT_EQ((*outcome)->preferred, main);
    EXPECT_EQ((*outcome)->warning, std::nullopt); // the 3-slice scout beside 400 slices does not warn
}

TEST_F(StudyImportTest, FailuresCarryTheSentenceTheUserReads)
{
    const std::string reason = "Снимок не открылся: не прочитано файлов DICOM — 4. Файл обрезан.";
    scans[dir / "empty"] = {};
    scans[dir / "broken"] = StudyImport::ScanOutcome{{}, reason, std::nullopt};
    // These three folders must really exist. One that is not there, like "missing" in the table,
    // ends with the `noReadAccess` sentence and would hide the failure under test.
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "broken");
    fs::create_directories(dir / "throws");
    struct Case {
        const char* name;
        bool withPipeline;
        bool open; ///< through the pipeline, else a scan of the folder
        fs::path path;
        std::string message;
        // Expected to be set only when the loader itself gave a reason. The other rows have a
        // message for the user but no scan reason.
        std::optional<std::string> scanReason;
    } cases[] = {
        {"no pipeline", false, true, dir / "scan.zip",
         ImportError{ImportError::Kind::unsupported, {}, dir / "scan.zip"}.message(), std::nullopt},
        {"unreadable archive", true, true, dir / "bad.zip", "Архив повреждён.", std::nullopt},
        {"missing folder", true, false, dir / "missing",
         ImportError{ImportError::Kind::noReadAccess, {}, dir / "missing"}.message(), std::nullopt},
        {"nothing found", true, false, dir / "empty",
         "В выбранной папке не найдено файлов КТ. Попробуйте открыть другую папку или обратитесь в клинику, где "
         "делали снимок.",
         std::nullopt},
        {"the loader's reason", true, false, dir / "broken", reason, reason},
        // Work that throws ends the import with a sentence, not the program.
        {"unpacking out of memory", true, true, dir / "huge.zip",
         "Не хватило памяти этого компьютера, операция не выполнена.", std::nullopt},
        {"a scan that throws", true, false, dir / "throws", "Операция прервалась из-за внутренней ошибки.",
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto e = engines();
        // Assigning nullptr empties the function, so open() finds no resolver and must answer with
        // the `unsupported` sentence.
        if (!c.withPipeline)
            e.resolveSourceNow = nullptr;
        StudyImport import(std::move(e), &owner);
        std::vector<std::string> log;
        std::optional<StudyImport::Outcome> outcome;
        if (c.open)
            import.open(c.path, logging(log, outcome));
        else
            import.scan(c.path, logging(log, outcome));
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); })) << c.name;
        ASSERT_FALSE(outcome->has_value()) << c.name;
        EXPECT_EQ(outcome->error().message, c.message) << c.name;
        EXPECT_EQ(outcome->error().scanReason, c.scanReason) << c.name;
        // An import that fails, even by an exception on the worker, still has to report its end,
        // and exactly once.
        EXPECT_EQ(std::ranges::count(log, "finished"), 1) << c.name;
    }
}

TEST_F(StudyImportTest, ImportsRunSideBySideEachWithItsOwnReports)
{
    fs::create_directories(dir / "first");
    fs::create_directories(dir / "second");
    auto one = makeSeries("one", 1, 300);
    auto two = makeSeries("two", 1, 5);
    scans[dir / "first"] = found("p1", {one});
    scans[dir / "second"] = found("p2", {two});
    // Set before the import starts, so that both scans stop at their own gates and the test
    // decides which ends first.
    gated = true;
    StudyImport import(engines(), &owner);

    std::vector<std::string> firstLog, secondLog;
    std::optional<StudyImport::Outcome> first, second;
    import.scan(dir / "first", logging(firstLog, first));
    import.scan(dir / "second", logging(secondLog, second));

    // The later one finishes first; the earlier one is not replaced by it.
    gates.release(dir / "second");
    // Works only if the two scans run on different threads: with a single worker the first, still
    // blocked at its gate, would keep the second from finishing and this wait would fail.
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_FALSE(first.has_value());
    gates.release(dir / "first");
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));

    ASSERT_TRUE(first->has_value() && second->has_value());
    EXPECT_EQ((*first)->preferred, one);
    EXPECT_EQ((*first)->warning, std::nullopt);
    EXPECT_EQ((*second)->preferred, two);
    // The warning belongs to the import that caused it: 5 slices warn here, while the 300 of the
    // other import do not.
    EXPECT_EQ((*second)->warning, "Серия содержит мало срезов (5). Возможно, архив неполный.");
    EXPECT_EQ(firstLog, (std::vector<std::string>{"scanning first", "Читаю файлы…", "1/2", "2/2", "finished"}));
    EXPECT_EQ(secondLog, (std::vector<std::string>{"scanning second", "Читаю файлы…", "1/2", "2/2", "finished"}));
    EXPECT_EQ(offMainThread, 0);
}

TEST_F(StudyImportTest, AnAbandonedImportReportsNothingMore)
{
    gated = true;
    scans[dir.path()] = found("p", {makeSeries("s", 1, 300)});
    std::vector<std::string> log;
    std::optional<StudyImport::Outcome> outcome;
    {
        // Lives only in this block, so it is destroyed while its scan is still held at the gate.
        // The log and outcome are declared outside because they are checked after it is gone.
        StudyImport import(engines(), &owner);
        import.scan(dir.path(), logging(log, outcome));
        ASSERT_TRUE(waitUntil([&] { return log.size() >= 3; })); // scanning, its status and the first count
    }
    gates.release(dir.path());
    ASSERT_TRUE(waitUntil([&] { return scansEnded == 1; }));
    waitUntilFor(100, [] { return false; }); // let anything posted late arrive
    // Still the three entries from before the import was destroyed. The "2/2" and "finished" of
    // the released scan must not be added.
    EXPECT_EQ(log.size(), 3u);
    EXPECT_FALSE(outcome.has_value());

    // Gone while the pipeline still resolves: its answer is ignored.
    std::promise<void> resolving;
    // Together the two promises pin the moment: the first tells the test that the worker is inside
    // the resolver, the second keeps it there until the import is gone.
    std::promise<void> resolveMayEnd;
    gated = false; // the folder's gate is spent
    auto e = engines();
    // The original resolver is copied into the capture before the assignment replaces it, so the
    // wrapper calls that one and not itself. It serves a single open, as each promise can be used
    // once.
    e.resolveSourceNow = [&, resolve = e.resolveSourceNow](const fs::path& url, const StudyImport::StatusText& status) {
        resolving.set_value();
        resolveMayEnd.get_future().wait();
        return resolve(url, status);
    };
    log.clear();
    {
        StudyImport import(std::move(e), &owner);
        import.open(dir / "scan.zip", logging(log, outcome));
        // A plain wait that runs no events. Without it the import could be destroyed before the
        // worker had entered the resolver, and the case would not be tested.
        resolving.get_future().wait();
    }
    resolveMayEnd.set_value();
    // The counter runs on from the first half of the test, so the second scan makes it 2.
    ASSERT_TRUE(waitUntil([&] { return scansEnded == 2; })); // the worker goes on, unheard
    waitUntilFor(100, [] { return false; });
    // The resolver sends its status text only after the import is gone, so not even that first
    // line may arrive.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(outcome.has_value());
}

TEST_F(StudyImportTest, ASourceResolvedOnTheWorkerIsScannedThereWithoutATurnThroughTheMainThread)
{
    scans[dir.path()] = found("p", {makeSeries("s", 1, 300)});
    auto e = engines();
    // The engines are copied here and not moved, because `e` is used again for the abandoned
    // import at the end.
    StudyImport import(e, &owner);
    std::vector<std::string> log;
    std::optional<StudyImport::Outcome> outcome;
    import.open(dir / "scan.zip", logging(log, outcome));
    // The main thread runs no event: the scan starts all the same.
    const auto scanStarted = [&] {
        const std::lock_guard lock(threadsMutex);
        return !scanThreads.empty();
    };
    // Sleeps instead of calling waitUntil(), which would let events through and hide a scan that
    // needs the main thread to start. It gives up after 5000 sleeps of a millisecond.
    for (int waited = 0; waited < 5000 && !scanStarted(); ++waited)
        QThread::msleep(1);
    ASSERT_TRUE(scanStarted());
    // The scan has begun, yet its reports wait until the main thread runs events again.
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"Распаковываю архив…", "scanning " + dir.path().filename().string(),
                                             "Читаю файлы…", "1/2", "2/2", "finished"}));
    EXPECT_EQ(offMainThread, 0);
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->folder, dir.path());
    {
        const std::lock_guard lock(threadsMutex);
        ASSERT_EQ(resolveThreads.size(), 1u);
        // One scan and one resolve took place, and the equal thread shows that the scan followed
        // on the same worker.
        EXPECT_EQ(resolveThreads[0], scanThreads[0]);
        EXPECT_NE(resolveThreads[0], QCoreApplication::instance()->thread());
    }

    // A source that resolves to nothing, or to a folder that cannot be listed, is not scanned.
    const struct {
        const char* name;
        std::string message;
    } failures[] = {{"bad.zip", "Архив повреждён."},
                    {"gone.zip", ImportError{ImportError::Kind::noReadAccess, {}, dir / "missing"}.message()}};
    for (const auto& failure : failures) {
        log.clear();
        outcome.reset();
        import.open(dir / failure.name, logging(log, outcome));
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); })) << failure.name;
        ASSERT_FALSE(outcome->has_value()) << failure.name;
        EXPECT_EQ(outcome->error().message, failure.message) << failure.name;
        // No "scanning" entry: the import ends straight after the resolver's status.
        EXPECT_EQ(log, (std::vector<std::string>{"Распаковываю архив…", "finished"})) << failure.name;
    }
    // Only the first import was counted, so neither failing source reached the scan.
    EXPECT_EQ(scansEnded, 1);

    // Gone before the worker reports: nothing arrives.
    gated = true;
    log.clear();
    outcome.reset();
    {
        StudyImport abandoned(e, &owner);
        // The import is destroyed right after this call, before the main thread has run any event,
        // so even reports already queued have to be dropped.
        abandoned.open(dir / "scan.zip", logging(log, outcome));
    }
    // This gate is still unused, because the earlier scan of the same folder ran with `gated` off.
    gates.release(dir.path());
    ASSERT_TRUE(waitUntil([&] { return scansEnded == 2; }));
    waitUntilFor(100, [] { return false; });
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(outcome.has_value());
}

} // namespace
} // namespace quor::library
