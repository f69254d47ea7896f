// SPDX-License-Identifier: LicenseRef-Quor
#include "HomeTestData.h"
#include "home/SidebarListModel.h"
#include "home/SidebarRowDelegate.h"
#include "home/SidebarView.h"
#include "ui/QuorButton.h"
#include "desktop/UserDefaults.h"
#include "library/InboxSwitch.h"
#include "library/LibraryStore.h"
#include "support/SyntheticLibrary.h"
#include "support/TempDir.h"
#include "ui/Accessibility.h"
#include "ui/QuorTextField.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <map>

using namespace quor;
using namespace quor::home;

namespace {

// Ids encode the position: patient "a" gets study "a-st0" with series "a-st0-se0", and the
// expected row ids below are built from these. Study s is dated s + 1 March 2024, so the last
// study is the newest. The date has room for one digit, which limits a patient to nine studies.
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

// Lists the visible rows from top to bottom, so the children of a folded row are absent. The
// prefix tells the kind: h- for a month, p- for a patient, s- for a patient with a single series,
// st- for a study and se- for a series.
std::vector<std::string> rowIDs(const SidebarListModel& model)
{
    std::vector<std::string> ids;
    for (const SidebarRow& row : model.rows())
        ids.push_back(row.id);
    return ids;
}

// The loader holds its own copy of the vector, but the patients in it are shared. A test that
// keeps a patient pointer can therefore change a study afterwards and the store sees the change.
// All other services stay unset.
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
    // All in March 2024, newest first ("studies" has the 2nd), then store order.
    EXPECT_EQ(rowIDs(model), (std::vector<std::string>{"h-0", "p-studies", "s-single-st0-se0", "p-series"}));
    // The header counts patients, not studies: three patients own four studies here. A patient row
    // counts studies when there are several, and otherwise the series of its one study.
    EXPECT_EQ(model.rows()[0].caption, QStringLiteral("3"));
    EXPECT_EQ(model.rows()[1].caption, QStringLiteral("2 КТ"));
    EXPECT_EQ(model.rows()[3].caption, QStringLiteral("2 серии"));

    model.toggleExpanded("p-studies");
    model.toggleExpanded("p-series");
    // Patients are sorted by date but their studies are not: st0 of 1 March stays above st1 of 2
    // March, in the order given.
    EXPECT_EQ(rowIDs(model), (std::vector<std::string>{"h-0", "p-studies", "st-studies-st0", "st-studies-st1",
                                                       "s-single-st0-se0", "p-series", "se-series-st0-se0",
                                                       "se-series-st0-se1"}));
    // Leaves p-studies as the user's one open patient before the search begins.
    model.toggleExpanded("p-series");

    // A search opens every matching patient; a click during it still changes
    // the user's own expansion, which shows once the search is cleared.
    model.setSearch(QStringLiteral("ов")); // not Алексеев
    // The matches are Борисов and Власов, so the rows are h-0, p-studies, its two studies, then
    // p-series at index 4. It is shown open although the user has just folded it.
    EXPECT_EQ(model.rows()[4].id, "p-series");
    EXPECT_TRUE(model.rows()[4].expanded);
    // The user's own state turns from open to closed for p-studies here, and from closed to open
    // for p-series below. Neither changes what the search shows, but the list after the search has
    // p-studies folded and p-series open.
    model.toggleExpanded("p-studies");
    const std::vector<std::string> searching = rowIDs(model);
    EXPECT_NE(std::find(searching.begin(), searching.end(), "se-series-st0-se1"), searching.end());
    EXPECT_NE(std::find(searching.begin(), searching.end(), "st-studies-st0"), searching.end());
    model.toggleExpanded("p-series");
    model.setSearch(QStringLiteral("  "));
    EXPECT_EQ(rowIDs(model), (std::vector<std::string>{"h-0", "p-studies", "s-single-st0-se0", "p-series",
                                                       "se-series-st0-se0", "se-series-st0-se1"}));
}

