// SPDX-License-Identifier: LicenseRef-Quor
// Quitting after markup was changed in an open study: the save question and each answer.
#include "ShellOpenHarness.h"

#include "DicomSeriesFixture.h"
#include "ceph/CephPointsStore.h"
#include "cephview/CephView.h"
#include "cephview/CephViewScreen.h"
#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "planning/SessionSnapshot.h"
#include "shell/DetailArea.h"
#include "shell/QuitGuard.h"
#include "support/FullDisk.h"
#include "support/TempDir.h"
#include "workspace/screen/DentalView.h"
#include "workspace/model/DentalViewModel.h"

#include <QtGui/QUndoStack>
#include <gtest/gtest.h>

#include <memory>

namespace quor::app::test {
namespace {

namespace fs = std::filesystem;

// Opens the series in a shown window, waits for its volume and starts the study's markup
// afresh, as both tests need.
class QuitWithChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto& series = bench::DicomSeriesFixture::instance();
        m_shell = std::make_unique<ShellOpenHarness>(m_scratch.path(), /*holdCopies=*/false);
        ASSERT_TRUE(m_shell->showWindow());
        ASSERT_TRUE(m_shell->openUntilSlicePainted(series.files().front().parent_path(), 300000));
        m_view = m_shell->window().findChild<workspace::DentalView*>();
        ASSERT_NE(m_view, nullptr);
        ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return m_view->vm().volume() != nullptr; }, 300000));
        m_seriesID = m_shell->store().selectedSeries()->id();
        (void)planning::MeasurementsStore::shared().deleteSeries(m_seriesID);
    }

    void TearDown() override
    {
        if (!m_seriesID.empty())
            (void)planning::MeasurementsStore::shared().deleteSeries(m_seriesID);
    }

    // The questions about markup only: an accepted quit keeps the sensor reserved for good,
    // which would turn every later quit of this one run into the busy-sensor refusal.
    shell::QuitServices markupQuitServices() const
    {
        shell::QuitServices services = m_shell->screens().quit;
        services.reserveIdleSensor = {};
        services.releaseSensor = {};
        return services;
    }

    // Places one more implant through the screen's undoable markup change, as a click does.
    void addImplant(double x)
    {
        m_view->performUndoableMarkupChange(QStringLiteral("Поставить имплант"), [&] {
            auto implants = m_view->vm().implants();
            planning::DentalImplant implant;
            implant.id = core::Uuid::random();
            implant.centerMM = {x, 20, 20};
            implants.push_back(implant);
            m_view->vm().setImplants(std::move(implants));
            m_view->saveMarkup();
        });
    }

    quor::test::TempDir m_scratch;
    std::unique_ptr<ShellOpenHarness> m_shell;
    workspace::DentalView* m_view = nullptr;
    std::string m_seriesID;
};

TEST_F(QuitWithChangesTest, TheSaveQuestionKeepsCancelsOrPutsBackTheStudysMarkup)
{
    const std::string& seriesID = m_seriesID;
    auto& markup = planning::MeasurementsStore::shared();
    const fs::path file = *markup.fileURL(seriesID);

    std::vector<int> answers;
    std::vector<std::pair<shell::QuitQuestion, QString>> asked;
    shell::QuitGuard guard(markupQuitServices(), [&](shell::QuitQuestion question, const QString& text) {
        asked.emplace_back(question, text);
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });

    // Nothing written in this run: no question.
    EXPECT_TRUE(guard.mayQuit());
    EXPECT_TRUE(asked.empty());

    addImplant(10);
    ASSERT_TRUE(fs::exists(file));
    answers = {2}; // "Отмена": the program stays, the run's changes stay on record
    EXPECT_FALSE(guard.mayQuit());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, shell::QuitQuestion::saveChanges);
    EXPECT_TRUE(asked[0].second.contains(QStringLiteral("в 1 исследовании"))) << asked[0].second.toStdString();
    EXPECT_EQ(planning::SessionSnapshot::shared().snapshots().size(), 1u);

    answers = {0}; // "Сохранить": the file stays as written, the next quit asks nothing
    EXPECT_TRUE(guard.mayQuit());
    EXPECT_EQ(markup.load(seriesID).implants.size(), 1u);
    asked.clear();
    EXPECT_TRUE(guard.mayQuit());
    EXPECT_TRUE(asked.empty());

    addImplant(30);
    EXPECT_EQ(markup.load(seriesID).implants.size(), 2u);
    answers = {1}; // "Не сохранять": the file is put back as it was before this change
    EXPECT_TRUE(guard.mayQuit());
    EXPECT_EQ(markup.load(seriesID).implants.size(), 1u);
    fs::path discarded = file;
    discarded += ".discarded";
    EXPECT_TRUE(fs::exists(discarded));
}

