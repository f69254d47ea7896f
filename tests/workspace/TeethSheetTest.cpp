// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/TeethSheet.h"

#include "ui/QuorAIBadge.h"
#include "ui/QuorBanner.h"
#include "ui/QuorButton.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using teeth::FindingSource;
using teeth::ToothLabel;

// These tests operate the TeethSheet widget through its child widgets: they type into a row's
// field or click the clear button, then read labels, badges and texts back. The fixture owns the
// label list and passes the sheet callbacks to read, replace and report it. An edit makes the
// sheet rebuild its rows later, from the event loop, so settleSheet() has to run before the
// children are looked at again, and a field pointer from before it must not be reused.
ToothLabel sheetLabel(std::int64_t fdi)
{
    ToothLabel l;
    l.id = core::Uuid::random();
    l.fdi = fdi;
    l.confidence = 0.9;
    return l;
}

/// Runs the deferred rebuild and deletes the rows it replaced.
void settleSheet()
{
    // The order matters: the rebuild queues the old rows for deletion, and processEvents() leaves
    // such deletions in the queue. Without the second call findChildren() would still count the
    // replaced rows.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct SheetFixture {
    std::vector<ToothLabel> labels;
    int changes = 0;
    // Declared last, so it is destroyed first, while the list and the counter its callbacks use
    // still exist.
    std::unique_ptr<TeethSheet> sheet;

    explicit SheetFixture(std::vector<ToothLabel> initial) : labels(std::move(initial))
    {
        // Built in the body, once `labels` is filled, as the callbacks read that member. They
        // capture `this`, so the fixture must not move.
        sheet = std::make_unique<TeethSheet>(
            ToothLabelsBinding{[this] { return labels; }, [this](std::vector<ToothLabel> l) { labels = std::move(l); }},
            [this] { ++changes; });
    }
    // Does what a user does by typing and leaving the field. setText() does not emit
    // editingFinished, so the signal is sent by hand. A missing field ends this method only; the
    // calling test runs on.
    void type(const core::Uuid& id, const QString& text)
    {
        QLineEdit* field = sheet->fieldOf(id);
        ASSERT_NE(field, nullptr);
        field->setText(text);
        emit field->editingFinished();
        settleSheet();
    }
    // Finds the count by its look: the first QLabel whose text starts with a digit. The tooth
    // numbers sit in line edits and are not searched. Without a match the result is an empty
    // string, which fails the comparison in the tests.
    QString countText() const
    {
        for (QLabel* l : sheet->findChildren<QLabel*>())
            if (!l->text().isEmpty() && l->text().front().isDigit())
                return l->text();
        return {};
    }
    // Takes the first button of this type found among the sheet's children, so another QuorButton
    // placed in the sheet could be picked instead.
    ui::QuorButton* clearButton() const { return sheet->findChild<ui::QuorButton*>(); }
};

TEST(TeethSheetTest, EmptySheetShowsZeroAndTheEmptyState)
{
    SheetFixture f({});
    EXPECT_EQ(f.countText(), QStringLiteral("0"));
    EXPECT_NE(f.sheet->findChild<ui::QuorEmptyState*>(), nullptr);
    EXPECT_FALSE(f.clearButton()->isEnabled());
    EXPECT_EQ(f.sheet->size(), QSize(340, 460));
}

TEST(TeethSheetTest, TypingANumberStoresItAndRebuildsTheRowAsSetByHand)
{
    SheetFixture f({sheetLabel(21), sheetLabel(11), sheetLabel(48)});
    EXPECT_EQ(f.countText(), QStringLiteral("3"));
    // sheetLabel() leaves the source at its default, and such a label carries the badge.
    EXPECT_EQ(f.sheet->findChildren<ui::QuorAIBadge*>().size(), 3);
    const core::Uuid id = f.labels[2].id;
    f.type(id, QStringLiteral("36"));
    EXPECT_EQ(f.labels[2].fdi, 36);
    EXPECT_EQ(f.labels[2].source, FindingSource::user);
    EXPECT_EQ(f.changes, 1);
    // Looked up again by id because the row was rebuilt. It stops the test here, as the next line
    // uses the pointer.
    ASSERT_NE(f.sheet->fieldOf(id), nullptr);
    EXPECT_EQ(f.sheet->fieldOf(id)->text(), QStringLiteral("36"));
    // The edited row swaps its badge for the note that it was corrected by hand, so 3 badges
    // become 2.
    EXPECT_EQ(f.sheet->findChildren<ui::QuorAIBadge*>().size(), 2);
    bool byHand = false;
    for (QLabel* l : f.sheet->findChildren<QLabel*>())
        byHand = byHand || l->text() == QStringLiteral("правка вручную");
    EXPECT_TRUE(byHand);
}

TEST(TeethSheetTest, RefusedNumbersRestoreTheFieldAndSayWhy)
{
    SheetFixture f({sheetLabel(21), sheetLabel(11)});
    const core::Uuid id = f.labels[0].id;
    // 99 names no tooth: the list is not written, the field goes back to 21 and the notice gives
    // the reason.
    f.type(id, QStringLiteral("99"));
    EXPECT_EQ(f.labels[0].fdi, 21);
    EXPECT_EQ(f.changes, 0);
    EXPECT_EQ(f.sheet->fieldOf(id)->text(), QStringLiteral("21"));
    EXPECT_EQ(f.sheet->notice(), TeethSheetModel::invalidFdiMessage());

    // A number another tooth already has is accepted. Success clears the earlier notice, and the
    // duplicate is told by the field's tooltip instead.
    f.type(id, QStringLiteral("11"));
    EXPECT_EQ(f.labels[0].fdi, 11);
    EXPECT_TRUE(f.sheet->notice().isEmpty());
    EXPECT_EQ(f.sheet->fieldOf(id)->toolTip(), QStringLiteral("Номер 11 есть и у другого зуба"));
}

TEST(TeethSheetTest, ClearAllAsksFirst)
{
    SheetFixture f({sheetLabel(21), sheetLabel(11)});
    bool answer = false;
    int asked = 0;
    // The callback stands in for the question to the user. It reads `answer` by reference, so the
    // same callback can refuse the first click and accept the second.
    f.sheet->setConfirmClear([&] {
        ++asked;
        return answer;
    });
    emit f.clearButton()->clicked();
    EXPECT_EQ(f.labels.size(), 2u);
    EXPECT_EQ(f.changes, 0);
    answer = true;
    emit f.clearButton()->clicked();
    // Needed for the empty state checked below, which appears with the rebuild; the list itself is
    // already cleared by the click.
    settleSheet();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(f.labels.empty());
    EXPECT_EQ(f.changes, 1);
    EXPECT_NE(f.sheet->findChild<ui::QuorEmptyState*>(), nullptr);
    EXPECT_FALSE(f.clearButton()->isEnabled());
}

} // namespace
} // namespace quor::workspace
