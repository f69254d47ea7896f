// SPDX-License-Identifier: LicenseRef-Quor
// The report sheet: remembered fields, notes that are not, its actions and previews.
#include "ReportTestData.h"

#include "report/ReportPDF.h"
#include "report/ReportPages.h"
#include "report/ReportPagesPreview.h"
#include "report/ReportSheet.h"

#include "desktop/UserDefaults.h"
#include "support/TempDir.h"
#include "ui/QuorTextField.h"

#include <QtCore/QTimeZone>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

namespace quor::report {
namespace {

// Finds a text field by its place among the sheet's children: 0 is the organisation and 1 the
// author. A field added before them shifts these numbers. Returns null when the index is too high
// or the editor is not a QLineEdit.
QLineEdit* field(ReportSheet& sheet, int index)
{
    const auto fields = sheet.findChildren<ui::QuorTextField*>();
    return fields.size() > index ? qobject_cast<QLineEdit*>(fields[index]->editor()) : nullptr;
}

void settle()
{
    // qWait keeps the event loop running, so the delayed update can fire. The wait must stay
    // longer than that delay.
    QTest::qWait(200); // the preview follows edits after a short pause
}

TEST(ReportSheet, OrganisationAndAuthorAreRememberedNotesAreNot)
{
    quor::test::TempDir folder;
    desktop::UserDefaults defaults(QString::fromStdString((folder.path() / "settings.ini").string()));
    {
        // The sheet lives only in this block; the second one below can know the values only
        // through `defaults`.
        ReportSheet sheet(test::sampleReport(0), defaults);
        EXPECT_EQ(sheet.clinic(), QString());
        EXPECT_EQ(sheet.doctor(), QString());
        // ASCII only: the test library types no Cyrillic.
        QTest::keyClicks(field(sheet, 0), QStringLiteral("Klinika"));
        QTest::keyClicks(field(sheet, 1), QStringLiteral("Petrov"));
        QTest::keyClicks(sheet.findChild<QPlainTextEdit*>(QStringLiteral("reportNotes")), QStringLiteral("Note"));
        settle();
        // Both fields are stored while the sheet is still open; neither saving a report nor
        // closing the sheet is needed.
        EXPECT_EQ(defaults.value(QStringLiteral("reportClinic")).toString(), QStringLiteral("Klinika"));
        EXPECT_EQ(defaults.value(QStringLiteral("reportDoctor")).toString(), QStringLiteral("Petrov"));
        const ReportData effective = sheet.effectiveData();
        EXPECT_EQ(effective.clinicName, QStringLiteral("Klinika"));
        EXPECT_EQ(effective.notes, QStringLiteral("Note"));
        // What is typed is laid over the report given to the sheet; the patient's data comes
        // through unchanged.
        EXPECT_EQ(effective.patient.name, QStringLiteral("Иванова Анна"));
    }
    ReportSheet again(test::sampleReport(0), defaults);
    EXPECT_EQ(again.clinic(), QStringLiteral("Klinika"));
    EXPECT_EQ(again.doctor(), QStringLiteral("Petrov"));
    // Notes belong to one study, so a new sheet starts without them.
    EXPECT_EQ(again.notes(), QString());
    EXPECT_EQ(field(again, 0)->text(), QStringLiteral("Klinika"));
}

/// Types `text` into the focused `editor` as a keyboard layout delivers it: one key event
/// per character (the test library's key clicks know only ASCII).
void typeAsLayout(QWidget* editor, const QString& text)
{
    // The caller has to show nothing first: the events go straight to the editor, not through the
    // window system.
    editor->setFocus();
    for (const QChar c : text) {
        // No key code stands for these letters, so the character travels in the event's text, from
        // which the editor inserts it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
    }
}

// The next start reads the settings file afresh: organisation and author typed in Russian
// with the marks a name carries come back as typed, in both reports' sheets.
TEST(ReportSheet, OrganisationAndAuthorInRussianComeBackAtTheNextStart)
{
    quor::test::TempDir folder;
    const QString settings = QString::fromStdString((folder.path() / "settings.ini").string());
    // Semicolon, equals sign, quotes, comma and percent sign can have a meaning of their own in a
    // settings file, so a value written without care would come back cut or changed.
    const QString clinic = QStringLiteral("ООО «Улыбка+», ул. Ленина 5/7; корп. \"Б\" = 100%");
    const QString doctor = QStringLiteral("Пётр Ильич Ёлкин-Д'Арк #2");
    {
        // These defaults end with the block, before the same file is opened again as a new start
        // would do.
        desktop::UserDefaults defaults(settings);
        ReportSheet sheet(test::sampleReport(0), defaults);
        typeAsLayout(field(sheet, 0), clinic);
        typeAsLayout(field(sheet, 1), doctor);
        settle();
        EXPECT_EQ(sheet.clinic(), clinic);
    }
    // A new object on the same path, so the values have to come from the file and not from the
    // memory of the first one.
    desktop::UserDefaults restarted(settings);
    ReportSheet again(test::sampleReport(0), restarted);
    EXPECT_EQ(again.clinic(), clinic);
    EXPECT_EQ(again.doctor(), doctor);
    EXPECT_EQ(field(again, 0)->text(), clinic);
    EXPECT_EQ(again.effectiveData().clinicName, clinic);
}

TEST(ReportSheet, SaveIsCtrlSEscapeClosesAndThePreviewFollowsEdits)
{
    quor::test::TempDir folder;
    desktop::UserDefaults defaults(QString::fromStdString((folder.path() / "settings.ini").string()));
    QStringList proposals;
    ReportPDF::Panels panels = ReportPDF::defaultPanels();
    // Only the save panel is replaced. It notes the proposed name and returns an empty path, which
    // counts as cancelling, so no file is written.
    panels.chooseSavePath = [&](QWidget*, const QString&, const QString& proposed) {
        proposals.append(proposed);
        return QString();
    };
    ReportPDF::setPanels(panels);
    // 30 teeth with findings give the five pages expected below: cover, two tooth pages, findings
    // and notes.
    ReportSheet sheet(test::sampleReport(30, 0, true), defaults);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.size(), QSize(940, 720));
    EXPECT_EQ(sheet.preview().pages().size(), 5u);
    EXPECT_EQ(sheet.preview().width(), 641);
    // The preview takes 48 off its width before fitting the 595 pt page: 641 − 48 = 593.
    EXPECT_NEAR(sheet.preview().scale(), 593.0 / 595.0, 1e-9);
    const QRectF first = sheet.preview().pageRect(0);
    EXPECT_DOUBLE_EQ(sheet.preview().pageRect(1).top() - first.bottom(), ReportPagesPreview::kSpacing);

