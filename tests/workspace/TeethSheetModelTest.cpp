// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/TeethSheetModel.h"

#include <QtGui/QUndoStack>

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using teeth::FindingSource;
using teeth::ToothLabel;

// The tests edit a list of tooth labels through TeethSheetModel, which holds no list of its own
// here: it reads a copy through one callback and hands a whole new list back through another.
// Labels are addressed by id, so rows may be sorted or the list replaced between calls. A
// successful edit writes the list, reports one change and, when a QUndoStack is given, leaves one
// step on it; undo and redo write and report in the same way.
ToothLabel label(std::int64_t fdi, FindingSource source = FindingSource::model)
{
    ToothLabel l;
    // A fresh id on every call keeps two labels with the same number distinct, which the sorting,
    // duplicate and delete tests rely on.
    l.id = core::Uuid::random();
    l.fdi = fdi;
    l.source = source;
    l.confidence = 0.8;
    l.centroidMM = {1, 2, 3};
    return l;
}

/// The workspace side: the labels and how often it was told of a change.
struct Workspace {
    std::vector<ToothLabel> labels;
    int changes = 0;
    QUndoStack undo;
    // The callbacks capture `this`, so a Workspace must stay where it was built. The model is
    // declared last because it takes the address of `undo`; it is therefore also destroyed first,
    // while the members it refers to still exist.
    TeethSheetModel sheet{{[this] { return labels; }, [this](std::vector<ToothLabel> l) { labels = std::move(l); }},
                          [this] { ++changes; },
                          &undo};
};

std::vector<std::int64_t> sortedNumbers(const Workspace& w)
{
    std::vector<std::int64_t> numbers;
    // The ids come from the current list, so the lookup below finds a label for each of them.
    for (const core::Uuid& id : w.sheet.sortedIDs())
        numbers.push_back(w.sheet.label(id)->fdi);
    return numbers;
}

TEST(TeethSheetModelTest, RowsSortByNumberKeepingListOrderOfEqualNumbers)
{
    Workspace w;
    w.labels = {label(21), label(11), label(48), label(11)};
    EXPECT_EQ(sortedNumbers(w), (std::vector<std::int64_t>{11, 11, 21, 48}));
    const auto ids = w.sheet.sortedIDs();
    // The two labels numbered 11 stand at indices 1 and 3 and must come out in that order, so the
    // sort has to be stable.
    EXPECT_EQ(ids[0], w.labels[1].id);
    EXPECT_EQ(ids[1], w.labels[3].id);
}

TEST(TeethSheetModelTest, TypedNumberMarksTheLabelAsSetByHandInOneStep)
{
    Workspace w;
    w.labels = {label(11), label(21), label(48)};
    // A copy, because the edit replaces the list and this is compared with the result of the undo
    // later.
    const ToothLabel original = w.labels[1];
    // Taken before the edit so that the time stored in the label can be bracketed between two
    // readings of the same clock.
    const double before = TeethSheetModel::referenceNow();
    // The blanks around the number are ignored.
    EXPECT_EQ(w.sheet.setFdi(original.id, QStringLiteral(" 36 ")), FdiEditResult::changed);
    EXPECT_EQ(w.changes, 1);
    // This reference is good only until the list is next replaced. The checks after undo and redo
    // index `w.labels` again for that reason.
    const ToothLabel& edited = w.labels[1];
    EXPECT_EQ(edited.fdi, 36);
    EXPECT_EQ(edited.source, FindingSource::user);
    ASSERT_TRUE(edited.editedAt.has_value());
    EXPECT_GE(*edited.editedAt, before);
    EXPECT_LE(*edited.editedAt, TeethSheetModel::referenceNow());
    EXPECT_EQ(edited.centroidMM, original.centroidMM);
    EXPECT_EQ(sortedNumbers(w), (std::vector<std::int64_t>{11, 36, 48}));

    ASSERT_EQ(w.undo.count(), 1);
    // Undo restores the whole label, its source and edit time included, and counts as a change of
    // its own, so the count goes 1, 2, 3 over edit, undo and redo.
    w.undo.undo();
    EXPECT_EQ(w.labels[1], original);
    EXPECT_EQ(w.changes, 2);
    w.undo.redo();
    EXPECT_EQ(w.labels[1].fdi, 36);
    EXPECT_EQ(w.changes, 3);
}

