// SPDX-License-Identifier: LicenseRef-Quor
#include "home/ScanListModel.h"
#include "home/SidebarView.h"
#include "library/LibraryStore.h"
#include "scanlibrary/ScanLibraryIndex.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "ui/QuorButton.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <fstream>

using namespace quor;
using namespace quor::home;

namespace {

namespace fs = std::filesystem;

/// A scan library on disk with the given records, each with its folder and one STL.
class SidebarScans : public ::testing::Test {
protected:
    // The folder is named after the random id, so two records for the same patient cannot collide
    // on disk. The record itself is not yet in any index; makeStore writes it there. Each link
    // adds one attachment, which is what the captions and the deletion question count as КТ.
    scans::ScanRecord record(const std::string& patient, const std::string& title, int links = 0)
    {
        scans::ScanRecord r;
        r.id = core::Uuid::random();
        r.patientName = patient;
        r.title = title;
        r.folderName = r.id.toString();
        scans::ScanModelRecord model;
        model.id = core::Uuid::random();
        model.relativePath = "upper.stl";
        model.sourceTransform = scans::transformArray(scans::Float4x4::identity());
        r.models = {model};
        for (int i = 0; i < links; ++i)
            r.attachments.push_back({core::Uuid::random(), "1.2." + std::to_string(i), patient, std::nullopt,
                                     std::nullopt, std::nullopt, {}});
        r.contentHash = std::string(64, '0');
        fs::create_directories(m_dir / r.folderName);
        // The temporary stream closes at the end of this statement, so the one-triangle STL is
        // complete on disk before a store or session can read it.
        std::ofstream(m_dir / r.folderName / "upper.stl")
            << "solid\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendsolid\n";
        return r;
    }
    // Saves the index before building the store, so the records are there when the store opens the
    // directory. An empty list writes no index at all. A failed ASSERT leaves just this helper,
    // with m_view still null.
    void makeStore(const std::vector<scans::ScanRecord>& records)
    {
        if (!records.empty()) {
            ASSERT_TRUE(scanlibrary::ScanLibraryIndex::save(m_dir.path(), records));
        }
        m_scans = std::make_unique<scanlibrary::ScanLibraryStore>(m_dir.path());
        m_view = std::make_unique<SidebarView>(m_store, nullptr, m_scans.get());
        m_view->resize(330, 600);
    }
    // Emits clicked() directly instead of sending a mouse event, so the view need not be shown.
    // Every button with the title fires, which matters to callers that count the effects.
    void clickQuorButton(const QString& title) const
    {
        int found = 0;
        for (ui::QuorButton* b : m_view->findChildren<ui::QuorButton*>())
            if (b->title() == title) {
                emit b->clicked();
                ++found;
            }
        EXPECT_GT(found, 0) << title.toStdString();
    }
    QMessageBox* dialog(const char* name) const { return m_view->findChild<QMessageBox*>(QString::fromLatin1(name)); }
    // A title that matches no button presses nothing and reports nothing; the expectations after
    // the call have to catch it.
    static void press(QMessageBox* box, const QString& title)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == title)
                b->click();
    }

    // Declaration order matters: members are destroyed in reverse, so the view goes before the two
    // stores it was given, and the directory goes last.
    quor::test::TempDir m_dir;
    library::LibraryStore m_store{library::LibraryStore::Services{}};
    std::unique_ptr<scanlibrary::ScanLibraryStore> m_scans;
    std::unique_ptr<SidebarView> m_view;
};

TEST_F(SidebarScans, EmptyLibraryOffersTheScanViewer)
{
    makeStore({});
    m_view->setSection(LibrarySection::scans);
    EXPECT_EQ(m_view->scanListState(), SidebarView::ListState::emptyLibrary);
    // The counter is compared with its earlier value, so the test proves that this click made
    // exactly one request, whatever mode was set before.
    const int token = m_store.viewerModeRequestToken();
    clickQuorButton(QStringLiteral("Открыть ScanView"));
    EXPECT_EQ(m_store.requestedViewerMode(), library::ViewerMode::scanViewer);
    EXPECT_EQ(m_store.viewerModeRequestToken(), token + 1);
}