TEST(SidebarListModelTest, RowTextsFollowTheRowKind)
{
    namespace data = quor::home::test;
    auto lone = data::makeSeries("lone", 3);
    // This series has no files but a declared count of 412, while the next has neither and reads
    // as 0 slices. The study after them has no series, date or description, to reach the fallback
    // texts.
    auto stub = std::make_shared<dicom::DicomSeries>("stub", "", "CT", 7, std::vector<dicom::DicomFilePtr>{}, 412);
    auto named = std::make_shared<dicom::DicomSeries>("named", "Кость", "CT", 1234);
    auto empty = std::make_shared<dicom::DicomStudy>("empty", "", "");
    SidebarListModel model;
    model.setPatients({data::makePatient("a", "ИВАНОВ^ИВАН", {data::makeStudy("a0", {lone}, std::nullopt)}),
                       data::makePatient("b", "ПЕТРОВ^ПЁТР",
                                         {data::makeStudy("b0", {stub, named}, std::nullopt, "20240201"),
                                          data::makeStudy("b1", {data::makeSeries("b1s", 1)}, std::nullopt, "")}),
                       data::makePatient("c", "", {data::makeStudy("c0", {data::makeSeries("c0s", 2)}, std::nullopt),
                                                   empty})});
    // Folded children have no rows, so b, its first study and c are opened to bring every kind of
    // row into the comparison.
    model.toggleExpanded("p-b");
    model.toggleExpanded("st-b0");
    model.toggleExpanded("p-c");
    // Keyed by row id, so order plays no part here, but a missing or an extra row still fails the
    // comparison of the whole maps.
    std::map<std::string, QString> texts;
    for (const SidebarRow& row : model.rows())
        texts[row.id] = SidebarListModel::rowText(row);
    // March counts a and c, and b falls under February by its one dated study. The slice counts 1,
    // 2, 3 and 412 cover the Russian plural forms. In st-b1, a study of one series, the missing
    // date is left out without a substitute.
    const std::map<std::string, QString> expected = {
        {"h-0", QStringLiteral("Март 2024, 2")},
        {"h-1", QStringLiteral("Февраль 2024, 1")},
        {"s-lone", QStringLiteral("Иванов Иван, 15.03.2024 · 3 среза")},
        {"p-c", QStringLiteral("(без имени), 2 КТ")},
        {"st-c0", QStringLiteral("15.03.2024 · 2 среза")},
        // A study without series: a row that only folds, over nothing.
        {"st-empty", QStringLiteral("Без описания · 0 серий")},
        {"p-b", QStringLiteral("Петров Пётр, 2 КТ")},
        {"st-b0", QStringLiteral("01.02.2024 · Без описания · 2 серии")},
        // A stub counts the manifest's slices; numbers pad to three digits.
        {"se-stub", QStringLiteral("007 Без описания, 412 срезов")},
        {"se-named", QStringLiteral("1234 Кость, 0 срезов")},
        {"st-b1", QStringLiteral("1 срез")},
    };
    EXPECT_EQ(texts, expected);
    // Only patients and studies of several series fold; single and bound rows open.
    for (const SidebarRow& row : model.rows()) {
        EXPECT_EQ(row.chevron, row.id == "p-b" || row.id == "p-c" || row.id == "st-b0") << row.id;
        // A row has no series exactly when a click on it has nothing to open. The empty study is
        // the one non-header row here with neither a chevron nor a series.
        EXPECT_EQ(row.seriesID().empty(), row.kind == SidebarRow::Kind::header ||
                                              row.kind == SidebarRow::Kind::patient || row.id == "st-b0" ||
                                              row.id == "st-empty")
            << row.id;
    }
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
    // Blanks do not count as a search; the nothing-found state needs real text that matches no
    // patient, as in the next step.
    view.setSearch(QStringLiteral("   "));
    EXPECT_EQ(view.listState(), SidebarView::ListState::list);
    view.setSearch(QStringLiteral("петров"));
    EXPECT_EQ(view.listState(), SidebarView::ListState::nothingFound);
    view.setSearch(QString{});
    EXPECT_EQ(view.listState(), SidebarView::ListState::list);
    // Two rows are the month header and the single row of the patient's only series.
    EXPECT_EQ(view.model().rows().size(), 2u);
}

TEST(SidebarViewTest, TheOpenButtonExplainsItselfWithTheKitsTooltipNotTheSystems)
{
    auto store = storeWith({});
    SidebarView view(*store);
    // The title row's button (the empty library's own button is made after it).
    ui::QuorButton* open = nullptr;
    for (auto* button : view.findChildren<ui::QuorButton*>())
        if (!open && button->title() == QStringLiteral("Открыть КТ…"))
            open = button;
    ASSERT_NE(open, nullptr);
    // The text is kept in the button's own help(), and an empty toolTip() gives Qt nothing to
    // show, so two tips cannot appear for one button.
    EXPECT_EQ(open->help(), QStringLiteral("Папка, архив ZIP, RAR или 7z либо отдельный DICOM-файл"));
    EXPECT_TRUE(open->toolTip().isEmpty());
}

