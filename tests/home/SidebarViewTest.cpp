// SPDX-License-Identifier: LicenseRef-Quor
#include "HomeTestData.h"
#include "home/SidebarListModel.h"
#include "home/SidebarRowDelegate.h"
#include "home/SidebarView.h"
#include "desktop/UserDefaults.h"
#include "library/InboxSwitch.h"
#include "library/LibraryStore.h"
#include "support/SyntheticLibrary.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::home;

namespace {

dicom::DicomPatientPtr patientWithStudies(const std::string& id, const std::string& name, int studies, int series)
{
    std::vector<dicom::DicomStudyPtr> list;
    for (int s = 0; s < studies; ++s) {
        std::vector<dicom::DicomSeriesPtr> seriesList;
        for (int k = 0; k < series; ++k)
            seriesList.push_back(std::make_shared<dicom::DicomSeries>(
                id + "-st" + std::to_string(s) + "-se" + std::to_string(k), "Серия " + std::to_string(k), "CT", k + 1));
        list.push_back(std::make_shared<dicom::DicomStudy>(id + "-st" + std::to_string(s), "КЛКТ",
                                                           "2024030" + std::to_string(s + 1), std::move(seriesList)));
    }
    return std::make_shared<dicom::DicomPatient>(id, id, name, std::move(list));
}

std::vector<std::string> rowIDs(const SidebarListModel& model)
{
    std::vector<std::string> ids;
    for (const SidebarRow& row : model.rows())
        ids.push_back(row.id);
    return ids;
}

std::unique_ptr<library::LibraryStore> storeWith(std::vector<dicom::DicomPatientPtr> patients)
{
    library::LibraryStore::Services services;
    services.loadLibrary = [patients] { return patients; };
    return std::make_unique<library::LibraryStore>(std::move(services));
}

} // namespace

TEST(SidebarListModelTest, RowsFollowTheShapeAndOpenOnlyExpandedPatientsUnlessSearching)
{
    SidebarListModel model;
    model.setPatients({patientWithStudies("single", "Алексеев", 1, 1), patientWithStudies("studies", "Борисов", 2, 1),
                       patientWithStudies("series", "Власов", 1, 2)});
    // All in March 2024, newest first ("studies" has the 2nd), then store order; a
    // single row carries its series id, the others the patient id.
    EXPECT_EQ(rowIDs(model), (std::vector<std::string>{"h:Март 2024#0", "studies", "single-st0-se0", "series"}));
    EXPECT_EQ(model.rows()[0].caption, QStringLiteral("3"));
    EXPECT_EQ(model.rows()[1].caption, QStringLiteral("2 КТ"));
    EXPECT_EQ(model.rows()[3].caption, QStringLiteral("2 серии"));

    model.toggleExpanded("studies");
    model.toggleExpanded("series");
    EXPECT_EQ(rowIDs(model), (std::vector<std::string>{"h:Март 2024#0", "studies", "studies-st0", "studies-st1",
                                                       "single-st0-se0", "series", "series-st0-se0", "series-st0-se1"}));
    model.toggleExpanded("series");

    // A search opens every matching patient and cannot fold them; clearing it
    // brings the user's own expansion back.
    model.setSearch(QStringLiteral("ов")); // not Алексеев
    EXPECT_EQ(model.rows()[4].id, "series");
    EXPECT_TRUE(model.rows()[4].expanded);
    model.toggleExpanded("studies");
    const std::vector<std::string> searching = rowIDs(model);
    EXPECT_NE(std::find(searching.begin(), searching.end(), "series-st0-se1"), searching.end());
    EXPECT_NE(std::find(searching.begin(), searching.end(), "studies-st0"), searching.end());
    model.setSearch(QStringLiteral("  "));
    EXPECT_EQ(rowIDs(model), (std::vector<std::string>{"h:Март 2024#0", "studies", "studies-st0", "studies-st1",
                                                       "single-st0-se0", "series"}));
}

