// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/OpenPanel.h"

#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace quor::shell {
namespace {

namespace fs = std::filesystem;

/// The shown panel in a study folder beside an archive, a DICOM file without an
/// extension and a nested folder, with its name field and "Открыть" button.
struct PanelFixture {
    // Declared before the panel, so the panel is destroyed first and never outlives the folder
    // object it shows.
    quor::test::TempDir dir;
    QFileDialog panel;
    // Both pointers belong to the panel and stay null when the lookup fails, so a test asserts
    // them before use.
    QLineEdit* field = nullptr;
    QPushButton* open = nullptr;

    PanelFixture()
    {
        dir.write("head.zip", "PK\x03\x04");
        dir.write("IM0001", "DICM");
        dir.write("Пациент Иванов/scan.7z", "7z");
        // The panel is prepared before it is shown, and events are processed before the lookups,
        // so its widgets are in place by then.
        OpenPanel::prepare(panel);
        panel.setDirectory(QString::fromStdString(dir.path().string()));
        panel.show();
        QCoreApplication::processEvents();
        // This is the object name Qt gives the name field in its own widget dialog. A native
        // dialog has no such child, and the field would stay null.
        field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (auto* box = panel.findChild<QDialogButtonBox*>())
            open = box->button(QDialogButtonBox::Open);
    }
};

TEST(OpenPanelTest, ATypedOrPastedPathOfAFileOrFolderCanBeOpened)
{
    const auto inDir = [](const PanelFixture& f, const char* name) {
        return QString::fromStdString((f.dir.path() / name).string());
    };
    const struct {
        const char* what;
        // A function rather than a string, because each case has its own temporary folder and the
        // full path is known only once the fixture exists.
        std::function<QString(const PanelFixture&)> typed;
        const char* opened; ///< below the folder; null when "Открыть" must stay disabled
    } cases[] = {
        {"an archive's full path", [&](const PanelFixture& f) { return inDir(f, "head.zip"); }, "head.zip"},
        {"a pasted, quoted path with spaces and Cyrillic",
         [&](const PanelFixture& f) { return QLatin1Char('"') + inDir(f, "Пациент Иванов/scan.7z") + QLatin1Char('"'); },
         "Пациент Иванов/scan.7z"},
        {"a DICOM file's name in the shown folder", [](const PanelFixture&) { return QStringLiteral("IM0001"); },
         "IM0001"},
        {"a folder's full path", [&](const PanelFixture& f) { return inDir(f, "Пациент Иванов"); }, "Пациент Иванов"},
        {"a path that does not exist", [&](const PanelFixture& f) { return inDir(f, "нет.zip"); }, nullptr},
    };
    for (const auto& c : cases) {
        // A new panel for each case keeps a selection or result of the previous one from passing
        // the checks.
        PanelFixture f;
        ASSERT_TRUE(f.field && f.open) << c.what;
        f.field->setText(c.typed(f));
        QCoreApplication::processEvents();
        EXPECT_EQ(f.open->isEnabled(), c.opened != nullptr) << c.what;
        if (!c.opened)
            continue;
        f.open->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.panel.result(), QDialog::Accepted) << c.what;
        ASSERT_FALSE(f.panel.selectedFiles().isEmpty()) << c.what;
        // Both sides are made canonical, so a symbolic link in the temporary path or a different
        // spelling does not count as another file.
        EXPECT_EQ(fs::weakly_canonical(fs::path(f.panel.selectedFiles().front().toStdString())),
                  fs::weakly_canonical(f.dir.path() / c.opened))
            << c.what;
    }
}

TEST(OpenPanelTest, TypedPathsAreUnquotedAndTakenInTheShownFolder)
{
    const QString dir = QStringLiteral("/data/studies");
    // Outer spaces and quotes are dropped, a bare name is taken in the shown folder, and a leading
    // ~ becomes the home folder. Blank text gives an empty path, not the shown folder.
    const struct {
        QString typed;
        fs::path path;
    } cases[] = {
        {QStringLiteral("  /a/b.zip "), "/a/b.zip"},
        {QStringLiteral("\"/a/с пробелом.rar\""), "/a/с пробелом.rar"},
        {QStringLiteral("b.zip"), "/data/studies/b.zip"},
        {QStringLiteral("~/x.7z"), fs::path(QDir::homePath().toStdString()) / "x.7z"},
        {QStringLiteral("   "), fs::path()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenPanel::typedPath(c.typed, dir), c.path) << c.typed.toStdString();
}

} // namespace
} // namespace quor::shell
