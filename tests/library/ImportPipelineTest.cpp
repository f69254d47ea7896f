// SPDX-License-Identifier: LicenseRef-Quor
#include "library/ImportPipeline.h"
#include "dicom/DicomLoader.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <sys/stat.h>
#include <cstdint>
#include <cstdlib>

namespace quor::library {
namespace {

namespace fs = std::filesystem;

// Computes the reflected CRC-32 that ZIP headers carry, one bit at a time and without a table. The
// register starts at all ones and is inverted at the end, so empty input gives 0. storedZip writes
// the result into both headers of an entry, and a reader that checks sums would turn the archive
// down if the two did not match the data.
std::uint32_t crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0x80 would widen to 0xFFFFFF80 and disturb the
        // upper 24 bits. The cast keeps the byte in the low eight.
        crc ^= static_cast<unsigned char>(c);
        // The subtraction gives a mask: all ones when the lowest bit is set, zero otherwise. The
        // polynomial is thus mixed in for a 1 bit and skipped for a 0 bit without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the low byte first, as ZIP fields require, whatever the byte order of the host. Bits
// above the sixteenth are dropped, so 70000 would be stored as 4464; names and entry counts must
// stay below 65536.
void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, so the four bytes come out in ascending order of weight: 0x04034b50 becomes 50
// 4b 03 04, the "PK" signature that opens a local header.
void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A ZIP archive of stored entries, as any archiver writes it.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Both parts grow in one pass, because the directory record of an entry repeats its checksum
    // and sizes and also needs the position of its local header. They are joined once all entries
    // are written.
    std::string body;
    std::string directory;
    for (const auto& [name, data] : entries) {
        // Taken before the header is appended, so it points at the header and not at the data. The
        // first entry gets 0. After an entry with a 6-byte name and 152 bytes of data, the next
        // gets 30 + 6 + 152 = 188.
        const auto offset = static_cast<std::uint32_t>(body.size());
        const auto crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        const auto nameSize = static_cast<std::uint32_t>(name.size());
        put32(body, 0x04034b50);
        // Flag 0x0800 declares the name to be UTF-8, and the zero after it is the method "stored".
        // Time and date stay zero, which makes the bytes the same on each run.
        put16(body, 20), put16(body, 0x0800), put16(body, 0), put16(body, 0), put16(body, 0);
        // The size is written twice, as compressed and as uncompressed size. The two agree because
        // stored data is not compressed.
        put32(body, crc), put32(body, size), put32(body, size);
        put16(body, nameSize), put16(body, 0);
        body += name + data;
        put32(directory, 0x02014b50);
        put16(directory, 20), put16(directory, 20), put16(directory, 0x0800), put16(directory, 0);
        put16(directory, 0), put16(directory, 0);
        put32(directory, crc), put32(directory, size), put32(directory, size);
        put16(directory, nameSize), put16(directory, 0), put16(directory, 0), put16(directory, 0), put16(directory, 0);
        // The offset is the last fixed field of the record, and the name must follow it directly.
        put32(directory, 0), put32(directory, offset);
        directory += name;
    }
    std::string out = body + directory;
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size())), put16(out, static_cast<std::uint32_t>(entries.size()));
    // The directory begins where the body ends, so the body's length is also the directory's
    // offset. Anything put between the two in `out` would break this.
    put32(out, static_cast<std::uint32_t>(directory.size())), put32(out, static_cast<std::uint32_t>(body.size()));
    put16(out, 0);
    return out;
}

// The smallest input these tests treat as DICOM: a 128-byte preamble, the marker at offset 128 and
// 20 filler bytes, 152 in all. The filler is no real data set, so this suits code that looks for
// the marker, not code that parses the file. The preamble is built by count because a literal
// would end at its first zero byte.
std::string dicomBytes()
{
    return std::string(128, '\0') + "DICM" + std::string(20, 'x');
}