// A change taken back with undo rewrites the file with what it held: quitting asks nothing,
// both for a series that had no file before the run and for one that had markup.
TEST_F(QuitWithChangesTest, AChangeTakenBackByUndoLeavesNothingToAsk)
{
    auto* view = m_view;
    const std::string& seriesID = m_seriesID;
    auto& markup = planning::MeasurementsStore::shared();
    planning::SessionSnapshot::shared().keepChanges(); // an earlier test's record is not this run's
    QUndoStack* undo = view->undoStack();
    ASSERT_NE(undo, nullptr);

    std::vector<QString> asked;
    shell::QuitGuard guard(markupQuitServices(), [&](shell::QuitQuestion, const QString& text) {
        asked.push_back(text);
        return 2; // "Отмена": the program stays for the next step
    });

    // No file before the run: placed, taken back.
    addImplant(10);
    const fs::path file = *markup.fileURL(seriesID);
    ASSERT_TRUE(fs::exists(file));
    undo->undo();
    EXPECT_TRUE(markup.load(seriesID).implants.empty());
    ASSERT_EQ(planning::SessionSnapshot::shared().snapshots().size(), 1u); // the file was written
    EXPECT_TRUE(guard.mayQuit());
    EXPECT_TRUE(asked.empty());

    // Redone, it is a change again.
    undo->redo();
    EXPECT_FALSE(guard.mayQuit());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("в 1 исследовании"))) << asked[0].toStdString();

    // A file with markup before the run (kept from an earlier one): a second implant,
    // taken back, leaves the one it had.
    planning::SessionSnapshot::shared().keepChanges();
    asked.clear();
    addImplant(30);
    EXPECT_EQ(markup.load(seriesID).implants.size(), 2u);
    undo->undo();
    EXPECT_EQ(markup.load(seriesID).implants.size(), 1u);
    EXPECT_TRUE(guard.mayQuit());
    EXPECT_TRUE(asked.empty());
}

// A save a full disk refused is tried again when quitting asks about the run's changes:
// with room made meanwhile "Сохранить" keeps what the screen showed; "Не сохранять" puts
// the file back and the closing screen does not write the refused change after it.
TEST_F(QuitWithChangesTest, AChangeTheDiskRefusedIsSavedAtQuitOrStaysDiscarded)
{
    auto& markup = planning::MeasurementsStore::shared();
    planning::SessionSnapshot::shared().keepChanges(); // an earlier test's record is not this run's
    addImplant(10);
    planning::SessionSnapshot::shared().keepChanges(); // the first implant was there before this run
    const fs::path file = *markup.fileURL(m_seriesID);
    {
        quor::test::FullDisk full(fs::file_size(file) + 16);
        ASSERT_TRUE(full.isSet());
        addImplant(30);
    }
    ASSERT_EQ(m_view->vm().implants().size(), 2u);
    ASSERT_EQ(markup.load(m_seriesID).implants.size(), 1u) << "the disk refused the second implant";

    for (const int answer : {0, 1}) { // "Сохранить", then "Не сохранять"
        SCOPED_TRACE(answer);
        std::vector<QString> asked;
        shell::QuitGuard guard(markupQuitServices(), [&](shell::QuitQuestion, const QString& text) {
            asked.push_back(text);
            return answer;
        });
        EXPECT_TRUE(guard.mayQuit());
        ASSERT_EQ(asked.size(), 1u) << "the change written at the question is asked about";
        EXPECT_TRUE(asked[0].contains(QStringLiteral("в 1 исследовании"))) << asked[0].toStdString();
        // Kept: the second implant is on disk. Put back: the third one, written at the
        // question, is taken back to the two the file held before it.
        EXPECT_EQ(markup.load(m_seriesID).implants.size(), 2u);
        if (answer == 0) {
            // Refused again for the next round, which discards it.
            planning::SessionSnapshot::shared().keepChanges();
            quor::test::FullDisk full(fs::file_size(file) + 16);
            addImplant(50);
            ASSERT_EQ(m_view->vm().implants().size(), 3u);
        }
    }
    // The window closes as the program ends: the discarded change stays discarded.
    m_shell.reset();
    EXPECT_EQ(markup.load(m_seriesID).implants.size(), 2u);
}