TEST(SidebarViewTest, AnEmptyLibraryWhileOpeningShowsTheListAndTheLoadingRow)
{
    library::LibraryStore::Services services;
    // Ignores the path, so the archive need not exist. It reports a status and then fails, so
    // nothing is ever added to the library and the list shown below cannot be due to a new
    // patient.
    services.resolveSourceNow = [](const std::filesystem::path&, const library::LibraryStore::StatusText& status) {
        status("Распаковка…");
        return std::expected<std::filesystem::path, std::string>(std::unexpected(std::string("нет")));
    };
    library::LibraryStore store(std::move(services));
    SidebarView view(store);
    store.openURL("/tmp/x.zip", false, false, {});
    // Checked straight after openURL with no events processed in between, so the view is seen
    // while the opening is still under way.
    EXPECT_EQ(view.listState(), SidebarView::ListState::list);
    EXPECT_TRUE(view.loadingRowShown());
}

TEST(SidebarViewTest, SortChoiceRegroupsTheList)
{
    auto store = storeWith(quor::test::syntheticLibrary(60));
    SidebarView view(*store);
    // Sorted by date, the first row is a month header such as "Март 2024", hence the space. Sorted
    // by name, a header is one letter, which is what the loop below checks.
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
    // Runs posted events first, so a box whose opening or removal was queued has settled before
    // the lookup by object name.
    QCoreApplication::processEvents();
    return view.findChild<QMessageBox*>(QString::fromLatin1(name));
}

// Returns null when no button has the title. The tests dereference the result at once, so their
// titles must match the box's texts exactly.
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
    // Declared before the store because the deletion service writes to it by reference.
    std::vector<std::filesystem::path> deleted;
    auto patient = patientWithStudies("a", "Иванов", 1, 1);
    // The folder marks the study as part of the library, which the row menu requires. Nothing
    // exists at that path; the service below just records what it is asked to delete.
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
    // Dismisses the box opened through the menu, so the loop below starts with nothing pending.
    dialogNamed(view, "studyDeletion")->reject();
    EXPECT_EQ(view.rowMenu(0), nullptr); // the month header
    // The store shares this study object, and the menu reads the folder when it is requested, so
    // clearing it takes effect without a reload. It is put back for the deletions that follow.
    patient->studies().front()->setLibraryFolder(std::nullopt);
    EXPECT_EQ(view.rowMenu(1), nullptr);
    patient->studies().front()->setLibraryFolder("/library/a");

    // Cancel and a plain close leave nothing pending and delete nothing.
    for (const bool escape : {false, true}) {
        // The first pass clicks Отмена and the second calls reject(), which is what Escape does to
        // a dialog. Both have to clear the pending study before control returns here.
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
    // By now three boxes have been dismissed: one from the menu and two from the loop.
    EXPECT_TRUE(deleted.empty());

    view.setStudyPendingDeletion(patient->studies().front());
    buttonTitled(*dialogNamed(view, "studyDeletion"), QStringLiteral("Удалить исследование"))->click();
    // Comparing the whole vector proves one call, made with the study's own folder.
    EXPECT_EQ(deleted, (std::vector<std::filesystem::path>{"/library/a"}));
    EXPECT_EQ(view.studyPendingDeletion(), nullptr);
}

TEST(SidebarViewTest, AFailedStudyDeletionShowsTheStoresSentenceUntilOk)
{
    auto patient = patientWithStudies("a", "Иванов", 1, 1); // outside the library: no folder
    auto store = storeWith({patient});
    SidebarView view(*store);
    // A study without a folder gets no row menu, so the pending study is set directly to reach the
    // failure.
    view.setStudyPendingDeletion(patient->studies().front());
    buttonTitled(*dialogNamed(view, "studyDeletion"), QStringLiteral("Удалить исследование"))->click();

    QMessageBox* alert = dialogNamed(view, "deletionError");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Не удалось полностью удалить исследование"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Это исследование не находится во внутренней библиотеке Quor."));
    buttonTitled(*alert, QStringLiteral("OK"))->click();
    // Pressing OK clears the error in the store as well as closing the box; the store holds the
    // error that the box shows.
    EXPECT_FALSE(store->libraryDeletionError().has_value());
    // The box leaves the widget tree through the event loop, so events must run before the lookup.
    // The alert pointer must not be used from here on.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<QMessageBox*>(QStringLiteral("deletionError")), nullptr);
}