TEST(SidebarViewTest, ListAreaShowsEmptyLibraryNothingFoundOrTheList)
{
    auto empty = storeWith({});
    SidebarView emptyView(*empty);
    EXPECT_EQ(emptyView.listState(), SidebarView::ListState::emptyLibrary);
    EXPECT_FALSE(emptyView.loadingRowShown());

    auto store = storeWith({patientWithStudies("a", "Иванов", 1, 1)});
    SidebarView view(*store);
    EXPECT_EQ(view.listState(), SidebarView::ListState::list);
    view.setSearch(QStringLiteral("   "));
    EXPECT_EQ(view.listState(), SidebarView::ListState::list);
    view.setSearch(QStringLiteral("петров"));
    EXPECT_EQ(view.listState(), SidebarView::ListState::nothingFound);
    view.setSearch(QString{});
    EXPECT_EQ(view.listState(), SidebarView::ListState::list);
    EXPECT_EQ(view.model().rows().size(), 2u);
}

TEST(SidebarViewTest, AnEmptyLibraryWhileOpeningShowsTheListAndTheLoadingRow)
{
    library::LibraryStore::Services services;
    services.resolveSource = [](const auto&, QObject*, const auto& status, const auto&) { status("Распаковка…"); };
    library::LibraryStore store(std::move(services));
    SidebarView view(store);
    store.openURL("/tmp/x.zip", false, false, {});
    EXPECT_EQ(view.listState(), SidebarView::ListState::list);
    EXPECT_TRUE(view.loadingRowShown());
}

TEST(SidebarViewTest, SortChoiceRegroupsTheList)
{
    auto store = storeWith(quor::test::syntheticLibrary(60));
    SidebarView view(*store);
    EXPECT_TRUE(view.model().rows().front().title.contains(u' ')); // "<month> <year>"
    view.setSort(LibrarySort::name);
    for (const SidebarRow& row : view.model().rows()) {
        if (row.kind == SidebarRow::Kind::header) {
            EXPECT_EQ(row.title.size(), 1) << row.title.toStdString();
        }
    }
}

namespace {

/// The open message box of that name, or nullptr.
QMessageBox* dialogNamed(SidebarView& view, const char* name)
{
    QCoreApplication::processEvents();
    return view.findChild<QMessageBox*>(QString::fromLatin1(name));
}

QAbstractButton* buttonTitled(QMessageBox& box, const QString& title)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

TEST(SidebarViewTest, StudyDeletionAsksFirstAndOnlyTheDestructiveButtonDeletes)
{
    std::vector<std::filesystem::path> deleted;
    auto patient = patientWithStudies("a", "Иванов", 1, 1);
    patient->studies().front()->setLibraryFolder("/library/a");
    library::LibraryStore::Services services;
    services.loadLibrary = [patient] { return std::vector<dicom::DicomPatientPtr>{patient}; };
    services.deleteStudyFolder = [&deleted](const std::filesystem::path& folder) -> std::expected<void, std::string> {
        deleted.push_back(folder);
        return {};
    };
    library::LibraryStore store(std::move(services));
    SidebarView view(store);

    // The row's menu proposes the study; a study outside the library has no menu.
    QMenu* menu = view.rowMenu(1);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Удалить из библиотеки"));
    menu->actions().front()->trigger();
    EXPECT_EQ(view.studyPendingDeletion(), patient->studies().front());
    dialogNamed(view, "studyDeletion")->reject();
    EXPECT_EQ(view.rowMenu(0), nullptr); // the month header
    patient->studies().front()->setLibraryFolder(std::nullopt);
    EXPECT_EQ(view.rowMenu(1), nullptr);
    patient->studies().front()->setLibraryFolder("/library/a");

    // Cancel and a plain close leave nothing pending and delete nothing.
    for (const bool escape : {false, true}) {
        view.setStudyPendingDeletion(patient->studies().front());
        QMessageBox* box = dialogNamed(view, "studyDeletion");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Удалить исследование из библиотеки?"));
        EXPECT_EQ(box->informativeText(), QStringLiteral("Будут удалены DICOM-файлы и связанная разметка этой серии. "
                                                         "Исходные файлы вне библиотеки Quor не затрагиваются."));
        if (escape)
            box->reject();
        else
            buttonTitled(*box, QStringLiteral("Отмена"))->click();
        EXPECT_EQ(view.studyPendingDeletion(), nullptr);
    }
    EXPECT_TRUE(deleted.empty());

    view.setStudyPendingDeletion(patient->studies().front());
    buttonTitled(*dialogNamed(view, "studyDeletion"), QStringLiteral("Удалить исследование"))->click();
    EXPECT_EQ(deleted, (std::vector<std::filesystem::path>{"/library/a"}));
    EXPECT_EQ(view.studyPendingDeletion(), nullptr);
}

TEST(SidebarViewTest, AFailedStudyDeletionShowsTheStoresSentenceUntilOk)
{
    auto patient = patientWithStudies("a", "Иванов", 1, 1); // outside the library: no folder
    auto store = storeWith({patient});
    SidebarView view(*store);
    view.setStudyPendingDeletion(patient->studies().front());
    buttonTitled(*dialogNamed(view, "studyDeletion"), QStringLiteral("Удалить исследование"))->click();

    QMessageBox* alert = dialogNamed(view, "deletionError");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Не удалось полностью удалить исследование"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Это исследование не находится во внутренней библиотеке Quor."));
    buttonTitled(*alert, QStringLiteral("OK"))->click();
    EXPECT_FALSE(store->libraryDeletionError().has_value());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<QMessageBox*>(QStringLiteral("deletionError")), nullptr);
}

