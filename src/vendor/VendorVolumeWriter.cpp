// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/VendorVolumeWriter.h"

#include "dicom/DicomWriter.h"
#include "vendor/VendorText.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quor::vendor {

namespace {

// Maximum value lengths in bytes of the VRs whose values come from vendor files.
constexpr std::size_t maxCS = 16;
constexpr std::size_t maxLO = 64;
constexpr std::size_t maxPN = 64;
constexpr std::size_t maxDA = 8;
constexpr std::size_t maxTM = 14;

// Has to be called directly after the failed call, before another one can overwrite errno.
std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// Passes the text on without blanking backslashes, so they can separate values. Text from a source
// file goes through appendSourceText instead, where a backslash would otherwise split one value
// into two.
void appendText(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::string_view vr,
                std::string_view text)
{
    dicom::appendDicomElement(buffers.dataSet, group, element, vr, dicom::dicomValueData(text, vr));
}

// A text copied from the source, cleaned and cut to the VR's length.
void appendSourceText(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::string_view vr,
                      std::string_view text, std::size_t maxBytes)
{
    appendText(buffers, group, element, vr, VendorText::dicomValue(text, maxBytes));
}

// The low byte comes first, as in a little-endian data set: 512 is written as 00 02.
void appendUS(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::uint16_t value)
{
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(value & 0xFFu),
                                            static_cast<std::uint8_t>(value >> 8)};
    dicom::appendDicomElement(buffers.dataSet, group, element, "US", bytes);
}

// The span refers to the caller's braced list, which lives until the full call expression ends, so
// it must not be kept beyond the call.
void appendDS(dicom::Part10Buffers& buffers, std::uint16_t group, std::uint16_t element, std::initializer_list<double> values)
{
    dicom::appendDecimalStringElement(buffers, group, element, std::span<const double>(values.begin(), values.size()));
}

std::expected<void, std::error_code> writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    // write may take fewer bytes than it was offered; each round goes on with the rest until none
    // is left.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // offered again.
            if (errno == EINTR)
                continue;
            return std::unexpected(lastError());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// Writes to a hidden temporary file beside the target and renames it over the target,
// so a reader never sees a half-written slice.
std::expected<void, std::error_code> writeFileAtomically(const std::filesystem::path& target,
                                                         std::initializer_list<std::span<const std::uint8_t>> parts)
{
    // Staying in the target's folder keeps the rename within one file system, which it needs to
    // replace the target in one step. GAL00001.dcm is first written as .GAL00001.dcm.part.
    const auto temporary = target.parent_path() / ("." + target.filename().string() + ".part");
    // Truncation clears a temporary file that an interrupted run may have left under the same
    // name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(lastError());
    std::expected<void, std::error_code> written;
    // After a failed part the remaining ones are skipped, but control still reaches the close and
    // the clean-up below.
    for (const auto part : parts) {
        if (written)
            written = writeAll(fd, part);
    }
    // Closing can report a write error that was delayed until now. An earlier error is kept, as it
    // is nearer to the cause.
    if (::close(fd) != 0 && written)
        written = std::unexpected(lastError());
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0)
        written = std::unexpected(lastError());
    // The error code is already stored in the result, so a change of errno by unlink does not
    // matter. An existing target is untouched on this path.
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

} // namespace

VendorVolumeUIDs VendorVolumeUIDs::fromSeed(std::string_view seed)
{
    VendorVolumeUIDs uids;
    uids.base = dicom::derivedDicomUID(seed);
    uids.study = uids.base + ".1";
    uids.series = uids.base + ".2";
    uids.frameOfReference = uids.base + ".3";
    return uids;
}

// The number is the last UID component, so two slices of one volume must not share a number.
std::string VendorVolumeUIDs::sopInstance(std::int64_t sliceNumber) const
{
    return base + ".4." + std::to_string(sliceNumber);
}

// The UIDs are derived from m_volume, not from the parameter, which has been moved from by then.
// This relies on m_volume being declared before m_uids, since members are initialised in
// declaration order.
VendorVolumeWriter::VendorVolumeWriter(VendorVolume volume, std::filesystem::path folder, bool createdFolder)
    : m_volume(std::move(volume)),
      m_uids(VendorVolumeUIDs::fromSeed(m_volume.uidSeed)),
      m_folder(std::move(folder)),
      m_createdFolder(createdFolder)
{
}

