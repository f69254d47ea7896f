// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothNotesWriter.h"

#include "planning/PersistenceNotices.h"
#include "support/TempDir.h"
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quor::teeth {
namespace {

namespace fs = std::filesystem;

/// A disk whose writes the test holds at the gate and records in order.
class GatedDisk {
public:
    bool write(const fs::path& file, const std::string& bytes)
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        writes.emplace_back(file, bytes);
        return works;
    }
    void waitUntilWriting()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    std::vector<std::pair<fs::path, std::string>> writes; ///< read after flush only
    std::atomic<bool> works = true;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

TEST(ToothNotesWriter, ABurstWhileAWriteRunsIsWrittenOnceWithTheLastBytesAndEveryCallerHearsBack)
{
    GatedDisk disk;
    std::mutex answersMutex;
    std::vector<bool> answers;
    const auto done = [&](bool written) {
        const std::lock_guard lock(answersMutex);
        answers.push_back(written);
    };
    ToothNotesWriter writer([&](const fs::path& f, const std::string& b) { return disk.write(f, b); });
    writer.submit("a.json", "1", done);
    disk.waitUntilWriting();
    for (const char* text : {"12", "123", "1234"})
        writer.submit("a.json", text, done);
    writer.submit("b.json", "b", done);
    disk.open();
    writer.flush();

    ASSERT_EQ(disk.writes.size(), 3u);
    EXPECT_EQ(disk.writes[0], std::make_pair(fs::path("a.json"), std::string("1")));
    EXPECT_EQ(disk.writes[1], std::make_pair(fs::path("a.json"), std::string("1234")));
    EXPECT_EQ(disk.writes[2], std::make_pair(fs::path("b.json"), std::string("b")));
    // flush returns once the files are written; the answers follow from the writing thread.
    for (int i = 0; i < 1000; ++i) {
        {
            const std::lock_guard lock(answersMutex);
            if (answers.size() == 5u)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::lock_guard lock(answersMutex);
    EXPECT_EQ(answers, std::vector<bool>(5, true));
}

TEST(ToothNotesWriter, PendingBytesAreWrittenBeforeTheWriterGoesAndDiscardDropsThem)
{
    quor::test::TempDir dir;
    {
        GatedDisk disk;
        auto writer = std::make_unique<ToothNotesWriter>(
            [&](const fs::path& f, const std::string& b) { return disk.write(f, b); });
        writer->submit(dir / "kept.json", "first", {});
        disk.waitUntilWriting();
        writer->submit(dir / "kept.json", "last", {});
        writer->submit(dir / "dropped.json", "never", {});
        writer->discard(dir / "dropped.json");
        disk.open();
        writer.reset(); // teardown writes what is pending
        ASSERT_EQ(disk.writes.size(), 2u);
        EXPECT_EQ(disk.writes[1].second, "last");
    }
    // The default write replaces the file atomically.
    ToothNotesWriter real;
    real.submit(dir / "note.json", "[]", {});
    real.flush();
    EXPECT_EQ(quor::test::TempDir::read(dir / "note.json"), "[]");
}

TEST(ToothNotesWriter, TheDocumentKeepsItsSaveStateUntilTheBackgroundAnswerAndSaysAFailureOnce)
{
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    FindingsStore store(dir / "findings", notices);
    auto document = ToothNotesDocument::shared("1.2", store);
    ASSERT_TRUE(document);
    std::vector<std::string> posted;
    planning::PersistenceNotices::shared().setSink([&](const std::string& message) { posted.push_back(message); });
    std::vector<ToothNotesDocument::Written> waiting;
    std::vector<std::string> sent;
    (*document)->setWriter([&](const fs::path&, std::string bytes, ToothNotesDocument::Written written) {
        sent.push_back(std::move(bytes));
        waiting.push_back(std::move(written));
    });
    ToothLabel tooth;
    tooth.id = core::Uuid::random();
    tooth.fdi = 21;
    (*document)->upsert("скол", tooth, std::nullopt);
    (*document)->upsert("скол эмали", tooth, std::nullopt);
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_FALSE((*document)->saveError());
    waiting[0](false);
    waiting[1](false);
    EXPECT_TRUE((*document)->saveError());
    EXPECT_EQ(posted, std::vector<std::string>{ToothNotesDocument::saveFailedMessage});
    (*document)->save(); // "Повторить"
    EXPECT_TRUE((*document)->saveError()); // still, until the disk answers
    waiting[2](true);
    EXPECT_FALSE((*document)->saveError());
    EXPECT_NE(sent.back().find("скол эмали"), std::string::npos);
    // An answer for a document that is gone reaches nobody.
    auto late = waiting.back();
    document->reset();
    late(false);
    planning::PersistenceNotices::shared().setSink(nullptr);
    EXPECT_EQ(posted.size(), 1u);
}

} // namespace
} // namespace quor::teeth