// Gives each test its own temporary folder with the pipeline's work folder at a path inside it.
// The fixture does not create that path, so a test can see whether the pipeline touched it or can
// block it beforehand. Tests choose between pipeline(), which replaces the two file probes with
// predictable ones, and standard(), which runs the real tools.
class ImportPipelineTest : public ::testing::Test {
protected:
    // Both probes are overwritten even if the caller set them; the other tools, such as `expand`,
    // pass through as given. A test that needs real extraction along with the fake vendor format
    // therefore passes standardTools() here.
    ImportPipeline pipeline(ImportPipeline::Tools tools)
    {
        tools.isVendorVolume = [](const fs::path& file) { return file.extension() == ".inv"; };
        // "setup.exe" stands for a self-extracting 7z without being one.
        tools.archiveKind = [](const fs::path& file) -> std::optional<archive::ArchiveKind> {
            if (file.filename() == "setup.exe")
                return archive::ArchiveKind::sevenZip;
            // Other names go to the real detection, so plain.exe, which is empty, is judged by the
            // production code.
            return archive::ArchiveExpander::kindOf(file);
        };
        return ImportPipeline(imports, std::move(tools));
    }
    ImportPipeline standard() { return ImportPipeline(imports, ImportPipeline::standardTools()); }

    // Lists the direct children of the work folder in no particular order. A folder that does not
    // exist gives an empty list, so an empty result means "nothing left behind" whether or not the
    // folder was ever made.
    std::vector<fs::path> importsContent() const
    {
        std::vector<fs::path> out;
        std::error_code ec;
        // The error_code forms of the constructor and of increment() are needed here: the plain
        // ones would throw on a missing or unreadable folder.
        for (fs::directory_iterator it(imports, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            out.push_back(it->path());
        return out;
    }

    // Must stay above `imports`, whose initializer uses it; members are initialized in the order
    // of declaration.
    quor::test::TempDir dir;
    fs::path imports = dir / "imports" / "copy";
};

TEST_F(ImportPipelineTest, ClassifiesByExtensionProbesAndMarker)
{
    // The content is no archive, so the extension decides here, and its upper case must not
    // matter.
    dir.write("in/a.ZIP", "anything");
    dir.write("in/b.rar", "");
    dir.write("in/c.7z", "");
    dir.write("in/vol.inv", "");
    dir.write("in/setup.exe", "");
    dir.write("in/plain.exe", "");
    dir.write("in/marked", dicomBytes());
    // 131 bytes are one too few for a preamble and marker (128 + 4), so this file counts as DICOM
    // by its extension. Its counterpart "short" has the same length but no extension, and is
    // unsupported.
    dir.write("in/short.dcm", std::string(131, 'x'));
    dir.write("in/short", std::string(128, '\0') + "DIC");
    dir.write("in/photo.img", "not dicom at all");
    dir.write("in/notes.txt", "text");
    // A directory with an archive's name: being a folder has to win over the extension.
    fs::create_directories(dir / "in" / "folder.zip");
    // The pipe carries a DICOM extension, so the type of the file must be looked at before its
    // name or content. A wrong order shows up as a test that hangs, not as a failed comparison.
    ASSERT_EQ(::mkfifo((dir / "in" / "pipe.dcm").c_str(), 0600), 0);
    const std::pair<const char*, ImportSourceKind> cases[] = {
        {"folder.zip", ImportSourceKind::folder},
        {"a.ZIP", ImportSourceKind::zip},
        {"b.rar", ImportSourceKind::rar},
        {"c.7z", ImportSourceKind::sevenZip},
        {"vol.inv", ImportSourceKind::vendorVolume},
        {"setup.exe", ImportSourceKind::sevenZip},
        {"plain.exe", ImportSourceKind::unsupported},
        {"marked", ImportSourceKind::dicomFile},
        {"short.dcm", ImportSourceKind::dicomFile},
        {"short", ImportSourceKind::unsupported},
        {"photo.img", ImportSourceKind::dicomFile},
        {"notes.txt", ImportSourceKind::unsupported},
        {"missing.zip", ImportSourceKind::unsupported},
        {"pipe.dcm", ImportSourceKind::unsupported}, // never read: it would block
    };
    const ImportPipeline p = pipeline({});
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(p.classify(dir / "in" / name), kind) << name;
    // The marker probe is also called directly: a file cut inside the marker and a file that does
    // not exist both give false.
    EXPECT_TRUE(dicom::DicomLoader::hasPreamble(dir / "in" / "marked"));
    EXPECT_FALSE(dicom::DicomLoader::hasPreamble(dir / "in" / "short"));
    EXPECT_FALSE(dicom::DicomLoader::hasPreamble(dir / "in" / "missing"));
}

// Follows one pipeline through its ways of finding a folder: a folder stands for itself, a DICOM
// file for the folder it lies in, and a vendor volume for a new folder holding a copy of it.
TEST_F(ImportPipelineTest, FoldersFilesAndUnsupportedInput)
{
    const ImportPipeline p = pipeline({});
    std::vector<std::string> texts;
    auto collect = [&](const std::string& text) { texts.push_back(text); };
    fs::create_directories(dir / "study");
    // The folder is still empty at this point, so resolving a folder does not depend on finding
    // images in it.
    EXPECT_EQ(p.resolveSourceNow(dir / "study", collect), dir / "study");
    dir.write("study/IM1", dicomBytes());
    EXPECT_EQ(p.resolveSourceNow(dir / "study" / "IM1", collect), dir / "study");
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(importsContent().empty()); // nothing copied

    dir.write("vendor/patient.inv", "volume");
    // The collector is left out here, as progress reports are optional.
    const auto isolated = p.resolveSourceNow(dir / "vendor" / "patient.inv");
    ASSERT_TRUE(isolated);
    // The copy lands in a subfolder of its own, imports/<folder>/patient.inv, so opening that
    // folder does not bring in the neighbours of the original file.
    EXPECT_EQ(isolated->parent_path(), imports);
    EXPECT_EQ(quor::test::TempDir::read(*isolated / "patient.inv"), "volume");

    const auto missing = p.resolveSourceNow(dir / "nothing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Не удалось определить тип файла. Откройте папку с DICOM, ZIP, RAR или 7z.");
}

// The obstacle is on the destination side, yet the error is noReadAccess and its sentence names
// the source file, without its path. Code that handles this kind cannot conclude that the source
// itself was unreadable.
TEST_F(ImportPipelineTest, FileThatCannotBeCopiedIsNoReadAccess)
{
    // The work folder cannot be created: a file stands where it should be.
    dir.write("imports/copy", "blocked");
    dir.write("vendor/Иванов.inv", "volume");
    const auto result = pipeline({}).resolveSourceNow(dir / "vendor" / "Иванов.inv");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ImportError::Kind::noReadAccess);
    EXPECT_EQ(result.error().message(),
              "Нет доступа к файлу «Иванов.inv». Проверьте права или скопируйте файлы на рабочий стол.");
}

TEST_F(ImportPipelineTest, RealZipIsUnpackedWithProgressTexts)
{
    // Three entries, one of them not an image: the progress total counts archive entries and not
    // DICOM files.
    dir.write("Снимок.zip", storedZip({{"CT/IM1", dicomBytes()}, {"CT/IM2", dicomBytes()}, {"readme.txt", "hi"}}));
    std::vector<std::string> texts;
    const auto folder =
        standard().resolveSourceNow(dir / "Снимок.zip", [&](const std::string& text) { texts.push_back(text); });
    ASSERT_TRUE(folder) << folder.error().message();
    EXPECT_EQ(folder->parent_path(), imports);
    // Folders inside the archive are kept, so IM2 is found under CT and not at the top.
    EXPECT_EQ(quor::test::TempDir::read(*folder / "CT" / "IM2"), dicomBytes());
    // One text without numbers comes first, then one for each of the three entries: 1 + 3 = 4.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Распаковка архива…");
    EXPECT_EQ(texts[1], "Распаковка архива… 1 из 3");
    EXPECT_EQ(texts[3], "Распаковка архива… 3 из 3");
}

TEST_F(ImportPipelineTest, ExtractionFailuresCarryTheExtractorSentenceAndLeaveNothing)
{
    // Each file has the signature of its format and then breaks off, so it reaches the matching
    // extractor and fails there. The space after the last escape matters: a hex escape swallows
    // any hex digits that follow it.
    dir.write("broken.zip", "PK\x03\x04 truncated");
    dir.write("broken.rar", "Rar!\x1a\x07 truncated");
    dir.write("broken.7z", "7z\xbc\xaf\x27\x1c truncated");
    const ImportPipeline real = standard();
    const std::pair<const char*, ImportError::Kind> cases[] = {
        {"broken.zip", ImportError::Kind::zipExtractFailed},
        {"broken.rar", ImportError::Kind::rarExtractFailed},
        {"broken.7z", ImportError::Kind::sevenZipExtractFailed},
    };
    for (const auto& [name, kind] : cases) {
        const auto result = real.resolveSourceNow(dir / name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().kind, kind);
        EXPECT_FALSE(result.error().text.empty());
        // Checked inside the loop, so leftovers are blamed on the archive that caused them and
        // cannot pass to the next round.
        EXPECT_TRUE(importsContent().empty()) << name;
    }

    // A password-protected RAR: the RAR extractor's sentence follows the pipeline's.
    ImportPipeline::Tools tools;
    // Creates something in the destination before it fails. Without that partial folder, the later
    // check for an empty work folder would not show that the pipeline cleans up after a failed
    // extractor.
    tools.expand = [](archive::ArchiveKind kind, const fs::path&, const fs::path& destination,
                      const ImportPipeline::ExtractProgress&) {
        fs::create_directories(destination / "partial");
        return std::expected<void, archive::ArchiveError>(
            std::unexpect,
            archive::ArchiveError{kind, "RAR-архив защищён паролем. Откройте архив без пароля или обратитесь в клинику."});
    };
    // Calls extract() directly and names the kind itself, so classification plays no part. The
    // fake ignores the file's content.
    const auto locked = pipeline(tools).extract(archive::ArchiveKind::rar, dir / "broken.rar");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message(), "RAR-архив не открылся: RAR-архив защищён паролем. Откройте архив без пароля "
                                        "или обратитесь в клинику.");
    EXPECT_TRUE(importsContent().empty());
    // For a ZIP the extractor's sentence is set between an opening and the advice to unpack by
    // hand; for RAR and 7z it follows the opening and nothing is added. The extra parentheses keep
    // the commas inside the braces from being read as macro arguments.
    EXPECT_EQ((ImportError{ImportError::Kind::zipExtractFailed, "Файл повреждён.", {}}.message()),
              "Архив не открылся: Файл повреждён. Попробуйте распаковать его вручную и открыть папку.");
    EXPECT_EQ((ImportError{ImportError::Kind::sevenZipExtractFailed, "нет места", {}}.message()),
              "Архив 7z не открылся: нет места");
}

