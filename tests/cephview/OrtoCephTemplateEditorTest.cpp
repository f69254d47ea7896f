// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephTemplateEditor.h"
#include "cephview/OrtoCephTemplatesView.h"

#include "support/TempDir.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

namespace quor::cephview {
namespace {

using ceph::CephLandmark;
using ceph::OrtoCephMethod;
using Editor = OrtoCephTemplateEditor;

// Checks the template editor by itself and then the sheet that hosts it beside the list of stored
// templates. The editor keeps hand-picked points, chosen metric rows and a title, and on saving
// passes a finished template to a callback that may refuse it. The sheet connects that callback to
// a library file, and either applies the result and closes or goes back to the list. Saving over a
// stored template needs the version the caller last saw, so several tests keep an older copy on
// purpose.
std::vector<CephLandmark> listedPoints(const Editor& editor)
{
    std::vector<CephLandmark> out;
    for (const auto& section : editor.pointSections())
        for (const auto& item : section.items)
            out.push_back(item.landmark);
    return out;
}

const Editor::MetricItem& item(const std::vector<Editor::MetricItem>& items, std::string_view metricID)
{
    // The result refers into the vector passed in, so callers keep that list in a variable for as
    // long as they use the item.
    const auto found = std::ranges::find_if(items, [&](const auto& i) { return i.row.metricID == metricID; });
    EXPECT_NE(found, items.end()) << metricID;
    return *found;
}

TEST(OrtoCephTemplateEditorTest, PointsSearchAndNeededLandmarks)
{
    // No template means a new one; the save and cancel callbacks stay empty because this test uses
    // neither.
    Editor editor(std::nullopt, {}, {});
    EXPECT_EQ(editor.heading(), QStringLiteral("Создать шаблон"));
    EXPECT_EQ(editor.saveTitle(), QStringLiteral("Сохранить и применить"));
    EXPECT_EQ(editor.countsText(), QStringLiteral("Точки: 0  ·  Показатели: 0"));
    ASSERT_EQ(editor.pointSections().size(), 3u);
    EXPECT_EQ(editor.pointSections()[2].items.front().landmark, CephLandmark::Ad);

    // Blanks around the query are cut, and the apostrophe counts: only PogS is listed, not every
    // code that starts with Pog.
    editor.setQuery(QStringLiteral("  Pog'  "));
    EXPECT_EQ(listedPoints(editor), std::vector<CephLandmark>{CephLandmark::PogS});
    editor.setQuery(QStringLiteral("N'"));
    EXPECT_EQ(listedPoints(editor), std::vector<CephLandmark>{CephLandmark::Ns});
    editor.setQuery(QStringLiteral(" \n "));
    // A query of blanks filters nothing, so the full list returns.
    EXPECT_EQ(listedPoints(editor).size(), 50u);

    // A picked point stays picked when a metric also needs it, and after the metric goes.
    editor.setPointOn(CephLandmark::A, true);
    editor.setSection(Editor::Section::metrics);
    editor.setAuthor(OrtoCephMethod::wits);
    const auto wits = editor.metricItems();
    ASSERT_EQ(wits.size(), 1u);
    editor.setMetricOn(wits.front().row, true);
    // A is both picked and needed by the metric but is counted once: 1 picked + 6 needed - 1
    // shared = 6.
    EXPECT_EQ(editor.pointCount(), 6u); // A, B, U4, L4, U6, L6
    const auto sections = editor.pointSections();
    const auto b = std::ranges::find(sections[0].items, CephLandmark::B, &Editor::PointItem::landmark);
    // B was never picked; it shows as on only because the metric needs it.
    EXPECT_TRUE(b->on && b->needed);
    editor.setMetricOn(wits.front().row, false);
    // Needed points are not written into the picked set, so switching the metric off leaves just
    // A.
    EXPECT_EQ(editor.pointIDs(), std::set<std::string>{"A"});
    EXPECT_EQ(editor.pointCount(), 1u);
}

TEST(OrtoCephTemplateEditorTest, MetricVariantsReplaceEachOtherInPlace)
{
    Editor editor(std::nullopt, {}, {});
    editor.setQuery(QStringLiteral("x"));
    editor.setSection(Editor::Section::metrics);
    EXPECT_TRUE(editor.query().isEmpty()); // a new section starts without a search

    editor.setAuthor(OrtoCephMethod::slavicek);
    const auto slavicek = editor.metricItems();
    EXPECT_EQ(item(slavicek, "Wits").secondLine, QStringLiteral("Норма: 0 ± 2"));
    // The order of these two calls fixes the rows: SNA at 0 and Wits at 1.
    editor.setMetricOn(item(slavicek, "SNA").row, true);
    editor.setMetricOn(item(slavicek, "Wits").row, true);

    editor.setAuthor(OrtoCephMethod::wits);
    const auto wits = editor.metricItems();
    // The same metric is already chosen from another author. This variant is shown as off, and its
    // second line names the author in use instead of the norm.
    EXPECT_EQ(item(wits, "Wits").secondLine, QStringLiteral("Уже выбран вариант: Славичек"));
    EXPECT_FALSE(item(wits, "Wits").on);
    editor.setMetricOn(item(wits, "Wits").row, true); // replaces Slavicek's at its place
    // Still two rows: a metric is held once, whoever its author is.
    ASSERT_EQ(editor.rows().size(), 2u);
    EXPECT_EQ(editor.rows()[1].author, "Wits");
    // The whole row is exchanged, its norm settings included, not just the author's name.
    EXPECT_TRUE(editor.rows()[1].usesSexNorm);

    // This list ignores the author filter: Slavicek's row appears although the author is still set
    // to wits.
    editor.setSelectedMetricsOnly(true);
    const auto chosen = editor.metricItems();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].secondLine, QStringLiteral("Славичек"));
    editor.setMetricOn(chosen[0].row, false);
    // The list was copied before the first row went, so its second item is still good to use here.
    editor.setMetricOn(chosen[1].row, false);
    EXPECT_TRUE(editor.metricItems().empty());
    // A metric id that is not known serves as its own title.
    EXPECT_EQ(Editor::metricTitle("NoSuchMetric"), QStringLiteral("NoSuchMetric"));
}

