// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/ToolbarToothNote.h"

#include "support/TempDir.h"
#include "ui/QuorButton.h"
#include "workspace/teeth/ToothNoteEditor.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using teeth::ToothLabel;
using teeth::ToothNotesDocument;

// Puts the toolbar's note chip and its note editor over a notes document whose writes end in a
// switchable result. Each test changes the document or `diskWorks` and reads the widget straight
// away, without running the event loop, so updates have to arrive synchronously. The `Notes`
// object comes first in each test and is therefore destroyed after the widgets that share its
// document.
ToothLabel tooth(std::int64_t fdi)
{
    ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = fdi;
    label.centroidMM = {1, 2, 3};
    return label;
}

struct Notes {
    quor::test::TempDir dir;
    std::shared_ptr<ToothNotesDocument> document = *ToothNotesDocument::load(dir / "s.notes.json");
    bool diskWorks = true;
    Notes()
    {
        // The lambda holds `this`, so a `Notes` has to stay where it was built: a copy would share
        // a document that still reads the first object's flag.
        document->setWriter([this](const std::filesystem::path&, const std::string&) { return diskWorks; });
    }
};

TEST(ToolbarToothNoteTest, ChipShowsTwoLinesAtMostAndOpensTheEditor)
{
    Notes notes;
    const ToothLabel label = tooth(21);
    notes.document->upsert("Скол", label, std::nullopt);
    std::optional<core::Uuid> opened;
    ToolbarToothNote chip(notes.document, label, [&](const core::Uuid& id) { opened = id; });
    EXPECT_EQ(chip.shownLines(), QStringList{QStringLiteral("Скол")});
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Редактировать заметку к зубу 21. Скол"));
    const int shortWidth = chip.width();
    EXPECT_LT(shortWidth, 300);

    // Long enough to overflow the second line. The first source line stays alone, the other two
    // are joined by a space and cut with an ellipsis, while the accessible name keeps the whole
    // text.
    const std::string longText(400, 'a');
    notes.document->upsert("первая строка\nвторая строка\nтретья строка " + longText, label, std::nullopt);
    const QStringList lines = chip.shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("первая строка"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("вторая строка третья")));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(chip.width(), 300);
    EXPECT_TRUE(chip.accessibleName().endsWith(QString::fromStdString(longText)));

    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(opened, label.id);
}

TEST(ToolbarToothNoteTest, EditorRetriesAFailedSaveBeforeItCanClose)
{
    Notes notes;
    const ToothLabel label = tooth(36);
    int closes = 0;
    ToolbarToothNoteEditor editor(notes.document, label, [&] { ++closes; });
    EXPECT_EQ(editor.width(), 326);
    EXPECT_FALSE(editor.showsRetry());
    EXPECT_TRUE(editor.doneButton()->isEnabled());

    notes.diskWorks = false;
    editor.editor()->insertPlainText(QStringLiteral("x"));
    EXPECT_TRUE(editor.showsRetry());
    EXPECT_FALSE(editor.doneButton()->isEnabled());

    notes.diskWorks = true;
    editor.retry();
    EXPECT_FALSE(editor.showsRetry());
    EXPECT_TRUE(editor.doneButton()->isEnabled());
    // Emitting the signal skips the button's enabled check, so the expectation just above is what
    // proves that Done can be pressed.
    emit editor.doneButton()->clicked();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(notes.document->note(label.id)->text, "x");
}

} // namespace
} // namespace quor::workspace