    QTest::keyClick(&sheet, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(proposals.size(), 1);
    // The name begins with the short series ID; a date follows it and is not checked here because
    // it may change from run to run.
    EXPECT_TRUE(proposals[0].startsWith(QStringLiteral("Отчёт_1A2B3C4D_"))) << proposals[0].toStdString();
    EXPECT_TRUE(proposals[0].endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(sheet.isVisible()); // saving leaves the sheet open

    // A long note adds pages to the preview.
    auto* notes = sheet.findChild<QPlainTextEdit*>(QStringLiteral("reportNotes"));
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines.append(QStringLiteral("Строка"));
    // Text set by code must reach the preview just as typed text does.
    notes->setPlainText(lines.join(QLatin1Char('\n')));
    settle();
    // Before this the report had five pages; more than that shows the preview was laid out again
    // from the new note.
    EXPECT_GT(sheet.preview().pages().size(), 5u);

    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    // The installed panel writes to a local list, so the defaults have to return before this test
    // ends.
    ReportPDF::setPanels(ReportPDF::defaultPanels());
}

TEST(ReportSheet, PreviewScaleAndSuggestedName)
{
    // The scale is (width − 48) / 595, held between 0.4 and 1. Width 286 gives exactly 238 / 595 =
    // 0.4; 250 would give about 0.34 and is raised to 0.4; 700 would give about 1.10 and is
    // lowered to 1.
    const std::pair<double, double> scales[] = {{641, 593.0 / 595.0}, {400, 352.0 / 595.0}, {250, 0.4}, {286, 0.4},
                                                {700, 1.0}};
    for (const auto& [width, scale] : scales)
        EXPECT_NEAR(ReportPagesPreview::previewScale(width), scale, 1e-9) << width;

    // 01:30 three hours east of UTC is still the previous day in UTC.
    const QDateTime early(QDate(2024, 3, 5), QTime(1, 30), QTimeZone(3 * 3600));
    // The date in the name is taken in UTC: 01:30 on 5 March less three hours is 22:30 on 4 March.
    EXPECT_EQ(ReportSheet::suggestedFileName(QStringLiteral("1A2B3C4D"), early),
              QStringLiteral("Отчёт_1A2B3C4D_2024-03-04"));
}

} // namespace
} // namespace quor::report