TEST_F(SidebarScans, SectionsSearchAndCounts)
{
    makeStore({record("Schukin", "Интраоральный скан"), record("Петров", "Нижняя", 2)});
    // The count reads 2 while the CT section is still showing and the CT store has no loader, so
    // it comes from the scan records.
    EXPECT_EQ(m_view->countText(), QStringLiteral("2"));
    EXPECT_EQ(m_view->section(), LibrarySection::ct);
    m_view->setSection(LibrarySection::scans);
    EXPECT_EQ(m_view->findChild<QLineEdit*>()->placeholderText(), QStringLiteral("Пациент, название"));
    EXPECT_EQ(m_view->scanListState(), SidebarView::ListState::list);
    ASSERT_EQ(m_view->scanModel().rowCount(), 2);
    EXPECT_EQ(ScanListModel::caption(m_view->scanModel().rows()[1]), QStringLiteral("Нижняя · 3D-модели · КТ: 2"));
    EXPECT_EQ(ScanListModel::rowID(m_view->scanModel().rows()[0]), "sc-" + m_view->scanModel().rows()[0].id.toString());

    m_view->setSearch(QStringLiteral("Щукин")); // a Cyrillic spelling of a Latin name
    ASSERT_EQ(m_view->scanModel().rowCount(), 1);
    EXPECT_EQ(m_view->scanModel().rows()[0].patientName, "Schukin");
    // A search of blanks counts as no search, so both rows return.
    m_view->setSearch(QStringLiteral("   "));
    EXPECT_EQ(m_view->scanModel().rowCount(), 2);
    m_view->setSearch(QStringLiteral("Сидоров"));
    EXPECT_EQ(m_view->scanListState(), SidebarView::ListState::nothingFound);
    clickQuorButton(QStringLiteral("Сбросить поиск"));
    EXPECT_EQ(m_view->search(), QString());
    EXPECT_EQ(m_view->scanListState(), SidebarView::ListState::list);

    m_view->setSection(LibrarySection::ct);
    EXPECT_EQ(m_view->findChild<QLineEdit*>()->placeholderText(), QStringLiteral("Пациент, дата, описание"));
}

TEST_F(SidebarScans, DeletionAsksThenDeletesOrTellsWhyNot)
{
    makeStore({record("Иванов", "a"), record("Петров", "b", 3)});
    m_view->show();
    m_view->setSection(LibrarySection::scans);
    // Row 1 is Петров with three links, so the question names them. The caller owns the returned
    // menu and deletes it below.
    QMenu* menu = m_view->scanRowMenu(1);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Удалить из библиотеки"));
    menu->actions().front()->trigger();
    delete menu;
    QMessageBox* ask = dialog("scanDeletion");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->informativeText(), QStringLiteral("Будут удалены скан и 3 связей с КТ. Исследования КТ не затрагиваются."));
    press(ask, QStringLiteral("Отмена"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_view->scanPendingDeletion());
    EXPECT_EQ(m_scans->records().size(), 2u);

    // Row 0 is Иванов without links, which selects the shorter text. Setting the pending scan
    // directly opens the same dialog as the menu entry.
    m_view->setScanPendingDeletion(m_view->scanModel().rows()[0]);
    ask = dialog("scanDeletion");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->informativeText(), QStringLiteral("Будет удалена копия скана из библиотеки Quor."));
    press(ask, QStringLiteral("Удалить скан"));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_scans->records().size(), 1u);
    EXPECT_EQ(m_view->scanModel().rowCount(), 1);
    EXPECT_FALSE(dialog("scanDeletionError"));

    // The index cannot be written: the folder goes, and the user is told.
    fs::remove(m_dir / "index.json");
    // A directory under the index's name makes writing that file fail whatever the user's
    // permissions are.
    fs::create_directory(m_dir / "index.json");
    // After the first deletion, row 0 is Петров, the one record left.
    m_view->setScanPendingDeletion(m_view->scanModel().rows()[0]);
    press(dialog("scanDeletion"), QStringLiteral("Удалить скан"));
    QCoreApplication::processEvents();
    QMessageBox* alert = dialog("scanDeletionError");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Не удалось удалить скан"));
    EXPECT_FALSE(alert->informativeText().isEmpty());
}

TEST_F(SidebarScans, AClickOpensTheScanAndAsksForTheViewer)
{
    makeStore({record("Иванов", "a")});
    const int token = m_store.viewerModeRequestToken();
    m_view->scanRowClicked(0);
    QElapsedTimer timer;
    timer.start();
    // Opening finishes through the event loop, so events are pumped in slices of up to 20 ms until
    // the counter moves, for at most 10 seconds.
    while (m_store.viewerModeRequestToken() == token && timer.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(m_store.requestedViewerMode(), library::ViewerMode::scanViewer);
    // No events run between the request and this check, so the session must already be in place
    // when the viewer is asked for.
    ASSERT_TRUE(m_scans->currentSession());
    EXPECT_EQ(m_scans->currentSession()->models().size(), 1u);
}

} // namespace