// Written by hand because a default move would copy m_finished unchanged, and the moved-from
// writer's destructor would still run its clean-up. The return from create goes through this move.
VendorVolumeWriter::VendorVolumeWriter(VendorVolumeWriter&& other) noexcept
    : m_volume(std::move(other.m_volume)),
      m_uids(std::move(other.m_uids)),
      m_folder(std::move(other.m_folder)),
      m_createdFolder(other.m_createdFolder),
      m_finished(other.m_finished),
      m_written(std::move(other.m_written)),
      m_sources(std::move(other.m_sources))
{
    // The moved-from writer owns nothing any more.
    other.m_finished = true;
}

std::expected<VendorVolumeWriter, VendorConversionError> VendorVolumeWriter::create(VendorVolume volume,
                                                                                    std::filesystem::path folder)
{
    std::error_code error;
    // This must be asked before the folder is created, since afterwards the answer would be yes in
    // both cases. It decides whether the destructor may remove the whole folder or only the
    // written files.
    const bool existed = std::filesystem::is_directory(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        // The path can turn out not to be a folder without an error code being set, so one is
        // supplied for the report.
        if (!error)
            error = std::make_error_code(std::errc::not_a_directory);
        return std::unexpected(VendorConversionError::fileSystem(
            volume.format, VendorConversionError::Operation::createFolder, folder, error));
    }
    return VendorVolumeWriter(std::move(volume), std::move(folder), !existed);
}

VendorVolumeWriter::~VendorVolumeWriter()
{
    if (m_finished)
        return;
    // The overloads that take an error code report failures through it instead of throwing, which
    // a destructor must not do.
    std::error_code ignored;
    // Everything inside goes with the folder, including files that did not come from this writer.
    // Parent folders created along with it stay.
    if (m_createdFolder) {
        std::filesystem::remove_all(m_folder, ignored);
        return;
    }
    // The folder was there before, so its other contents are left alone.
    for (const auto& file : m_written)
        std::filesystem::remove(file, ignored);
}

// The caller passes rows x columns x 2 bytes, for example 524288 for a slice of 512 x 512. After
// an error the earlier slices remain on disk until the writer is destroyed without finish.
std::expected<void, VendorConversionError> VendorVolumeWriter::writeSlice(std::int64_t sliceNumber,
                                                                          const std::array<double, 3>& positionMM,
                                                                          std::span<const std::uint8_t> pixels)
{
    const auto target = m_folder / sliceFileName(m_volume.format, sliceNumber);
    // The file is its short head (preamble and meta group) followed by the data set,
    // written as they are rather than joined into one more copy of the pixels.
    const auto buffers = sliceBuffers(m_volume, m_uids, sliceNumber, positionMM, pixels);
    const auto head = dicom::part10FileData(buffers.fileMeta, {});
    if (auto written = writeFileAtomically(target, {head, buffers.dataSet}); !written) {
        return std::unexpected(VendorConversionError::fileSystem(
            m_volume.format, VendorConversionError::Operation::writeFile, target, written.error()));
    }
    // Recorded only after the rename succeeded, so the list holds complete files. Each slice
    // number should be written once: a repeat replaces the file but still adds to the count that
    // finish returns.
    m_written.push_back(target);
    return {};
}

// The shared pointer keeps the mapping alive as long as the writer. It must not be null, because
// finish dereferences it.
void VendorVolumeWriter::watchSource(std::shared_ptr<const core::MappedFile> source)
{
    m_sources.push_back(std::move(source));
}

std::expected<std::int64_t, VendorConversionError> VendorVolumeWriter::finish()
{
    // The check comes after the last slice because a source can shrink at any moment while it is
    // read. Returning here leaves m_finished false, so the destructor removes the output.
    for (const auto& source : m_sources) {
        if (!source->intact()) {
            return std::unexpected(VendorConversionError::fileSystem(m_volume.format,
                                                                     VendorConversionError::Operation::readSource,
                                                                     source->path(), core::MappedFile::shrunkError()));
        }
    }
    // From here on the destructor leaves the files and the folder in place.
    m_finished = true;
    return static_cast<std::int64_t>(m_written.size());
}