TEST(SidebarViewTest, ARowClickOpensItsSeriesAndTheSelectionFollowsTheStore)
{
    namespace data = quor::home::test;
    auto store = storeWith(
        {data::makePatient("single", "Алексеев", {data::makeStudy("s", {data::makeSeries("a", 1)}, std::nullopt)}),
         data::makePatient("two", "Борисов",
                           {data::makeStudy("t0", {data::makeSeries("b0", 1)}, std::nullopt, "20240302"),
                            data::makeStudy("t1", {data::makeSeries("b1", 1)}, std::nullopt, "20240301")}),
         data::makePatient("full", "Власов",
                           {data::makeStudy("f0", {data::makeSeries("c0", 1), data::makeSeries("c1", 1)}, std::nullopt,
                                            "20240302"),
                            data::makeStudy("f1", {data::makeSeries("c2", 1)}, std::nullopt, "20240301")})});
    SidebarView view(*store);
    const auto rowOf = [&view](const std::string& id) {
        const auto& rows = view.model().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return static_cast<int>(i);
        return -1;
    };
    const auto selected = [&view](int row) { return view.listView().selectionModel()->isRowSelected(row); };
    EXPECT_EQ(view.selectedRow(), std::nullopt);

    view.rowClicked(rowOf("a"));
    EXPECT_EQ(store->selectedSeriesID(), "a");
    EXPECT_EQ(view.selectedRow(), rowOf("a"));
    EXPECT_TRUE(selected(rowOf("a")));

    // A patient row only unfolds; its study rows open the study's first series.
    view.rowClicked(rowOf("two"));
    EXPECT_EQ(store->selectedSeriesID(), "a");
    view.rowClicked(rowOf("t0"));
    EXPECT_EQ(store->selectedSeriesID(), "b0");
    EXPECT_EQ(store->openTabs(), (std::vector<std::string>{"a", "b0"}));
    EXPECT_TRUE(selected(rowOf("t0")));
    EXPECT_FALSE(selected(rowOf("a")));

    // In a full entry a study of several series folds over its series rows.
    view.rowClicked(rowOf("full"));
    ASSERT_NE(rowOf("f0"), -1);
    EXPECT_EQ(rowOf("c0"), -1);
    EXPECT_TRUE(view.model().rows()[static_cast<std::size_t>(rowOf("f0"))].foldable());
    EXPECT_EQ(view.model().rows()[static_cast<std::size_t>(rowOf("f1"))].seriesID, "c2");
    view.rowClicked(rowOf("f0"));
    EXPECT_EQ(store->selectedSeriesID(), "b0"); // folding opens nothing
    ASSERT_EQ(rowOf("c1"), rowOf("c0") + 1);
    view.rowClicked(rowOf("c1"));
    EXPECT_EQ(store->selectedSeriesID(), "c1");
    EXPECT_TRUE(selected(rowOf("c1")));

    // Opened elsewhere (a tab, a recent card): the row follows.
    store->setSelectedSeriesID("a");
    EXPECT_TRUE(selected(rowOf("a")));
    view.rowClicked(rowOf("f0")); // folded again: no row stands for c1
    store->setSelectedSeriesID("c1");
    EXPECT_EQ(view.selectedRow(), std::nullopt);
    EXPECT_FALSE(view.listView().selectionModel()->hasSelection());
}