TEST(SidebarViewTest, ARowClickOpensItsSeriesAndTheSelectionFollowsTheStore)
{
    namespace data = quor::home::test;
    // Three shapes: one series in all, two studies of one series each, and a mixed patient whose
    // study f0 has two series while f1 has one. The last shape gives three levels of rows.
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
    // Looks the row up afresh on each call, because folding shifts the indices below it. The
    // result -1 means that the row is not visible at the moment.
    const auto rowOf = [&view](const std::string& id) {
        const auto& rows = view.model().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return static_cast<int>(i);
        return -1;
    };
    // Asks the list's own selection model, so the highlight is checked separately from what
    // selectedRow() reports.
    const auto selected = [&view](int row) { return view.listView().selectionModel()->isRowSelected(row); };
    EXPECT_EQ(view.selectedRow(), std::nullopt);

    view.rowClicked(rowOf("s-a"));
    EXPECT_EQ(store->selectedSeriesID(), "a");
    EXPECT_EQ(view.selectedRow(), rowOf("s-a"));
    EXPECT_TRUE(selected(rowOf("s-a")));

    // A patient row only unfolds; its study rows open the study's first series.
    view.rowClicked(rowOf("p-two"));
    EXPECT_EQ(store->selectedSeriesID(), "a");
    view.rowClicked(rowOf("st-t0"));
    EXPECT_EQ(store->selectedSeriesID(), "b0");
    // Clicking a second series adds a tab after the first one instead of replacing it.
    EXPECT_EQ(store->openTabs(), (std::vector<std::string>{"a", "b0"}));
    EXPECT_TRUE(selected(rowOf("st-t0")));
    EXPECT_FALSE(selected(rowOf("s-a")));

    // In a full entry a study of several series folds over its series rows.
    view.rowClicked(rowOf("p-full"));
    ASSERT_NE(rowOf("st-f0"), -1);
    // Unfolding the patient shows its studies but not their series: f0 is still folded, so c0 has
    // no row yet. Study f1 has one series, so its row carries c2 and opens it directly.
    EXPECT_EQ(rowOf("se-c0"), -1);
    EXPECT_TRUE(view.model().rows()[static_cast<std::size_t>(rowOf("st-f0"))].chevron);
    EXPECT_EQ(view.model().rows()[static_cast<std::size_t>(rowOf("st-f1"))].seriesID(), "c2");
    view.rowClicked(rowOf("st-f0"));
    EXPECT_EQ(store->selectedSeriesID(), "b0"); // folding opens nothing
    ASSERT_EQ(rowOf("se-c1"), rowOf("se-c0") + 1);
    view.rowClicked(rowOf("se-c1"));
    EXPECT_EQ(store->selectedSeriesID(), "c1");
    EXPECT_TRUE(selected(rowOf("se-c1")));

    // Opened elsewhere (a tab, a recent card): the row follows.
    store->setSelectedSeriesID("a");
    EXPECT_TRUE(selected(rowOf("s-a")));
    view.rowClicked(rowOf("st-f0")); // folded again: no row stands for c1
    store->setSelectedSeriesID("c1");
    // The folded study row does not take over the highlight for c1, because it stands for no
    // single series. The selection is cleared instead of staying on s-a, the row selected just
    // before.
    EXPECT_EQ(view.selectedRow(), std::nullopt);
    EXPECT_FALSE(view.listView().selectionModel()->hasSelection());
}

TEST(SidebarViewTest, SendingToAColleagueIsOfferedDisabledOnlyWhileReceptionIsOn)
{
    quor::test::TempDir dir;
    // Settings go to a file in the temporary directory, which keeps the test away from the user's
    // own.
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    // Stores the digest of the password in advance, so that enableWithPassword below accepts the
    // same password.
    defaults.setValue(QString::fromLatin1(library::InboxSwitch::passwordDigestKey),
                      library::InboxSwitch::passwordDigest(QStringLiteral("p")));
    library::InboxSwitch inbox(defaults);
    auto patient = patientWithStudies("a", "Иванов", 1, 1);
    patient->studies().front()->setLibraryFolder("/library/a");
    auto store = storeWith({patient});
    SidebarView view(*store, &inbox);
    // Requests a new menu on every call, since its entries depend on the switch at that moment.
    // Disabled entries are marked " (off)", so one comparison covers text, order and state.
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
    // The entry is disabled here because no send panel factory has been set; the next test sets
    // one and finds it enabled.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Отправить коллеге… (off)"), QStringLiteral("Удалить из библиотеки")}));
    inbox.turnOff();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Удалить из библиотеки")});
}