TEST(OrtoCephTemplateEditorTest, SaveHandsOverTheTrimmedTemplateAndShowsFailures)
{
    const ceph::OrtoCephTemplate stored{core::Uuid::random(), "Контроль", {"S", "unknown"}, {}};
    std::vector<ceph::OrtoCephTemplate> saved;
    bool refuse = true;
    Editor editor(stored,
                  [&](const ceph::OrtoCephTemplate& t) -> std::expected<void, OrtoCephTemplateFailure> {
                      // Recorded before the answer is given, so refused attempts count too; that
                      // is why two are expected at the end.
                      saved.push_back(t);
                      if (refuse)
                          return std::unexpected(OrtoCephTemplateFailure{OrtoCephTemplateFailure::Kind::duplicateTitle});
                      return {};
                  },
                  {});
    EXPECT_EQ(editor.heading(), QStringLiteral("Изменить шаблон"));
    EXPECT_EQ(editor.pointCount(), 2u); // the unknown code counts, though listed nowhere
    editor.setTitle(QStringLiteral("  Новое имя \n"));
    editor.save();
    // The refusal is shown in the editor, which keeps its contents, so the next save can succeed
    // without retyping.
    EXPECT_EQ(editor.error(), QStringLiteral("Шаблон с таким названием уже есть."));
    refuse = false;
    editor.save();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved.back().title, "Новое имя");
    // The id is kept, so the library can replace the stored template instead of adding another.
    EXPECT_EQ(saved.back().id, stored.id);
    // The unknown code survives the edit, although the editor has no row for it.
    EXPECT_EQ(saved.back().pointIDs, stored.pointIDs);
}

// Opens sheets on a library file in a temporary folder and records what they apply and how often
// they ask to close. The sheets refer to its members, so it must outlive them.
struct SheetFixture {
    quor::test::TempDir dir;
    OrtoCephTemplateLibrary library{dir / "orto-ceph-templates.json"};
    std::vector<ceph::OrtoCephTemplate> applied;
    int closed = 0;

    // The second argument is the template in use on the picture, which may be older than the
    // stored one with the same id.
    std::unique_ptr<OrtoCephTemplatesView> open(OrtoCephTemplatesView::Route route,
                                                std::optional<ceph::OrtoCephTemplate> current)
    {
        return std::make_unique<OrtoCephTemplatesView>(
            route, library, std::move(current), [this](const ceph::OrtoCephTemplate& t) { applied.push_back(t); },
            [this] { ++closed; });
    }
    ceph::OrtoCephTemplate add(std::string title)
    {
        const ceph::OrtoCephTemplate templ{core::Uuid::random(), std::move(title), {"S"}, {}};
        // Passing no earlier version marks this as a new template.
        EXPECT_TRUE(library.save(templ, std::nullopt));
        return templ;
    }
};