// Archives as a clinic receives them, made by Info-ZIP: one locked with a password,
// one whose download stopped half-way. The user reads what is wrong with the file,
// and nothing of it stays in the imports folder.
TEST_F(ImportPipelineTest, LockedAndCutShortZipsSayWhatIsWrong)
{
    dir.write("src/CT/IM0001.dcm", dicomBytes() + std::string(50'000, 'a'));
    dir.write("src/CT/IM0002.dcm", dicomBytes() + std::string(50'000, 'b'));
    // Changing into src first makes the entry names start with CT/ instead of the full temporary
    // path. The command needs `zip` on the PATH and a temporary path without a single quote; if it
    // fails, the assertions below end the test.
    const std::string zip = "cd '" + (dir / "src").string() + "' && zip -q -r ";
    ASSERT_EQ(std::system((zip + "-P secret '" + (dir / "locked.zip").string() + "' CT").c_str()), 0);
    ASSERT_EQ(std::system((zip + "'" + (dir / "whole.zip").string() + "' CT").c_str()), 0);
    const std::string whole = quor::test::TempDir::read(dir / "whole.zip");
    // The record that closes a ZIP and points to its directory stands at the very end, so the
    // first half is certain to lack it.
    dir.write("cut.zip", whole.substr(0, whole.size() / 2));

    const std::pair<const char*, const char*> cases[] = {
        {"locked.zip", "Архив не открылся: Архив защищён паролем. Попробуйте распаковать его вручную и открыть "
                       "папку."},
        {"cut.zip", "Архив не открылся: Архив обрезан или повреждён. Попробуйте распаковать его вручную и открыть "
                    "папку."},
    };
    for (const auto& [name, sentence] : cases) {
        const auto result = standard().resolveSourceNow(dir / name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().message(), sentence);
        EXPECT_TRUE(importsContent().empty()) << name;
    }
}

// What was unpacked or copied for a source that opened nothing may go; the user's
// folder, the folder an opened file lies in and anything outside the work folder stay.
TEST_F(ImportPipelineTest, DiscardsOnlyWhatItMadeForTheSource)
{
    dir.write("user/IM1.dcm", dicomBytes());
    dir.write("user/ct.zip", storedZip({{"CT/IM1", dicomBytes()}}));
    dir.write("user/head.inv", "vendor volume");
    // Real extractors with the fixture's vendor probe: standard() would not do here, since
    // head.inv is a vendor volume only by that probe.
    const ImportPipeline real = pipeline(ImportPipeline::standardTools());
    const auto unpacked = real.resolveSourceNow(dir / "user/ct.zip");
    ASSERT_TRUE(unpacked);
    const auto isolated = real.resolveSourceNow(dir / "user/head.inv");
    ASSERT_TRUE(isolated);
    // Written by hand and not returned by the pipeline, for the row where the source lies in the
    // very folder to be discarded.
    dir.write("imports/copy/inbox-7/IM1", dicomBytes());

    // `goes` tells whether the folder must be gone afterwards. The inbox-7 row shows that lying in
    // the work folder is not enough for deletion: the source must also lie outside the folder.
    const struct {
        fs::path source;
        fs::path folder;
        bool goes;
    } cases[] = {
        {dir / "user", dir / "user", false},                          // an opened folder
        {dir / "user/IM1.dcm", dir / "user", false},                   // the folder of an opened file
        {dir / "user/ct.zip", dir / "user", false},                    // not made by the pipeline
        {dir / "user/ct.zip", imports, false},                         // the work folder itself
        {imports / "inbox-7" / "IM1", imports / "inbox-7", false},     // a file opened from inside it
        {dir / "user/ct.zip", *unpacked, true},
        {dir / "user/head.inv", *isolated, true},
    };
    for (const auto& c : cases) {
        real.discardUnused(c.source, c.folder);
        EXPECT_EQ(fs::exists(c.folder), !c.goes) << c.folder;
    }
    // The folder checks above would also pass for an emptied user folder, so the file in it is
    // checked as well.
    EXPECT_TRUE(fs::exists(dir / "user/IM1.dcm"));
}

TEST_F(ImportPipelineTest, SelfExtractingSevenZipGoesToTheSevenZipExtractor)
{
    ImportPipeline::Tools tools;
    std::vector<std::string> used;
    // Stands in for the extractor and records what it was given. It reports one step of two, which
    // must reach the caller as the second text; the first text, without numbers, is the pipeline's
    // own.
    tools.expand = [&](archive::ArchiveKind kind, const fs::path& archive, const fs::path& destination,
                       const ImportPipeline::ExtractProgress& progress) {
        EXPECT_EQ(kind, archive::ArchiveKind::sevenZip);
        used.push_back(archive.filename().string());
        fs::create_directories(destination);
        progress(1, 2);
        return std::expected<void, archive::ArchiveError>{};
    };
    // The content has no influence, since the fixture's probe recognizes this file by its name.
    dir.write("setup.exe", "MZ");
    std::vector<std::string> texts;
    const auto folder = pipeline(tools).resolveSourceNow(dir / "setup.exe", [&](const std::string& t) { texts.push_back(t); });
    ASSERT_TRUE(folder);
    EXPECT_EQ(used, std::vector<std::string>{"setup.exe"});
    EXPECT_EQ(texts, (std::vector<std::string>{"Распаковка 7z…", "Распаковка 7z… 1 из 2"}));
}

// A plain TEST with its own temporary folder, because the functions here are static and act on the
// whole process instead of on a pipeline object.
TEST(ImportPipelineFolderTest, ProcessWideFolderIsClaimedUnderTheCacheFolder)
{
    quor::test::TempDir dir;
    const char* previous = std::getenv("XDG_CACHE_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    // Afterwards `previous` serves only to tell whether the variable was set.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
    ImportPipeline::prepareImportsFolder();
    const fs::path folder = ImportPipeline::importsFolderURL();
    // The claimed folder is one level below "imports", so the parent is compared and the folder's
    // own name is left open.
    EXPECT_EQ(folder.parent_path(), dir / "Marbelquist2" / "imports");
    EXPECT_TRUE(fs::is_directory(folder));
    ImportPipeline::prepareImportsFolder(); // a second call keeps this copy's folder
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ImportPipeline::importsFolderURL(), folder);
    // Restored because the temporary folder disappears with this test and later tests share the
    // environment. A variable that was unset is removed again instead of being set to an empty
    // value. An ASSERT above that failed would return before reaching this.
    if (previous)
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace quor::library