// The ceph screen, still open at quit, writes the point a full disk refused it when quitting
// asks about the run's changes; a store of its own reads it from the file.
TEST_F(QuitWithChangesTest, ACephPointTheDiskRefusedIsWrittenWhenQuittingAsks)
{
    auto* detail = m_shell->window().findChild<shell::DetailArea*>();
    ASSERT_NE(detail, nullptr);
    shell::ModeSwitches switches;
    switches.showCephMode = true;
    detail->model().setSwitches(switches);
    detail->selectMode(library::ViewerMode::ceph);
    cephview::CephViewScreen* screen = nullptr;
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] { return (screen = m_shell->window().findChild<cephview::CephViewScreen*>()) && screen->isVisible(); },
        10000));
    cephview::CephView& view = screen->view();
    view.createFromCBCT();
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return view.finalImageReady(); }, 60000));
    auto& points = ceph::CephPointsStore::shared();
    const std::string key = view.markupKey();
    (void)points.removeMarkup(key);
    view.placeLandmark(ceph::CephLandmark::S, {0.4, 0.4});
    const fs::path file = *points.fileURL(key);
    const std::string before = quor::test::TempDir::read(file);
    ASSERT_FALSE(before.empty());
    {
        quor::test::FullDisk full(before.size() + 1);
        ASSERT_TRUE(full.isSet());
        view.placeLandmark(ceph::CephLandmark::N, {0.6, 0.3});
    }
    ASSERT_EQ(quor::test::TempDir::read(file), before) << "the disk refused the second point";
    ASSERT_EQ(view.state().landmarks.size(), 2u);

    planning::SessionSnapshot::shared().keepChanges(); // an earlier test's record is not this run's
    shell::QuitGuard guard(markupQuitServices(), [](shell::QuitQuestion, const QString&) { return 0; });
    EXPECT_TRUE(guard.mayQuit());
    planning::PersistenceNotices notices;
    ceph::CephPointsStore reader(file.parent_path(), notices);
    EXPECT_EQ(reader.load(key).points, view.state().landmarks) << "written at the question, the screen still open";
    (void)points.removeMarkup(key);
}

// A session logout ends the program with nobody to answer: the implant placed through the
// screen is on disk as placed, read by a store of its own, and the run's record of
// changes is closed so nothing is put back later.
TEST_F(QuitWithChangesTest, ATerminationSignalKeepsTheStudysMarkupWithoutTheQuestion)
{
    auto* view = m_view;
    const std::string& seriesID = m_seriesID;
    auto& markup = planning::MeasurementsStore::shared();
    planning::SessionSnapshot::shared().keepChanges(); // an earlier test's record is not this run's

    view->performUndoableMarkupChange(QStringLiteral("Поставить имплант"), [&] {
        planning::DentalImplant implant;
        implant.id = core::Uuid::random();
        implant.centerMM = {12, 21, 34};
        view->vm().setImplants({implant});
        view->saveMarkup();
    });
    ASSERT_EQ(planning::SessionSnapshot::shared().snapshots().size(), 1u);

    std::vector<shell::QuitQuestion> asked;
    shell::QuitGuard guard(markupQuitServices(), [&](shell::QuitQuestion question, const QString&) {
        asked.push_back(question);
        return 2; // "Отмена", were it asked
    });
    EXPECT_TRUE(guard.mayQuit(shell::QuitCause::terminationSignal));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(planning::SessionSnapshot::shared().snapshots().empty());

    const fs::path file = *markup.fileURL(seriesID);
    planning::SessionSnapshot snapshot([](const std::string&) { return std::optional<fs::path>{}; });
    planning::PersistenceNotices notices;
    planning::MeasurementsStore reread(file.parent_path(), snapshot, notices);
    const auto implants = reread.load(seriesID).implants;
    ASSERT_EQ(implants.size(), 1u);
    EXPECT_EQ(implants[0].centerMM, (core::Vec3{12, 21, 34}));
    EXPECT_TRUE(notices.waiting().empty());
}

} // namespace
} // namespace quor::app::test