TEST(OrtoCephTemplatesViewTest, ListSelectionApplyAndStaleVersions)
{
    SheetFixture f;
    auto empty = f.open(OrtoCephTemplatesView::Route::library, std::nullopt);
    EXPECT_FALSE(empty->selectedTemplate());
    EXPECT_FALSE(empty->canApply());
    empty->runCancelAction();
    EXPECT_EQ(f.closed, 1);

    const auto applied = f.add("Контроль");
    auto same = f.open(OrtoCephTemplatesView::Route::library, applied);
    EXPECT_EQ(same->selectedTemplate(), applied);
    // The stored version is exactly the one in use, so there is nothing to apply.
    EXPECT_FALSE(same->canApply());
    EXPECT_FALSE(same->staleNote());
    same->runDefaultAction(); // Return does nothing while "Применить" is off
    EXPECT_TRUE(f.applied.empty());

    ceph::OrtoCephTemplate edited = applied;
    edited.pointIDs.insert("N");
    // The old copy is passed as the version being replaced; the save depends on it matching the
    // file.
    ASSERT_TRUE(f.library.save(edited, applied));
    auto newer = f.open(OrtoCephTemplatesView::Route::library, applied);
    EXPECT_EQ(newer->staleNote(), QStringLiteral("На снимке используется сохранённая версия «Контроль»."));
    // The row is found by id, so the selection is the newer version while the sheet was given the
    // older one.
    EXPECT_EQ(newer->selectedTemplate(), edited);
    EXPECT_TRUE(newer->canApply());
    newer->runDefaultAction();
    EXPECT_EQ(f.applied, std::vector<ceph::OrtoCephTemplate>{edited});
    // One close came from the cancel above and one from applying; the Return that did nothing
    // added none.
    EXPECT_EQ(f.closed, 2);

    // Deleting: the selection clears; deleting a version already gone shows the store's message.
    auto list = f.open(OrtoCephTemplatesView::Route::library, std::nullopt);
    list->setSelectedID(edited.id);
    list->confirmRemoval(edited);
    EXPECT_FALSE(list->selectedID());
    list->confirmRemoval(edited);
    EXPECT_EQ(list->message(), QStringLiteral("Шаблон изменился в другом окне. Откройте его заново."));
    auto gone = f.open(OrtoCephTemplatesView::Route::library, applied);
    // The template in use has been deleted from the library: the note still appears, but there is
    // no row to select.
    EXPECT_TRUE(gone->staleNote());
    EXPECT_FALSE(gone->selectedTemplate());
    EXPECT_EQ(OrtoCephTemplatesView::rowCounts(edited), QStringLiteral("2 точек · 0 показателей"));
}

TEST(OrtoCephTemplatesViewTest, CreateRouteSavesAppliesOnceAndCloses)
{
    SheetFixture f;
    auto cancelled = f.open(OrtoCephTemplatesView::Route::create, std::nullopt);
    // This route starts in the editor, and cancelling there closes the sheet instead of showing
    // the list.
    ASSERT_TRUE(cancelled->showsEditor());
    cancelled->runCancelAction();
    EXPECT_EQ(f.closed, 1);
    EXPECT_TRUE(f.applied.empty());

    auto sheet = f.open(OrtoCephTemplatesView::Route::create, std::nullopt);
    sheet->editor()->setTitle(QStringLiteral("Мой"));
    // The default action saves while the editor is open. The refusal leaves the sheet open and
    // applies nothing.
    sheet->runDefaultAction(); // no point yet: the editor shows the store's message
    EXPECT_EQ(sheet->editor()->error(),
              QStringLiteral("Введите название до 64 знаков и выберите точки или показатели."));
    sheet->editor()->setPointOn(CephLandmark::S, true);
    sheet->runDefaultAction();
    ASSERT_EQ(f.applied.size(), 1u);
    EXPECT_EQ(f.applied.front().title, "Мой");
    EXPECT_EQ(f.library.templates().size(), 1u);
    // One close from the cancelled sheet and one from this save; the refused attempt did not
    // close.
    EXPECT_EQ(f.closed, 2);

    // Route library: editing returns to the list with the row still selected.
    auto list = f.open(OrtoCephTemplatesView::Route::library, std::nullopt);
    list->setSelectedID(f.applied.front().id);
    list->edit();
    ASSERT_TRUE(list->showsEditor());
    list->editor()->setTitle(QStringLiteral("Мой 2"));
    list->runDefaultAction();
    // Runs queued events first, so a return to the list that goes through the event loop has
    // happened before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->showsEditor());
    // The selection goes by id, so it holds through the change of title.
    EXPECT_EQ(list->selectedTemplate()->title, "Мой 2");
}

} // namespace
} // namespace quor::cephview
