// SPDX-License-Identifier: LicenseRef-Quor
// The save panel's extension: added when the typed name lacks it, and never replacing a
// file of the completed name unasked.
#include "ui/SaveFilePanel.h"

#include "support/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quor::ui {
namespace {

// Completes a path from the patterns of a file filter, then runs the blocking save dialog with a
// scripted user. Since askSaveFileName returns only when its dialogs are closed, ModalAnswers has
// to exist before the call; its timer fires inside the dialogs' event loop and hands each modal
// window to the next step. The steps come from small factory functions, one per user action. Tests
// then compare the returned path, and the number of steps answered shows which dialogs appeared.
TEST(PathWithFilterExtension, AddsTheChosenFiltersExtensionUnlessTheNameHasOneOfTheFilters)
{
    constexpr const char* kImages = "PNG (*.png);;JPEG (*.jpg *.jpeg)";
    struct Case {
        const char* path;
        const char* chosen;
        const char* all;
        const char* expected;
    };
    // An ending counts as an extension only if a listed filter has it, in any letter case. So
    // ".2026" stays part of the name and ".pdf" is added, while ".PDF" is left alone. A trailing
    // dot is not doubled, the first pattern of the chosen filter supplies the ending, and neither
    // a bare "*" nor an empty path gets one.
    const Case cases[] = {
        {"/d/Отчёт", "PDF (*.pdf)", "PDF (*.pdf)", "/d/Отчёт.pdf"},
        {"/d/Иванов 12.05.2026", "PDF (*.pdf)", "PDF (*.pdf)", "/d/Иванов 12.05.2026.pdf"},
        {"/d/Отчёт.PDF", "PDF (*.pdf)", "PDF (*.pdf)", "/d/Отчёт.PDF"},
        {"/d/Отчёт.", "PDF (*.pdf)", "PDF (*.pdf)", "/d/Отчёт.pdf"},
        {"/d/снимок", "*.tif", "*.tif", "/d/снимок.tif"},
        {"/d/вид", "JPEG (*.jpg *.jpeg)", kImages, "/d/вид.jpg"},
        {"/d/вид.jpeg", "PNG (*.png)", kImages, "/d/вид.jpeg"}, // a name of another listed filter stays
        {"/d/вид.tiff", "PNG (*.png)", kImages, "/d/вид.tiff.png"},
        {"/d.pdf/вид", "PDF (*.pdf)", "PDF (*.pdf)", "/d.pdf/вид.pdf"}, // the folder's name is not the file's
        {"/d/что угодно", "Все файлы (*)", "Все файлы (*)", "/d/что угодно"},
        {"", "PDF (*.pdf)", "PDF (*.pdf)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathWithFilterExtension(QString::fromUtf8(c.path), QString::fromUtf8(c.chosen), QString::fromUtf8(c.all)),
                  QString::fromUtf8(c.expected))
            << c.path;
    // Called without a separate list of all filters: the first pattern of the first filter,
    // "*.png", is used.
    EXPECT_EQ(pathWithFilterExtension(QStringLiteral("/d/вид"), QString::fromUtf8(kImages)), QStringLiteral("/d/вид.png"));
}

/// Answers the modal windows as they come, one step each, polling the event loop.
class ModalAnswers {
public:
    // The steps are tried strictly in order, so their sequence is the expected sequence of
    // dialogs.
    explicit ModalAnswers(std::vector<std::function<bool(QWidget*)>> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A step that returns false did not find its window and is tried again at the next
            // tick. Once the steps run out, a further dialog is left unanswered and the call keeps
            // waiting.
            if (modal && m_next < m_steps.size() && m_steps[m_next](modal))
                ++m_next;
        });
        m_timer.start(20);
    }
    // Compared with the number of steps to prove that each expected dialog really came up.
    std::size_t answered() const { return m_next; }

private:
    std::vector<std::function<bool(QWidget*)>> m_steps;
    std::size_t m_next = 0;
    // Declared last, so it is destroyed first and cannot fire on steps that are already gone.
    QTimer m_timer;
};

// The path is captured by value because the step runs later, from the timer. Any modal window
// other than a file dialog is refused, which leaves the step pending.
std::function<bool(QWidget*)> typeInPanel(const QString& path)
{
    return [path](QWidget* modal) {
        auto* panel = qobject_cast<QFileDialog*>(modal);
        if (!panel)
            return false;
        panel->selectFile(path);
        QMetaObject::invokeMethod(panel, "accept"); // protected in the panel, a slot of every dialog
        return true;
    };
}

std::function<bool(QWidget*)> cancelPanel()
{
    return [](QWidget* modal) {
        auto* panel = qobject_cast<QFileDialog*>(modal);
        if (!panel)
            return false;
        panel->reject();
        return true;
    };
}

// The caller's string must outlive the dialog, as the step writes the question into it. The button
// is found by its exact label; if none matches, the step stays pending.
std::function<bool(QWidget*)> pressInQuestion(const QString& button, QString* asked)
{
    return [button, asked](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        *asked = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) {
                b->click();
                return true;
            }
        return false;
    };
}