std::string VendorVolumeWriter::sliceFileName(VendorFormat format, std::int64_t sliceNumber)
{
    const char* prefix = "GAL";
    switch (format) {
    case VendorFormat::galileos: prefix = "GAL"; break;
    case VendorFormat::inVivo: prefix = "INV"; break;
    case VendorFormat::morita: prefix = "MOR"; break;
    case VendorFormat::nnt: prefix = "NNT"; break;
    }
    std::array<char, 64> name{};
    // Padding to five digits makes the names sort in slice order up to 99999; slice 100000 gets
    // six digits. The cast matches the format, since std::int64_t need not be long long.
    std::snprintf(name.data(), name.size(), "%s%05lld.dcm", prefix, static_cast<long long>(sliceNumber));
    return name.data();
}

// Builds the slice through the same sliceBuffers call as writeSlice, but joins head and data set
// in one vector, which costs another copy of the pixels.
std::vector<std::uint8_t> VendorVolumeWriter::sliceFileData(const VendorVolume& volume, const VendorVolumeUIDs& uids,
                                                            std::int64_t sliceNumber,
                                                            const std::array<double, 3>& positionMM,
                                                            std::span<const std::uint8_t> pixels)
{
    const auto buffers = sliceBuffers(volume, uids, sliceNumber, positionMM, pixels);
    return dicom::part10FileData(buffers.fileMeta, buffers.dataSet);
}

// Each append adds to the end of the data set, and DICOM wants the elements in ascending tag
// order, so the order of the calls below is the order in the file. A new element has to go in at
// its tag's place.
dicom::Part10Buffers VendorVolumeWriter::sliceBuffers(const VendorVolume& volume, const VendorVolumeUIDs& uids,
                                               std::int64_t sliceNumber, const std::array<double, 3>& positionMM,
                                               std::span<const std::uint8_t> pixels)
{
    const std::string sopInstanceUID = uids.sopInstance(sliceNumber);
    // The meta group and element (0008,0018) must carry the same instance UID, so both take it
    // from this one string.
    auto buffers = dicom::makeFileMetaGroup(dicom::ctImageStorageUID, sopInstanceUID, dicom::quorImplementationClassUID);
    // Reserving the pixel size plus room for the other elements avoids growing, and so copying,
    // the buffer when the pixels are added.
    buffers.dataSet.reserve(2048 + pixels.size());
    // Attributes that the CT image definition requires to be present (type 2, and
    // laterality, which validators expect when no body part is named) are written
    // empty when the source has no value, so that the files validate.
    appendText(buffers, 0x0008, 0x0005, "CS", "ISO_IR 192");
    // The backslashes separate three values, so this must not go through appendSourceText, which
    // would turn them into blanks.
    appendText(buffers, 0x0008, 0x0008, "CS", "DERIVED\\SECONDARY\\AXIAL");
    appendText(buffers, 0x0008, 0x0016, "UI", dicom::ctImageStorageUID);
    appendText(buffers, 0x0008, 0x0018, "UI", sopInstanceUID);
    // Source texts are cleaned and cut but not checked for form, so the converter has to supply
    // dates and times already in DICOM form.
    appendSourceText(buffers, 0x0008, 0x0020, "DA", volume.studyDate, maxDA);
    appendSourceText(buffers, 0x0008, 0x0030, "TM", volume.studyTime, maxTM);
    appendText(buffers, 0x0008, 0x0050, "SH", "");
    appendText(buffers, 0x0008, 0x0060, "CS", "CT");
    appendSourceText(buffers, 0x0008, 0x0070, "LO", volume.manufacturer, maxLO);
    appendText(buffers, 0x0008, 0x0090, "PN", "");
    appendSourceText(buffers, 0x0008, 0x103E, "LO", volume.seriesDescription, maxLO);
    // Unlike the texts around it, an empty model name leaves the element out altogether.
    if (!volume.modelName.empty())
        appendSourceText(buffers, 0x0008, 0x1090, "LO", volume.modelName, maxLO);
    appendSourceText(buffers, 0x0010, 0x0010, "PN", volume.patientName, maxPN);
    appendSourceText(buffers, 0x0010, 0x0020, "LO", volume.patientID, maxLO);
    appendSourceText(buffers, 0x0010, 0x0030, "DA", volume.birthDate, maxDA);
    appendSourceText(buffers, 0x0010, 0x0040, "CS", volume.sex, maxCS);
    appendDS(buffers, 0x0018, 0x0050, {volume.sliceSpacingMM});
    appendText(buffers, 0x0018, 0x0060, "DS", "");
    appendText(buffers, 0x0018, 0x5100, "CS", "HFS");
    appendText(buffers, 0x0020, 0x000D, "UI", uids.study);
    appendText(buffers, 0x0020, 0x000E, "UI", uids.series);
    appendText(buffers, 0x0020, 0x0010, "SH", "");
    appendText(buffers, 0x0020, 0x0011, "IS", "1");
    appendText(buffers, 0x0020, 0x0012, "IS", "");
    // The same number appears in the file name and in the instance UID, which ties the three
    // together.
    appendText(buffers, 0x0020, 0x0013, "IS", std::to_string(sliceNumber));
    appendDS(buffers, 0x0020, 0x0032, {positionMM[0], positionMM[1], positionMM[2]});
    // Along a row the samples run towards the patient's left (+x), and from row to row towards the
    // back (+y). The pixels must already be in this order, with the slice position at the centre
    // of the first sample.
    appendDS(buffers, 0x0020, 0x0037, {1, 0, 0, 0, 1, 0});
    appendText(buffers, 0x0020, 0x0052, "UI", uids.frameOfReference);
    appendText(buffers, 0x0020, 0x0060, "CS", "");
    appendText(buffers, 0x0020, 0x1040, "LO", "");
    appendDS(buffers, 0x0020, 0x1041, {positionMM[2]});
    appendUS(buffers, 0x0028, 0x0002, 1);
    appendText(buffers, 0x0028, 0x0004, "CS", "MONOCHROME2");
    appendUS(buffers, 0x0028, 0x0010, volume.rows);
    appendUS(buffers, 0x0028, 0x0011, volume.columns);
    // DICOM puts the distance between rows first; swapping the two would distort images whose
    // pixels are not square.
    appendDS(buffers, 0x0028, 0x0030, {volume.rowSpacingMM, volume.columnSpacingMM});
    // These four elements describe samples that use all 16 bits, with bit 15 the highest, and are
    // unsigned. Negative HU values therefore come only from the rescale: with intercept -1000 and
    // slope 1, a stored 1040 means 40 HU.
    appendUS(buffers, 0x0028, 0x0100, 16);
    appendUS(buffers, 0x0028, 0x0101, 16);
    appendUS(buffers, 0x0028, 0x0102, 15);
    appendUS(buffers, 0x0028, 0x0103, 0);
    appendDS(buffers, 0x0028, 0x1050, {volume.windowCenter});
    appendDS(buffers, 0x0028, 0x1051, {volume.windowWidth});
    appendDS(buffers, 0x0028, 0x1052, {volume.rescaleIntercept});
    appendDS(buffers, 0x0028, 0x1053, {volume.rescaleSlope});
    // Pixel data has the highest tag of the elements written here, so it comes last.
    dicom::appendPixelDataElement(buffers, pixels);
    return buffers;
}

