// SPDX-License-Identifier: LicenseRef-Quor
// Every answer at every quit question, and what is given up when.
#include "shell/QuitGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quor::shell {
namespace {

/// A sensor, an upload list and a change record that note what was done to them.
struct World {
    // Set by a test to make the reservation fail from the start, as if the sensor were in use.
    bool sensorBusy = false;
    // True from a successful reservation until releaseSensor clears it. It stays in the World
    // between calls of quit, so a second quit meets the first one's reservation.
    bool reserved = false;
    bool uploading = false;
    std::size_t unfiledImages = 0;
    std::size_t changedFiles = 0;
    // The actions in the order they were called. Reserving and releasing the sensor are not noted
    // here; reserved shows their result.
    std::vector<std::string> done;
    std::vector<QuitQuestion> asked;

    // The callbacks hold a pointer to this World, so the guard that uses them must not outlive it.
    // quit keeps its guard local for that reason.
    QuitServices services()
    {
        QuitServices services;
        // Tests and takes in one step: a second call fails until the sensor is released, even when
        // it was idle at the start.
        services.reserveIdleSensor = [this] {
            if (sensorBusy || reserved)
                return false;
            reserved = true;
            return true;
        };
        services.releaseSensor = [this] { reserved = false; };
        services.hasRunningUploads = [this] { return uploading; };
        services.unfiledImageCount = [this] { return unfiledImages; };
        services.cancelUploads = [this] { done.push_back("cancel uploads"); };
        services.changedFileCount = [this] { return changedFiles; };
        services.quitMessage = [](std::size_t n) { return QString::number(n) + QStringLiteral(" файла"); };
        services.keepChanges = [this] { done.push_back("keep"); };
        services.discardChanges = [this] { done.push_back("discard"); };
        return services;
    }