TEST(TeethSheetModelTest, RejectedInputChangesNothing)
{
    struct Case {
        const char* text;
        FdiEditResult result;
    };
    // Three kinds of refusal: text that is no whole number, whole numbers that name no tooth, and
    // the number the label already has. 56 fails although 55 is valid, as the deciduous quadrants
    // end at 5 while the permanent ones end at 8.
    const Case cases[] = {
        {"abc", FdiEditResult::notNumber}, {"", FdiEditResult::notNumber},  {"3.5", FdiEditResult::notNumber},
        {"0", FdiEditResult::invalidFdi},  {"-11", FdiEditResult::invalidFdi}, {"19", FdiEditResult::invalidFdi},
        {"10", FdiEditResult::invalidFdi}, {"56", FdiEditResult::invalidFdi}, {"91", FdiEditResult::invalidFdi},
        {"21", FdiEditResult::unchanged},
    };
    for (const Case& c : cases) {
        // A new workspace for each case, so the counts of changes and undo steps start at zero and
        // one case cannot hide another.
        Workspace w;
        w.labels = {label(21)};
        const auto before = w.labels;
        EXPECT_EQ(w.sheet.setFdi(w.labels[0].id, QString::fromUtf8(c.text)), c.result) << c.text;
        EXPECT_EQ(w.labels, before) << c.text;
        EXPECT_EQ(w.changes, 0) << c.text;
        EXPECT_EQ(w.undo.count(), 0) << c.text;
    }
    for (const std::int64_t fdi : {11, 18, 41, 48, 51, 55, 85})
        EXPECT_TRUE(TeethSheetModel::isValidFdi(fdi)) << fdi;
}

TEST(TeethSheetModelTest, DuplicateNumbersAreAcceptedWithAWarning)
{
    Workspace w;
    w.labels = {label(11), label(21)};
    EXPECT_FALSE(w.sheet.duplicateWarning(w.labels[1].id));
    EXPECT_EQ(w.sheet.setFdi(w.labels[1].id, QStringLiteral("11")), FdiEditResult::changed);
    // The warning is symmetric: the label that was not touched gets it as well as the edited one.
    EXPECT_EQ(w.sheet.duplicateWarning(w.labels[0].id), QStringLiteral("Номер 11 есть и у другого зуба"));
    EXPECT_EQ(w.sheet.duplicateWarning(w.labels[1].id), QStringLiteral("Номер 11 есть и у другого зуба"));
}

TEST(TeethSheetModelTest, EditsFollowTheLabelIdAcrossARenumbering)
{
    Workspace w;
    const ToothLabel kept = label(21);
    w.labels = {label(11), kept};
    // A numbering run replaces the list while the row of `kept` is open: a new label
    // now sits at its old index.
    const ToothLabel fresh = label(31);
    // Written straight into the list, past the model, so it adds neither a change nor an undo
    // step. `kept` moves from index 1 to 0, and an edit by remembered index would hit `fresh`.
    w.labels = {kept, fresh};
    EXPECT_EQ(w.sheet.setFdi(kept.id, QStringLiteral("22")), FdiEditResult::changed);
    EXPECT_EQ(w.labels[0].fdi, 22);
    EXPECT_EQ(w.labels[1], fresh);

    // A row whose label is gone does nothing.
    w.labels = {fresh};
    // The edit above made this 1. It is compared below to show that calls for a missing id report
    // no change.
    const int changes = w.changes;
    EXPECT_EQ(w.sheet.setFdi(kept.id, QStringLiteral("23")), FdiEditResult::noLabel);
    EXPECT_FALSE(w.sheet.deleteLabel(kept.id));
    EXPECT_EQ(w.labels, std::vector{fresh});
    EXPECT_EQ(w.changes, changes);
    // The old step no longer fits the list: undoing it leaves the new labels alone.
    w.undo.undo();
    EXPECT_EQ(w.labels, std::vector{fresh});
}

TEST(TeethSheetModelTest, DeleteRemovesExactlyThatLabelAndClearEmptiesAll)
{
    Workspace w;
    w.labels = {label(11), label(11), label(21)};
    const auto all = w.labels;
    // Both 11s match by number, so only the id can tell which one goes.
    EXPECT_TRUE(w.sheet.deleteLabel(all[1].id));
    EXPECT_EQ(w.labels, (std::vector{all[0], all[2]}));
    EXPECT_EQ(w.changes, 1);

    EXPECT_TRUE(w.sheet.clearAll());
    EXPECT_TRUE(w.labels.empty());
    EXPECT_EQ(w.changes, 2);
    // Clearing an empty list returns false, reports nothing and leaves no undo step. A step left
    // here would be taken back by the first undo below, and the list would still be empty after
    // it.
    EXPECT_FALSE(w.sheet.clearAll());
    EXPECT_EQ(w.changes, 2);

    w.undo.undo();
    EXPECT_EQ(w.labels, (std::vector{all[0], all[2]}));
    w.undo.undo();
    EXPECT_EQ(w.labels, all);
    // Two edits and two undos, one report each.
    EXPECT_EQ(w.changes, 4);
}

TEST(TeethSheetModelTest, WorksWithoutAnUndoStack)
{
    std::vector<ToothLabel> labels{label(11)};
    int changes = 0;
    // Without the third argument there is no undo stack, and the edit must still be written and
    // reported. The callbacks refer to the locals above, which therefore have to be declared
    // before the model.
    TeethSheetModel sheet({[&] { return labels; }, [&](std::vector<ToothLabel> l) { labels = std::move(l); }},
                          [&] { ++changes; });
    EXPECT_EQ(sheet.setFdi(labels[0].id, QStringLiteral("12")), FdiEditResult::changed);
    EXPECT_EQ(labels[0].fdi, 12);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace quor::workspace