std::expected<std::shared_ptr<const core::MappedFile>, std::error_code>
mapSourceFile(const std::filesystem::path& file)
{
    std::error_code error;
    // status follows symbolic links, so a link to a regular file is accepted.
    const auto status = std::filesystem::status(file, error);
    if (error)
        return std::unexpected(error);
    if (std::filesystem::is_directory(status))
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (!std::filesystem::is_regular_file(status))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    return core::MappedFile::open(file);
}

std::optional<std::string> readFilePrefix(const std::filesystem::path& file, std::size_t count)
{
    // O_NONBLOCK keeps the open itself from waiting on a pipe that has no writer; the type is only
    // checked afterwards.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // Asking the open handle instead of the path makes sure that the file checked is the one read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string buffer(count, '\0');
    std::size_t got = 0;
    bool ok = true;
    while (got < buffer.size()) {
        const ssize_t read = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (read < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file, which is no failure: with a count of 8 and a file of 3
        // bytes the result is those 3 bytes. A negative value is a real read error and discards
        // what was read.
        if (read <= 0) {
            ok = read == 0;
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    buffer.resize(got);
    return buffer;
}

bool fileStartsWith(const std::filesystem::path& file, std::string_view prefix)
{
    const auto start = readFilePrefix(file, prefix.size());
    // The comparison includes the length, so a file shorter than the prefix does not match.
    return start && *start == prefix;
}

std::expected<std::vector<std::string>, std::error_code> listFolderEntryNames(const std::filesystem::path& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return std::unexpected(lastError());
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // has to be zero before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        // Cleared again because adding the name may have changed errno.
        errno = 0;
    }
    // Saved before closedir, which may overwrite it.
    const int error = errno;
    ::closedir(directory);
    if (error != 0)
        return std::unexpected(std::error_code(error, std::generic_category()));
    return names;
}

} // namespace quor::vendor