// Names no button, so the outcome shows which one the question treats as its default.
std::function<bool(QWidget*)> pressReturnInQuestion()
{
    return [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        QTest::keyClick(box, Qt::Key_Return);
        return true;
    };
}

/// Notes the folder the panel opened in and accepts the name it proposes, as a Return does.
std::function<bool(QWidget*)> acceptProposal(QString* openedIn)
{
    return [openedIn](QWidget* modal) {
        auto* panel = qobject_cast<QFileDialog*>(modal);
        if (!panel)
            return false;
        *openedIn = panel->directory().absolutePath();
        // Nothing is typed beforehand, so what gets accepted is the dialog's own proposal.
        QMetaObject::invokeMethod(panel, "accept");
        return true;
    };
}

TEST(AskSaveFileName, AProposalInAMissingFolderOpensInTheNearestFolderThatExists)
{
    // A fresh account has no Pictures folder: the panel fell back to the working folder.
    quor::test::TempDir dir;
    const QString home = QString::fromStdString(dir.path().string());
    const QString filter = QStringLiteral("PNG (*.png)");
    struct Case {
        const char* proposed; // under the account's folder
        const char* openedIn;
    };
    // An empty second entry means the account's folder itself. "/Pictures/снимок.png" therefore
    // opens there and is saved as "/снимок.png" under it, and two missing levels are climbed in
    // the same way.
    const Case cases[] = {
        {"/Pictures/снимок.png", ""},
        {"/Нет папки/и этой нет/снимок.png", ""},
        {"/Мои снимки/снимок.png", "/Мои снимки"}, // one that exists stays
    };
    ASSERT_TRUE(QDir(home).mkdir(QStringLiteral("Мои снимки")));
    for (const Case& c : cases) {
        QString openedIn;
        ModalAnswers answers({acceptProposal(&openedIn)});
        const QString saved = askSaveFileName(nullptr, QStringLiteral("Сохранить снимок"),
                                              home + QString::fromUtf8(c.proposed), filter);
        const QString folder = home + QString::fromUtf8(c.openedIn);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(openedIn.toStdString(), folder.toStdString()) << c.proposed;
        EXPECT_EQ(saved.toStdString(), (folder + QStringLiteral("/снимок.png")).toStdString()) << c.proposed;
    }
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Pictures"))) << "no folder is made unasked";
}

TEST(AskSaveFileName, TheCompletedNameIsReplacedOnlyWhenTheUserSaysSo)
{
    quor::test::TempDir dir;
    const QString typed = QString::fromStdString((dir.path() / "Иванов").string());
    const QString completed = typed + QStringLiteral(".pdf");
    const QString filter = QStringLiteral("PDF (*.pdf)");

    // Nothing of the completed name: no question.
    {
        ModalAnswers answers({typeInPanel(typed)});
        EXPECT_EQ(askSaveFileName(nullptr, QStringLiteral("Сохранить отчёт"), typed, filter), completed);
        // One step answered means the panel closed without a question.
        EXPECT_EQ(answers.answered(), 1u);
    }

    // Creates a file under the completed name, not the typed one, so the clash appears only after
    // the extension has been added.
    QFile existing(completed);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    QString asked;
    // "Отмена" brings the panel back; cancelling it saves nothing.
    {
        // The third step can succeed only if the panel opens a second time after the question is
        // declined.
        ModalAnswers answers({typeInPanel(typed), pressInQuestion(QStringLiteral("Отмена"), &asked), cancelPanel()});
        EXPECT_TRUE(askSaveFileName(nullptr, QStringLiteral("Сохранить отчёт"), typed, filter).isEmpty());
        EXPECT_EQ(answers.answered(), 3u);
        EXPECT_EQ(asked, QStringLiteral("Файл «Иванов.pdf» уже существует. Заменить его?"));
    }
    // Return in the question keeps the file, as "Отмена" does.
    {
        ModalAnswers answers({typeInPanel(typed), pressReturnInQuestion(), cancelPanel()});
        EXPECT_TRUE(askSaveFileName(nullptr, QStringLiteral("Сохранить отчёт"), typed, filter).isEmpty());
        EXPECT_EQ(answers.answered(), 3u);
    }
    {
        // Agreeing ends the exchange after two steps, and the completed path is returned, not the
        // typed one.
        ModalAnswers answers({typeInPanel(typed), pressInQuestion(QStringLiteral("Заменить"), &asked)});
        EXPECT_EQ(askSaveFileName(nullptr, QStringLiteral("Сохранить отчёт"), typed, filter), completed);
        EXPECT_EQ(answers.answered(), 2u);
    }
    // Read after the replacement was agreed to: the function just returns a path, and the content
    // is still what was written above.
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("kept")) << "asking writes nothing";
}

} // namespace
} // namespace quor::ui
