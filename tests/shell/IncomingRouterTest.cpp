// SPDX-License-Identifier: LicenseRef-Quor
// Where dropped and opened items go: the CT library or the scan library.
#include "shell/IncomingRouter.h"

#include "support/TempDir.h"

#include <QtCore/QProcess>
#include <gtest/gtest.h>

namespace quor::shell {
namespace {

namespace fs = std::filesystem;

const std::string dicom = std::string(128, '\0') + "DICM" + std::string(64, 'x');
const std::string mesh = "solid tooth\nendsolid tooth\n";

/// Packs a folder below `dir` into `<name>.zip` with the system's zip tool, its
/// `items` in the order given (the whole folder when none are named).
fs::path zipFolder(const quor::test::TempDir& dir, const std::string& name, const QStringList& items = {QStringLiteral(".")})
{
    QProcess zip;
    zip.setWorkingDirectory(QString::fromStdString((dir / name).string()));
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-r"),
                                                 QString::fromStdString((dir / (name + ".zip")).string())} + items);
    EXPECT_TRUE(zip.waitForFinished(10000));
    EXPECT_EQ(zip.exitCode(), 0);
    return dir / (name + ".zip");
}

TEST(IncomingRouterTest, StudiesAndScansGoWhereTheirContentSays)
{
    quor::test::TempDir dir;
    // Folders.
    dir.write("ct/IMG0001", dicom);
    dir.write("ct/readme.html", "<html>Просмотрщик</html>");
    dir.write("disk/DICOMDIR", "x");
    dir.write("disk/viewer/index.htm", "<html/>");
    dir.write("scan/deep/er/Upper.STL", mesh);
    dir.write("export/case.html", "<html/>");
    dir.write("export/assets/model.js", "//");
    dir.write("other/notes.txt", "x");
    // ZIP archives made from folders.
    dir.write("zct/series/IM1", dicom);
    dir.write("zct/index.html", "<html/>");
    dir.write("zdcm/a/b.dcm", "not really");
    dir.write("zdcm/b.ply", mesh);
    dir.write("zscan/jaw/lower.obj", mesh);
    dir.write("zplain/IM1", dicom);
    // A vendor disk zipped whole: its viewer's libraries and help pages are listed
    // before the slices, which have no extension.
    dir.write("zdisk/AUTORUN.INF", "[autorun]");
    for (int i = 0; i < 40; ++i)
        dir.write("zdisk/CS Viewer/lib" + std::to_string(i) + ".dll", std::string(300, 'm'));
    dir.write("zdisk/CS Viewer/help/index.html", "<html/>");
    dir.write("zdisk/DICOM/IM000001", dicom);
    dir.write("zdisk/DICOM/IM000002", dicom);
    const struct {
        fs::path item;
        IncomingKind kind;
    } cases[] = {
        {dir / "ct", IncomingKind::ctStudy},        // an HTML readme beside DICOM stays CT
        {dir / "disk", IncomingKind::ctStudy},      // a DICOMDIR disk with an HTML viewer
        {dir / "scan", IncomingKind::scan},         // a mesh at any depth, any letter case
        {dir / "export", IncomingKind::scan},       // an HTML scan export
        {dir / "other", IncomingKind::ctStudy},     // nothing known: the CT library says why
        {zipFolder(dir, "zct"), IncomingKind::ctStudy},
        {zipFolder(dir, "zdcm"), IncomingKind::ctStudy},
        {zipFolder(dir, "zscan"), IncomingKind::scan},
        {zipFolder(dir, "zplain"), IncomingKind::ctStudy},
        {zipFolder(dir, "zdisk", {QStringLiteral("AUTORUN.INF"), QStringLiteral("CS Viewer"), QStringLiteral("DICOM")}),
         IncomingKind::ctStudy},
        {dir.write("one.Ply", mesh), IncomingKind::scan},
        {dir.write("one.htm", "<html/>"), IncomingKind::scan},
        {dir.write("IM0001", dicom), IncomingKind::ctStudy},
        {dir.write("study.rar", "Rar!"), IncomingKind::ctStudy},
        {dir.write("broken.zip", "PK not really"), IncomingKind::ctStudy},
        {dir / "missing.stl", IncomingKind::scan},
        {dir / "missing", IncomingKind::ctStudy},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyIncoming(c.item), c.kind) << c.item;
}

} // namespace
} // namespace quor::shell