TEST(SidebarViewTest, TheSendEntryOpensTheSendPanelOnItsRowAndOneAtATime)
{
    quor::test::TempDir dir;
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    defaults.setValue(QString::fromLatin1(library::InboxSwitch::passwordDigestKey),
                      library::InboxSwitch::passwordDigest(QStringLiteral("p")));
    library::InboxSwitch inbox(defaults);
    ASSERT_TRUE(inbox.enableWithPassword(QStringLiteral("p")));
    auto patient = patientWithStudies("a", "Иванов", 1, 1);
    patient->studies().front()->setLibraryFolder("/library/a");
    auto store = storeWith({patient});
    SidebarView view(*store, &inbox);
    view.resize(330, 600);
    view.show();
    std::vector<std::string> names;
    std::function<void()> closeLast;
    // Stands in the place of the real panel: it records the name, keeps the close callback and
    // returns a bare widget. Each opening overwrites closeLast, so it belongs to the newest
    // popover.
    view.setSendPanelFactory([&](const dicom::DicomStudyPtr& study, const std::string& name, std::function<void()> close) {
        EXPECT_EQ(study, patient->studies().front());
        names.push_back(name);
        closeLast = close;
        return new QWidget;
    });
    QMenu* menu = view.rowMenu(1);
    ASSERT_NE(menu, nullptr);
    // The send entry comes before the deletion entry, so front() is the right one while reception
    // is on.
    QAction* send = menu->actions().front();
    EXPECT_TRUE(send->isEnabled());
    send->trigger();
    menu->deleteLater();
    // A QPointer turns null when its widget is deleted, so the checks below accept a popover that
    // was hidden as well as one that was destroyed.
    QPointer<QWidget> first = view.sendPopover();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(names, std::vector<std::string>{patient->name()});
    view.openSendPanel(1); // again: the first popover goes
    EXPECT_FALSE(first && first->isVisible());
    QPointer<QWidget> second = view.sendPopover();
    ASSERT_NE(second, nullptr);
    // The second opening replaced the callback, so this closes the second popover and not the
    // first.
    closeLast(); // the panel's close action
    EXPECT_FALSE(second && second->isVisible());
}

TEST(SidebarViewTest, TheInboxListsSitBetweenTheSearchRowAndTheList)
{
    auto store = storeWith({patientWithStudies("a", "Иванов", 1, 1)});
    SidebarView view(*store);
    auto* arrivals = new QWidget;
    auto* departures = new QWidget;
    // Bare widgets have no content to give them a size; fixed heights make them take up measurable
    // room.
    arrivals->setFixedHeight(40);
    departures->setFixedHeight(30);
    view.setInboxLists(arrivals, departures);
    view.resize(330, 600);
    view.show();
    QCoreApplication::processEvents();
    auto* search = view.findChild<ui::QuorSearchField*>();
    ASSERT_NE(search, nullptr);
    // Converts to the view's coordinates, because the widgets may sit in different parents and
    // their own y() values could not be compared.
    const auto top = [&view](const QWidget* widget) { return widget->mapTo(&view, QPoint(0, 0)).y(); };
    EXPECT_GE(top(arrivals), top(search) + search->height());
    EXPECT_GE(top(departures), top(arrivals) + arrivals->height());
    EXPECT_GE(top(view.listView().viewport()), top(departures) + departures->height());
}