TEST(SidebarViewTest, SendingToAColleagueIsOfferedDisabledOnlyWhileReceptionIsOn)
{
    quor::test::TempDir dir;
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    defaults.setValue(QString::fromLatin1(library::InboxSwitch::passwordDigestKey),
                      library::InboxSwitch::passwordDigest(QStringLiteral("p")));
    library::InboxSwitch inbox(defaults);
    auto patient = patientWithStudies("a", "Иванов", 1, 1);
    patient->studies().front()->setLibraryFolder("/library/a");
    auto store = storeWith({patient});
    SidebarView view(*store, &inbox);
    const auto titles = [&view] {
        QStringList out;
        QMenu* menu = view.rowMenu(1);
        for (const QAction* action : menu->actions())
            out.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        menu->deleteLater();
        return out;
    };
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Удалить из библиотеки")});
    ASSERT_TRUE(inbox.enableWithPassword(QStringLiteral("p")));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Отправить коллеге… (off)"), QStringLiteral("Удалить из библиотеки")}));
    inbox.turnOff();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Удалить из библиотеки")});
}

TEST(SidebarViewTest, OnlyACutShortNameHasATooltip)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::single;
    row.title = QStringLiteral("Константинопольская-Щербацкая Александра Владимировна");
    EXPECT_EQ(truncatedNameTip(row, QRect(0, 0, 330, 46)), row.title);
    EXPECT_EQ(truncatedNameTip(row, QRect(0, 0, 3000, 46)), QString());
    row.title = QStringLiteral("Ким А.");
    EXPECT_EQ(truncatedNameTip(row, QRect(0, 0, 330, 46)), QString());
    row.kind = SidebarRow::Kind::header;
    row.title = QString(400, u'Ж');
    EXPECT_EQ(truncatedNameTip(row, QRect(0, 0, 330, 46)), QString());
}

TEST(SidebarViewTest, TheGroupHeaderStaysPinnedWhileItsRowsScroll)
{
    auto store = storeWith(quor::test::syntheticLibrary(200));
    SidebarView view(*store);
    view.resize(330, 600);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.pinnedHeaderTitle(), std::nullopt); // the first header shows as itself

    // Scroll the second entry of the fourth group to the top.
    QListView& list = view.listView();
    const auto& rows = view.model().rows();
    int headers = 0;
    std::size_t header = 0;
    for (std::size_t i = 0; i < rows.size() && headers < 4; ++i) {
        if (rows[i].kind == SidebarRow::Kind::header) {
            ++headers;
            header = i;
        }
    }
    ASSERT_EQ(headers, 4);
    ASSERT_NE(rows[header + 2].kind, SidebarRow::Kind::header);
    list.scrollTo(view.model().index(static_cast<int>(header + 2)), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    ASSERT_EQ(list.indexAt(QPoint(4, 0)).row(), static_cast<int>(header + 2));
    EXPECT_EQ(view.pinnedHeaderTitle(), rows[header].title);

    list.verticalScrollBar()->setValue(0);
    EXPECT_EQ(view.pinnedHeaderTitle(), std::nullopt);
}