    bool quit(std::vector<int> answers, QuitCause cause = QuitCause::user)
    {
        // The ask callback plays back the scripted answers, one for each question, and is mutable
        // because it advances its own index. It notes each question before answering, so asked
        // shows the order. When the script runs out it returns -1, the same value as Escape.
        QuitGuard guard(services(), [this, answers, i = std::size_t{0}](QuitQuestion q, const QString& text) mutable {
            asked.push_back(q);
            // This text comes from the quitMessage service: two changed files give "2 файла",
            // which shows that the count was passed on.
            if (q == QuitQuestion::saveChanges) {
                EXPECT_EQ(text, QString::number(changedFiles) + QStringLiteral(" файла"));
            }
            if (q == QuitQuestion::unfiledImages) {
                EXPECT_EQ(text, unfiledImagesMessage(unfiledImages));
            }
            return i < answers.size() ? answers[i++] : -1;
        });
        return guard.mayQuit(cause);
    }
};

using enum QuitQuestion;

TEST(QuitGuardTest, AnswersAtEachQuestionDecideWhatIsGivenUpAndWhen)
{
    // At the first two questions 0 stays and 1 leaves; at the save question 0 keeps, 1 discards
    // and 2 cancels. -1 cancels at each of them. In "leave, then cancel" the answers 1 and 2 go to
    // the uploads and the save question, and done stays empty: leaving the uploads is only noted,
    // and they are cancelled once the last question has been accepted. Unfiled images have no
    // service of their own, so leaving them adds nothing to done.
    const struct Case {
        const char* name;
        bool uploading;
        std::size_t unfiled;
        std::size_t changes;
        std::vector<int> answers;
        bool quits;
        std::vector<QuitQuestion> asked;
        std::vector<std::string> done;
    } cases[] = {
        {"nothing to ask", false, 0, 0, {}, true, {}, {}},
        {"stay at the upload question", true, 0, 0, {0}, false, {uploadsRunning}, {}},
        {"Escape at the upload question", true, 0, 0, {-1}, false, {uploadsRunning}, {}},
        {"leave despite uploads", true, 0, 0, {1}, true, {uploadsRunning}, {"cancel uploads"}},
        {"stay for the unfiled images", false, 2, 0, {0}, false, {unfiledImages}, {}},
        {"Escape at the unfiled images", false, 2, 0, {-1}, false, {unfiledImages}, {}},
        {"leave the unfiled images", false, 2, 0, {1}, true, {unfiledImages}, {}},
        {"save", false, 0, 2, {0}, true, {saveChanges}, {"keep"}},
        {"do not save", false, 0, 2, {1}, true, {saveChanges}, {"discard"}},
        {"cancel at the save question", false, 0, 2, {2}, false, {saveChanges}, {}},
        {"Escape at the save question", false, 0, 2, {-1}, false, {saveChanges}, {}},
        // Uploads keep running when the user cancels at a later question.
        {"leave, then cancel", true, 0, 3, {1, 2}, false, {uploadsRunning, saveChanges}, {}},
        {"leave, then do not save", true, 0, 3, {1, 1}, true, {uploadsRunning, saveChanges}, {"cancel uploads", "discard"}},
        {"stay: the save question is never asked", true, 0, 3, {0}, false, {uploadsRunning}, {}},
        {"leave uploads, then stay for the images", true, 1, 3, {1, 0}, false, {uploadsRunning, unfiledImages}, {}},
        {"leave all, do not save", true, 1, 3, {1, 1, 1}, true, {uploadsRunning, unfiledImages, saveChanges},
         {"cancel uploads", "discard"}},
    };
    for (const Case& c : cases) {
        // A new World for each case, so no reservation or note carries over.
        World world;
        world.uploading = c.uploading;
        world.unfiledImages = c.unfiled;
        world.changedFiles = c.changes;
        EXPECT_EQ(world.quit(c.answers), c.quits) << c.name;
        EXPECT_EQ(world.asked, c.asked) << c.name;
        EXPECT_EQ(world.done, c.done) << c.name;
        // The sensor stays reserved only after an accepted quit.
        EXPECT_EQ(world.reserved, c.quits) << c.name;
    }
}

// A termination signal (a session logout) may come with nobody at the screen: the save
// question, whose files are already written, keeps them unasked instead of holding the
// program open; the questions about work that would be lost for good are still asked.
TEST(QuitGuardTest, ATerminationSignalKeepsTheChangesWithoutTheSaveQuestion)
{
    const struct Case {
        const char* name;
        bool uploading;
        std::size_t unfiled;
        std::vector<int> answers;
        bool quits;
        std::vector<QuitQuestion> asked;
        std::vector<std::string> done;
    } cases[] = {
        {"changes only", false, 0, {}, true, {}, {"keep"}},
        {"leave despite uploads", true, 0, {1}, true, {uploadsRunning}, {"cancel uploads", "keep"}},
        {"stay for the unfiled images", false, 2, {0}, false, {unfiledImages}, {}},
    };
    for (const Case& c : cases) {
        World world;
        world.uploading = c.uploading;
        world.unfiledImages = c.unfiled;
        // Each row has changed files, so a row without saveChanges in asked shows that the
        // question was skipped, not that there was nothing to save. When the user stays for the
        // images, "keep" is missing too: a refused quit settles nothing, even after a signal.
        world.changedFiles = 2;
        EXPECT_EQ(world.quit(c.answers, QuitCause::terminationSignal), c.quits) << c.name;
        EXPECT_EQ(world.asked, c.asked) << c.name;
        EXPECT_EQ(world.done, c.done) << c.name;
        EXPECT_EQ(world.reserved, c.quits) << c.name;
    }
}

TEST(QuitGuardTest, TheUnfiledImagesQuestionNamesTheirNumber)
{
    // The number follows a colon, so the Russian sentence needs no different word form for 1, 3 or
    // 5 images.
    EXPECT_EQ(unfiledImagesMessage(3),
              QStringLiteral("Не сохранено снимков: 3. Если выйти, они пропадут. Добавьте их в "
                             "карточку пациента в режиме «Рентген»."));
}

TEST(QuitGuardTest, ABusySensorRefusesAtOnceWithoutTheOtherQuestions)
{
    World world;
    world.sensorBusy = true;
    world.uploading = true;
    world.changedFiles = 1;
    EXPECT_FALSE(world.quit({0}));
    // Uploads and changed files are pending too, yet only the sensor question is put: the
    // reservation comes before everything else, and the quit ends there.
    EXPECT_EQ(world.asked, std::vector{sensorBusy});
    EXPECT_TRUE(world.done.empty());

    // A quit asked while an accepted one still holds the reservation is refused too.
    World accepted;
    // Nothing is pending, so the first quit passes without a question and keeps the sensor. The
    // second finds it reserved and gets the same answer as for a busy one.
    EXPECT_TRUE(accepted.quit({}));
    EXPECT_FALSE(accepted.quit({}));
    EXPECT_EQ(accepted.asked, std::vector{sensorBusy});
    // The refused second quit must not release the sensor, because the reservation belongs to the
    // first, accepted one.
    EXPECT_TRUE(accepted.reserved);
}

TEST(QuitGuardTest, WithNothingRegisteredTheProgramQuitsWithoutAQuestion)
{
    int asked = 0;
    // No service is set, and the guard has to take each missing one as nothing to ask about. A
    // question asked by mistake would be answered with -1 and refuse the quit, so it would show in
    // both checks.
    QuitGuard guard(QuitServices{}, [&asked](QuitQuestion, const QString&) {
        ++asked;
        return -1;
    });
    EXPECT_TRUE(guard.mayQuit());
    EXPECT_EQ(asked, 0);
}

} // namespace
} // namespace quor::shell