TEST(SidebarViewTest, OnlyACutShortNameHasATooltip)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::single;
    row.title = QStringLiteral("Константинопольская-Щербацкая Александра Владимировна");
    // The same name is tried in 330 and 3000 pixels, so the width alone decides. The full title
    // comes back when it is cut, and an empty string when it fits.
    EXPECT_EQ(truncatedNameTip(row, QRect(0, 0, 330, 46)), row.title);
    EXPECT_EQ(truncatedNameTip(row, QRect(0, 0, 3000, 46)), QString());
    row.title = QStringLiteral("Ким А.");
    EXPECT_EQ(truncatedNameTip(row, QRect(0, 0, 330, 46)), QString());
    row.kind = SidebarRow::Kind::header;
    // 400 letters cannot fit in 330 pixels, so the empty result can only come from the row being a
    // header.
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
    // Stops at the fourth header and leaves its row index in header, or ends early with a lower
    // count, which the assertion below catches.
    for (std::size_t i = 0; i < rows.size() && headers < 4; ++i) {
        if (rows[i].kind == SidebarRow::Kind::header) {
            ++headers;
            header = i;
        }
    }
    ASSERT_EQ(headers, 4);
    // The group needs at least two entries; otherwise the row scrolled to the top would belong to
    // the following group.
    ASSERT_NE(rows[header + 2].kind, SidebarRow::Kind::header);
    list.scrollTo(view.model().index(static_cast<int>(header + 2)), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    // A list cannot scroll a row near its end up to the top, so the position is confirmed before
    // the pinned title is judged.
    ASSERT_EQ(list.indexAt(QPoint(4, 0)).row(), static_cast<int>(header + 2));
    EXPECT_EQ(view.pinnedHeaderTitle(), rows[header].title);

    // As the next group's header arrives it pushes the pinned one up and out.
    std::size_t next = header + 1;
    while (rows[next].kind != SidebarRow::Kind::header)
        ++next;
    list.scrollTo(view.model().index(static_cast<int>(next)), QAbstractItemView::PositionAtTop);
    // Moves back by 10 pixels, which puts the next header at y = 10; the assertion on visualRect
    // confirms that the bar counts in pixels.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() - 10);
    QCoreApplication::processEvents();
    const auto* pinned = list.viewport()->findChild<QWidget*>(QStringLiteral("pinnedHeader"));
    ASSERT_NE(pinned, nullptr);
    ASSERT_EQ(list.visualRect(view.model().index(static_cast<int>(next))).top(), 10);
    EXPECT_EQ(view.pinnedHeaderTitle(), rows[header].title);
    // QRect::bottom() is top + height - 1, so 1 is added to get the lower edge. An edge at 10
    // means that the pinned header ends exactly where the arriving one begins.
    EXPECT_EQ(pinned->geometry().bottom() + 1, 10);
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() + 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.pinnedHeaderTitle(), std::nullopt); // the arriving header stands at the top itself

    // A search that leaves fewer rows than the pinned row's index never shows a stale copy.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() - 10);
    ASSERT_NE(view.pinnedHeaderTitle(), std::nullopt);
    view.setSearch(QStringLiteral("ёлкина"));
    // No events are processed after the search, so the pinned copy has to be gone by the time
    // setSearch returns.
    EXPECT_EQ(view.pinnedHeaderTitle(), std::nullopt);
    view.setSearch(QString{});

    list.verticalScrollBar()->setValue(0);
    EXPECT_EQ(view.pinnedHeaderTitle(), std::nullopt);
}

TEST(SidebarViewTest, AFoldChevronTurnsWhenItsRowFolds)
{
    auto store = storeWith({patientWithStudies("studies", "Борисов", 2, 1)});
    SidebarView view(*store);
    view.resize(330, 400);
    view.show();
    // The angle is read from painted frames, so the window has to be on screen before the first
    // reading.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* delegate = qobject_cast<SidebarRowDelegate*>(view.listView().itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // repaint() draws at once, where update() would just schedule it, so the angle belongs to the
    // frame drawn by this very call. The result is optional, hence the has_value() check below.
    const auto paintedAngle = [&view, delegate] {
        view.listView().viewport()->repaint();
        return delegate->chevronAngle("p-studies");
    };
    EXPECT_EQ(paintedAngle(), 0.0);

    // Unfolding turns it over a short spring rather than at once.
    view.rowClicked(1);
    ASSERT_TRUE(paintedAngle().has_value());
    EXPECT_LT(*paintedAngle(), 90.0);
    // Waits up to 200 times 10 ms, about two seconds. The comparison is exact, so the spring has
    // to end on 90 itself and not merely close to it.
    for (int i = 0; i < 200 && paintedAngle() != 90.0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(paintedAngle(), 90.0);

    // With reduced motion it turns at once; a search unfolds it too.
    ui::Accessibility::instance().setReduceMotion(true);
    // The second click folds the row again, and the very next frame must show 0 with no step in
    // between.
    view.rowClicked(1);
    EXPECT_EQ(paintedAngle(), 0.0);
    view.setSearch(QStringLiteral("бор"));
    EXPECT_EQ(paintedAngle(), 90.0);
    // The setting lives in an object shared by the whole process, so it is put back for the tests
    // that run afterwards.
    ui::Accessibility::instance().setReduceMotion(false);
}
