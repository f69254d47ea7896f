// SPDX-License-Identifier: LicenseRef-Quor
#include "library/ReceivedPackage.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quor::library {
namespace {

namespace fs = std::filesystem;

// Checks how a received file's kind is told from its name and first bytes, and how a received
// folder is prepared for import. The tests work on real files in a temporary directory, because
// classification reads them and inspection renames extensionless archives on disk. Inspection also
// reports whether anything is left to import and which archives cannot be opened; the last test
// fixes the wording of the notice about such archives.
TEST(ReceivedPackageTest, ClassifiesByExtensionThenByFirstBytes)
{
    quor::test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        // The first five files are empty, so their extension alone has to settle the kind, in
        // upper or lower case.
        ReceivedFileKind kind;
    } cases[] = {
        {"a.ZIP", "", ReceivedFileKind::zip},
        {"a.rar", "", ReceivedFileKind::rar},
        {"a.7z", "", ReceivedFileKind::sevenZip},
        {"scan.tar.gz", "", ReceivedFileKind::unopenableArchive},
        {"a.TGZ", "", ReceivedFileKind::unopenableArchive},
        {"a.bz2", "PK\x03\x04", ReceivedFileKind::unopenableArchive},
        {"a.dcm", "PK\x03\x04", ReceivedFileKind::other},     // an extension decides, not the bytes
        {"IM0001", "PK\x03\x04rest", ReceivedFileKind::zip},  // no extension: the bytes decide
        {"IM0002", "Rar!\x1A", ReceivedFileKind::rar},
        {"IM0003", "7z\xBC\xAF\x27\x1C", ReceivedFileKind::sevenZip},
        {"IM0004", "\x1F\x8B\x08", ReceivedFileKind::unopenableArchive},
        {"IM0005", "DICM", ReceivedFileKind::other},
        {"IM.0006", "PK\x03\x04", ReceivedFileKind::zip},     // ".0006" has no letter
        {"IM.abcdef", "PK\x03\x04", ReceivedFileKind::zip},   // six characters is no extension
        {"empty", "", ReceivedFileKind::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyReceivedFile(dir.write(c.name, c.bytes)), c.kind) << c.name;
    // A file that cannot be read is no error here, just not an archive.
    EXPECT_EQ(classifyReceivedFile(dir / "missing"), ReceivedFileKind::other);
    // A pipe without a writer is looked at, not waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until someone opens it for writing, so a plain
    // open would hang the test rather than fail it.
    EXPECT_EQ(classifyReceivedFile(dir / "pipe"), ReceivedFileKind::other);
}

TEST(ReceivedPackageTest, InspectsAndNamesArchivesThatArrivedWithoutExtension)
{
    quor::test::TempDir dir;
    dir.write("pkg/IM0001", "DICM");
    dir.write("pkg/.hidden/scan", std::string("PK\x03\x04", 4));
    dir.write("pkg/b.tar.gz", "");
    dir.write("pkg/a.xz", "");
    // These bytes call for the name "taken.rar", which the next file already has.
    dir.write("pkg/taken", std::string("Rar!", 4));
    dir.write("pkg/taken.rar", "keep me");
    const PackageContents contents = inspectPackageFolder(dir / "pkg");
    EXPECT_TRUE(contents.hasCandidates);
    // The names come back sorted, although "b.tar.gz" was written first.
    EXPECT_EQ(contents.unopenableArchives, (std::vector<std::string>{"a.xz", "b.tar.gz"}));
    // The archive is renamed, not copied, and files inside hidden folders are handled too.
    EXPECT_TRUE(fs::exists(dir / "pkg/.hidden/scan.zip"));
    EXPECT_FALSE(fs::exists(dir / "pkg/.hidden/scan"));
    // A name already taken is never overwritten.
    EXPECT_EQ(quor::test::TempDir::read(dir / "pkg/taken.rar"), "keep me");
    EXPECT_TRUE(fs::exists(dir / "pkg/taken"));

    dir.write("only/scan.tar.gz", "");
    const PackageContents archivesOnly = inspectPackageFolder(dir / "only");
    // A folder with nothing but unopenable archives has nothing to import.
    EXPECT_FALSE(archivesOnly.hasCandidates);
    EXPECT_FALSE(inspectPackageFolder(dir / "missing").hasCandidates);
}

TEST(ReceivedPackageTest, ArchiveNotices)
{
    EXPECT_EQ(packageArchivesMessage({"scan.tar.gz"}),
              "Архив «scan.tar.gz» Quor не открывает — распакуйте его и отправьте папкой.");
    // Only the first three names are quoted; "d.gz" is left out, and the wording changes to the
    // plural.
    EXPECT_EQ(packageArchivesMessage({"a.gz", "b.gz", "c.gz", "d.gz"}),
              "Архивы «a.gz», «b.gz», «c.gz» Quor не открывает — распакуйте их и отправьте папкой.");
}

} // namespace
} // namespace quor::library
