// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/SeriesAssembler.h"

#include "core/Text.h"
#include "dicom/DicomParser.h"
#include "dicom/DicomWriter.h"
#include "core/TextCase.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <unordered_set>

namespace quor::dicom::DicomLoader {

namespace {

using SeriesGroups = std::map<std::string, std::vector<DicomFilePtr>>;
using StudyGroups = std::map<std::string, SeriesGroups>;
using PatientGroups = std::map<std::string, StudyGroups>;

// Builds the tree of patients, studies and series from a flat list of parsed files. `assemble`
// groups the files by three nested keys, splits groups that mix localizers, orientations or image
// shapes, and then builds objects from the series upwards. On the way `seriesFiles` drops repeated
// instances, expands multi-frame files and sorts the slices. A file that cannot be expanded goes
// to the failure list while the rest carry on, and a series, study or patient left with nothing is
// dropped.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Makes spellings of one name compare equal: carets and blanks both end a word, runs of them
// collapse, and case is levelled. "Ivanov^^Ivan " and "IVANOV Ivan" both give "IVANOV IVAN".
std::string normalisedName(std::string_view name)
{
    std::string joined;
    std::string word;
    const auto flush = [&] {
        if (word.empty())
            return;
        if (!joined.empty())
            joined.push_back(' ');
        joined += word;
        word.clear();
    };
    for (const char c : name) {
        if (c == '^' || isBlank(c))
            flush();
        else
            word.push_back(c);
    }
    // The last word has no separator after it, so it is added here.
    flush();
    return core::upperCasedText(joined);
}

std::int64_t addSaturated(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum overflows only when both operands have the same sign, so the sign of `b` alone tells
    // which limit was crossed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Bytes in one uncompressed frame: 512 x 512 at 16 bits and one sample gives 524288. Null when the
// product overflows or is not positive; fewer than 8 allocated bits divide to 0 bytes and so give
// null too.
std::optional<std::int64_t> nativeFrameBytes(const PixelFormat& format)
{
    std::int64_t size = format.rows;
    if (__builtin_mul_overflow(size, std::int64_t{format.columns}, &size) ||
        __builtin_mul_overflow(size, std::int64_t{format.bitsAllocated / 8}, &size) ||
        __builtin_mul_overflow(size, std::int64_t{format.samplesPerPixel}, &size) || size <= 0)
        return std::nullopt;
    return size;
}

std::string fileName(const DicomFile& file)
{
    return platform::privateValue(file.url().filename().string());
}

// Unit normal of the image plane. Missing or parallel directions have a cross product near zero,
// and dividing by its length would be meaningless, so z stands in.
core::Vec3 sliceNormal(const DicomMetadata& header)
{
    const core::Vec3 n = header.imageOrientationRow.cross(header.imageOrientationCol);
    const double length = n.length();
    return length > 1e-6 ? n / length : core::Vec3{0.0, 0.0, 1.0};
}

// The frames of a multi-frame file as separate byte runs, or why they cannot be had.
std::expected<std::vector<core::ByteBuffer>, DicomError> frameBytes(const DicomFile& file, std::int64_t frames)
{
    if (file.isCompressed()) {
        const auto& encapsulated = file.encapsulatedFrames();
        // No frame table counts as 0 frames, which falls into the truncated case below.
        const std::int64_t present = encapsulated ? static_cast<std::int64_t>(encapsulated->size()) : 0;
        // Compressed frames must match the declared count exactly, as a surplus gives no hint
        // which ones belong. Native data, further down, may carry extra bytes after the last
        // frame.
        if (present == frames)
            return *encapsulated;
        platform::Log::dicom().error("compressed multi-frame " + fileName(file) + ": ожидалось " +
                                     std::to_string(frames) + " кадров, получено " + std::to_string(present) +
                                     " — не развёрнут");
        if (present < frames)
            return std::unexpected(DicomError::truncatedPixelData(present, frames));
        return std::unexpected(DicomError::invalidPixelData("кадров в файле " + std::to_string(present) +
                                                            ", а заявлено " + std::to_string(frames)));
    }
    const auto frameSize = nativeFrameBytes(file.metadata().pixelFormat);
    const auto bytes = static_cast<std::int64_t>(file.pixelData().size());
    // Complete frames that fit: 1000000 bytes at 524288 each hold 1, so a file declaring 2 is
    // refused as truncated. A null frame size skips the division.
    const std::int64_t whole = frameSize ? bytes / *frameSize : 0;
    if (!frameSize || whole < frames) {
        platform::Log::dicom().notice("multi-frame " + fileName(file) + ": " + std::to_string(frames) +
                                      " кадров, bytes=" + std::to_string(bytes) +
                                      ", frameBytes=" + std::to_string(frameSize.value_or(0)) + " — не развёрнут");
        if (!frameSize)
            return std::unexpected(DicomError::invalidPixelData("размер кадра не определён"));
        return std::unexpected(DicomError::truncatedPixelData(whole, frames));
    }
    std::vector<core::ByteBuffer> result;
    result.reserve(static_cast<std::size_t>(frames));
    const auto size = static_cast<std::size_t>(*frameSize);
    // Native frames lie back to back, so frame `i` starts at `i * size`. The check above
    // guarantees that the last slice ends within the pixel data.
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
        result.push_back(DicomParser::sharedSlice(file.pixelData(), i * size, size));
    return result;
}

// Looks for LOCALIZER as a whole backslash-separated value, ignoring ASCII case; a longer word
// that contains it does not count.
bool isLocalizer(const DicomMetadata& header)
{
    const std::string upper = core::toUpperAscii(header.imageType);
    std::size_t start = 0;
    while (start <= upper.size()) {
        const std::size_t end = std::min(upper.find('\\', start), upper.size());
        if (std::string_view(upper).substr(start, end - start) == "LOCALIZER")
            return true;
        start = end + 1;
    }
    return false;
}

// Some scanners write the scout taken before the scan into the scan's own series. Stacked
// with the slices it is one image of another size and orientation, and the whole volume
// was refused for it; it becomes a series of its own beside the scan. A series of scouts
// alone keeps its key.
void setLocalizersApart(SeriesGroups& groups)
{
    // New groups are gathered aside and merged after the loop, so the walk over `groups` does not
    // meet the ones it has just made.
    SeriesGroups apart;
    for (auto& [key, files] : groups) {
        // Moves the scouts behind the other images and keeps the order within both parts; `scouts`
        // marks the first of them.
        const auto scouts = std::stable_partition(
            files.begin(), files.end(), [](const DicomFilePtr& file) { return !isLocalizer(file->metadata()); });
        // One end means there are no scouts, the other that there is nothing else; neither needs a
        // split.
        if (scouts == files.begin() || scouts == files.end())
            continue;
        // Copy before erasing, since `erase` destroys the range that `assign` reads. The
        // "localizer|" prefix keeps this key's source text distinct from the other splits'.
        apart[derivedDicomUID("localizer|" + key)].assign(scouts, files.end());
        files.erase(scouts, files.end());
    }
    groups.merge(apart);
}

// The slice planes of a file as the volume builder compares them: same plane when both the
// row and the column directions agree to within 0.999 in their dot products.
bool samePlanes(const DicomMetadata& a, const DicomMetadata& b)
{
    // The threshold of 0.999 allows about 2.6 degrees between directions. A direction of near-zero
    // length is left unscaled, so its dot products stay near 0 and it matches nothing.
    const auto unit = [](const core::Vec3& v) { return v.length() > 1e-9 ? v / v.length() : v; };
    return unit(a.imageOrientationRow).dot(unit(b.imageOrientationRow)) >= 0.999 &&
           unit(a.imageOrientationCol).dot(unit(b.imageOrientationCol)) >= 0.999;
}

// Row and column directions to three decimals, used as key text and to break ties. A plain axial
// image gives 1.000\0.000\0.000\0.000\1.000\0.000.
std::string orientationText(const DicomMetadata& header)
{
    char text[128];
    const core::Vec3& r = header.imageOrientationRow;
    const core::Vec3& c = header.imageOrientationCol;
    std::snprintf(text, sizeof text, "%.3f\\%.3f\\%.3f\\%.3f\\%.3f\\%.3f", r.x, r.y, r.z, c.x, c.y, c.z);
    return text;
}

// A series whose images lie in planes of different orientations (an axial stack with coronal
// images among them) would be stacked as one volume of all of them, a wrong picture; each
// orientation becomes a series of its own. The orientation with the most images keeps the
// key; the others take keys made from the key and their orientation, the same on every load.
// Files without an orientation leave their series whole, as the slice order then does.
void setOrientationsApart(SeriesGroups& groups)
{
    SeriesGroups apart;
    for (auto& [key, files] : groups) {
        const bool allOriented = std::all_of(files.begin(), files.end(), [](const DicomFilePtr& file) {
            return file->metadata().hasImageOrientationPatient;
        });
        if (!allOriented || files.size() < 2)
            continue;
        std::vector<std::vector<DicomFilePtr>> planes;
        for (const DicomFilePtr& file : files) {
            // A file is compared with the first image of each group, not with all its members, and
            // joins the first group that agrees.
            const auto same = std::find_if(planes.begin(), planes.end(), [&](const std::vector<DicomFilePtr>& plane) {
                return samePlanes(plane.front()->metadata(), file->metadata());
            });
            if (same == planes.end())
                planes.push_back({file});
            else
                same->push_back(file);
        }
        if (planes.size() < 2)
            continue;
        // With equal counts the comparison is reversed on the text, so the smallest orientation
        // text wins. Order of arrival would otherwise decide who keeps the key, and that can
        // differ between loads.
        const auto largest = std::max_element(planes.begin(), planes.end(), [](const auto& a, const auto& b) {
            return a.size() < b.size() || (a.size() == b.size() && orientationText(a.front()->metadata()) >
                                                                       orientationText(b.front()->metadata()));
        });
        // `std::move` is just a cast, so the key is still built from the front file before the
        // assignment empties the vector.
        for (auto plane = planes.begin(); plane != planes.end(); ++plane)
            if (plane != largest)
                apart[derivedDicomUID("orientation|" + key + "|" + orientationText(plane->front()->metadata()))] =
                    std::move(*plane);
        files = std::move(*largest);
    }
    groups.merge(apart);
}

// The image shape the volume builder needs alike in every slice of a volume.
std::string shapeText(const DicomMetadata& header)
{
    // Signedness is part of the shape: signed 16-bit images of 512 x 512 with one sample give
    // "512x512x16s1", unsigned ones "512x512x16u1". Either would become its own series.
    const PixelFormat& format = header.pixelFormat;
    return std::to_string(format.rows) + "x" + std::to_string(format.columns) + "x" +
           std::to_string(format.bitsAllocated) + (format.isSigned ? "s" : "u") + std::to_string(format.samplesPerPixel);
}

// Two reconstructions of one scan at different voxel sizes, written by some exporters
// under one series UID, would be one series of images of two sizes, which no volume can
// be built from: the study did not open at all. Each image shape becomes a series of its
// own; the shape with the most images keeps the key, the others take keys made from the
// key and their shape, the same on every load.
void setShapesApart(SeriesGroups& groups)
{
    SeriesGroups apart;
    for (auto& [key, files] : groups) {
        std::map<std::string, std::vector<DicomFilePtr>> shapes;
        for (const DicomFilePtr& file : files)
            shapes[shapeText(file->metadata())].push_back(file);
        if (shapes.size() < 2)
            continue;
        // std::map walks in shape order, so equal counts keep the key for the same shape on every load.
        const auto largest = std::max_element(shapes.begin(), shapes.end(), [](const auto& a, const auto& b) {
            return a.second.size() < b.second.size();
        });
        for (auto shape = shapes.begin(); shape != shapes.end(); ++shape)
            if (shape != largest)
                apart[derivedDicomUID("shape|" + key + "|" + shape->first)] = std::move(shape->second);
        files = std::move(largest->second);
    }
    groups.merge(apart);
}

// Files of one series after SOP de-duplication and multi-frame splitting.
std::vector<DicomFilePtr> seriesFiles(const std::vector<DicomFilePtr>& group, std::vector<DicomLoadFailure>& failures)
{
    std::unordered_set<std::string> seenInstances;
    std::vector<DicomFilePtr> files;
    files.reserve(group.size());
    for (const DicomFilePtr& file : group) {
        const std::string& sop = file->metadata().sopInstanceUID;
        // Must run before expansion, because the frames of one file share its SOP UID and all but
        // the first would be dropped. Files without a UID are kept, as nothing shows them to be
        // repeats. The UID is recorded even if expansion then fails, so a second copy is not
        // tried.
        if (!sop.empty() && !seenInstances.insert(sop).second)
            continue;
        auto expanded = expandMultiFrame(file);
        if (!expanded) {
            failures.push_back({file->url(), expanded.error()});
            continue;
        }
        files.insert(files.end(), expanded->begin(), expanded->end());
    }
    return sortSlices(std::move(files));
}

DicomStudyPtr makeStudy(const std::string& key, const SeriesGroups& groups, std::vector<DicomLoadFailure>& failures)
{
    std::vector<DicomSeriesPtr> series;
    const DicomFile* first = nullptr;
    for (const auto& [seriesId, group] : groups) {
        std::vector<DicomFilePtr> files = seriesFiles(group, failures);
        if (files.empty())
            continue;
        // The study's description and date come from the first series, in key order, that yielded
        // slices. A raw pointer suffices because `groups` holds the file until the study is built.
        if (!first)
            first = group.front().get();
        // Refers into the file object rather than the vector, so it stays valid when `files` is
        // moved.
        const DicomMetadata& header = files.front()->metadata();
        series.push_back(std::make_shared<DicomSeries>(seriesId, header.seriesDescription, header.modality,
                                                       header.seriesNumber, std::move(files)));
    }
    if (series.empty())
        return nullptr;
    // Series with the same number keep their key order, which does not depend on the order of the
    // input.
    std::stable_sort(series.begin(), series.end(), [](const DicomSeriesPtr& a, const DicomSeriesPtr& b) {
        return a->seriesNumber() < b->seriesNumber();
    });
    const DicomMetadata& header = first->metadata();
    return std::make_shared<DicomStudy>(key, header.studyDescription, header.studyDate, std::move(series));
}

DicomPatientPtr makePatient(const std::string& key, const StudyGroups& groups,
                            std::vector<DicomLoadFailure>& failures)
{
    std::vector<DicomStudyPtr> studies;
    const DicomFile* first = nullptr;
    for (const auto& [studyId, seriesGroups] : groups) {
        DicomStudyPtr study = makeStudy(studyId, seriesGroups, failures);
        if (!study)
            continue;
        // Both `front` calls rely on `makeStudy` returning null instead of a study without series,
        // and on it skipping series without files.
        if (!first)
            first = study->series().front()->files().front().get();
        studies.push_back(std::move(study));
    }
    if (studies.empty())
        return nullptr;
    // DICOM writes dates as YYYYMMDD, so ascending order is chronological; studies of one date
    // stay in key order.
    std::stable_sort(studies.begin(), studies.end(),
                     [](const DicomStudyPtr& a, const DicomStudyPtr& b) { return a->date() < b->date(); });
    const DicomMetadata& header = first->metadata();
    std::string patientID = header.patientID.empty() ? std::string("UNKNOWN") : header.patientID;
    return std::make_shared<DicomPatient>(key, std::move(patientID), header.patientName, std::move(studies));
}

} // namespace

// Both ID and name count, so two people sharing an ID, or both lacking one, stay apart. The
// separator keeps the parts distinct: ID "12" with name "3" and ID "1" with name "23" would
// otherwise give the same key.
std::string patientKey(const DicomMetadata& header)
{
    std::string id(core::trimmed(header.patientID));
    if (id.empty())
        id = "UNKNOWN";
    return id + '\x1F' + normalisedName(header.patientName);
}

// Without a study UID, files of one patient and date form one study. The patient key is part of
// the text, so different patients with the same date are not joined.
std::string studyKey(const DicomMetadata& header, const std::string& patientKey)
{
    if (!header.studyInstanceUID.empty())
        return header.studyInstanceUID;
    return derivedDicomUID("no-study-uid|" + patientKey + "|" + header.studyDate);
}

// Without a series UID, files that agree on study, number, modality, image size, bit depth and
// description form one series; a difference in one of them separates them.
std::string seriesKey(const DicomMetadata& header, const std::string& studyKey)
{
    if (!header.seriesInstanceUID.empty())
        return header.seriesInstanceUID;
    const PixelFormat& format = header.pixelFormat;
    return derivedDicomUID("no-series-uid|" + studyKey + "|" + std::to_string(header.seriesNumber) + "|" +
                           header.modality + "|" + std::to_string(format.rows) + "x" +
                           std::to_string(format.columns) + "x" + std::to_string(format.bitsAllocated) + "|" +
                           header.seriesDescription);
}

Assembly assemble(const std::vector<DicomFilePtr>& files)
{
    PatientGroups groups;
    for (const DicomFilePtr& file : files) {
        const DicomMetadata& header = file->metadata();
        const std::string patient = patientKey(header);
        const std::string study = studyKey(header, patient);
        // The keys build on each other: a missing study UID is replaced using the patient key, a
        // missing series UID using the study key.
        groups[patient][study][seriesKey(header, study)].push_back(file);
    }
    for (auto& patient : groups)
        for (auto& study : patient.second) {
            // Scouts go first, so that they have no vote when the largest orientation or shape
            // claims the original key. Each step merges its new groups back, so the later steps
            // examine those as well.
            setLocalizersApart(study.second);
            setOrientationsApart(study.second);
            setShapesApart(study.second);
        }
    Assembly assembly;
    for (const auto& [key, studies] : groups)
        if (DicomPatientPtr patient = makePatient(key, studies, assembly.failures))
            assembly.patients.push_back(std::move(patient));
    // Patients with the same name stay in key order, that is by ID first.
    std::stable_sort(assembly.patients.begin(), assembly.patients.end(),
                     [](const DicomPatientPtr& a, const DicomPatientPtr& b) { return a->name() < b->name(); });
    return assembly;
}

// Turns a file of several frames into one file per frame, so that later code meets single images
// only. A count of 1 or less returns the same shared file untouched; an error means no frame is
// produced.
std::expected<std::vector<DicomFilePtr>, DicomError> expandMultiFrame(const DicomFilePtr& file)
{
    const DicomMetadata& header = file->metadata();
    const std::int64_t frames = header.numberOfFrames;
    if (frames <= 1)
        return std::vector<DicomFilePtr>{file};
    auto bytes = frameBytes(*file, frames);
    if (!bytes)
        return std::unexpected(bytes.error());

    const core::Vec3 normal = sliceNormal(header);
    // Without a positive thickness the frames are placed 1 apart, since a step of 0 would put them
    // all in one plane.
    const double step = header.sliceThickness > 0 ? header.sliceThickness : 1.0;
    const auto count = static_cast<std::size_t>(frames);
    std::optional<std::vector<core::Vec3>> positions;
    // Positions from the file are used only when there is one for each frame, as a shorter list
    // could not be matched to frames by index.
    if (header.framePositions.size() == count)
        positions = header.framePositions;
    else
        positions = dolphinFramePositions(header, frames, normal);
    const bool perFrameSlopes = header.frameRescaleSlopes.size() == count;
    const bool perFrameIntercepts = header.frameRescaleIntercepts.size() == count;

    std::vector<DicomFilePtr> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        DicomMetadata frame = header;
        // Without known positions frames are laid out along the normal: start 10, step 2 and three
        // frames give 10, 12 and 14.
        frame.imagePosition = positions ? (*positions)[i]
                                        : header.imagePosition + normal * (step * static_cast<double>(i));
        // Laid-out positions are marked as not real, which makes `sortSlices` order these frames
        // by instance number.
        frame.hasImagePositionPatient = positions.has_value();
        // Numbers the frames in file order, 5, 6, 7 for a header number of 5, and so preserves
        // that order when sorting by instance. Saturation avoids signed overflow on extreme header
        // values.
        frame.instanceNumber = addSaturated(header.instanceNumber, static_cast<std::int64_t>(i));
        // The copy now describes one image: a count above 1 would make another expansion cut it up
        // again, and the per-frame lists below refer to the whole file.
        frame.numberOfFrames = 1;
        // A list whose length differs from the frame count is ignored, and the frame keeps the
        // header's slope; the intercept below follows the same rule.
        if (perFrameSlopes)
            frame.rescaleSlope = header.frameRescaleSlopes[i];
        if (perFrameIntercepts)
            frame.rescaleIntercept = header.frameRescaleIntercepts[i];
        frame.framePositions.clear();
        frame.frameRescaleSlopes.clear();
        frame.frameRescaleIntercepts.clear();
        result.push_back(std::make_shared<const DicomFile>(file->url(), std::move(frame), (*bytes)[i], std::nullopt,
                                                           file->isCompressed(), file->transferSyntax()));
    }
    return result;
}

// For series described as "dolphin", takes the header position as the centre of the stack and
// places the frames around it, the first at the far end along the normal. Null, when the
// description, geometry or voxel size does not fit, leaves the caller to its plain layout.
std::optional<std::vector<core::Vec3>> dolphinFramePositions(const DicomMetadata& header, std::int64_t frameCount,
                                                             const core::Vec3& normal)
{
    if (frameCount < 2 || core::lowerCasedText(header.seriesDescription).find("dolphin") == std::string::npos)
        return std::nullopt;
    if (!header.hasImagePositionPatient || !header.hasImageOrientationPatient || !header.hasPixelSpacing ||
        !header.hasSliceThickness)
        return std::nullopt;
    const double t = header.sliceThickness;
    const auto [p0, p1] = header.pixelSpacing;
    // Requires voxels equal on all sides to within 1 percent: 0.200 against 0.201 passes, 0.200
    // against 0.203 does not. The comparisons are negated so that NaN, for which each is false, is
    // refused as well.
    if (!(t > 0) || !(p0 > 0) || !(std::abs(p1 - p0) / p0 <= 0.01) || !(std::abs(t - p0) / p0 <= 0.01))
        return std::nullopt;
    std::vector<core::Vec3> positions;
    positions.reserve(static_cast<std::size_t>(frameCount));
    // Middle of the index range. Five frames of 0.2 give 2 and offsets 0.4, 0.2, 0, -0.2, -0.4;
    // for four frames it is 1.5, between the two middle ones.
    const double centre = static_cast<double>(frameCount - 1) * 0.5;
    for (std::int64_t i = 0; i < frameCount; ++i)
        positions.push_back(header.imagePosition + normal * (t * (centre - static_cast<double>(i))));
    return positions;
}

std::vector<DicomFilePtr> sortSlices(std::vector<DicomFilePtr> files)
{
    if (files.empty())
        return files;
    // One file without geometry sends the whole series to instance order, because positions and
    // instance numbers cannot be mixed in one comparison.
    const bool allHaveGeometry = std::all_of(files.begin(), files.end(), [](const DicomFilePtr& file) {
        return file->metadata().hasImagePositionPatient && file->metadata().hasImageOrientationPatient;
    });
    const auto byInstance = [](const DicomFilePtr& a, const DicomFilePtr& b) {
        return a->metadata().instanceNumber < b->metadata().instanceNumber;
    };
    if (!allHaveGeometry) {
        std::stable_sort(files.begin(), files.end(), byInstance);
        return files;
    }
    const DicomMetadata& first = files.front()->metadata();
    // The first file's normal serves for all, so the keys are distances along one axis. It is not
    // scaled to unit length, as a common positive factor does not alter the order.
    const core::Vec3 m = first.imageOrientationRow.cross(first.imageOrientationCol);
    // Parallel or zero directions give no usable normal; all keys would be nearly equal, so
    // instance numbers decide.
    if (m.lengthSquared() < 1e-9) {
        std::stable_sort(files.begin(), files.end(), byInstance);
        return files;
    }
    // Each file's place along the normal, computed once.
    std::vector<std::pair<double, DicomFilePtr>> keyed;
    keyed.reserve(files.size());
    for (DicomFilePtr& file : files) {
        // For row (1,0,0) and column (0,1,0) the normal is (0,0,1), so this is z: slices at 30,
        // 10, 20 come out as 10, 20, 30.
        const double along = file->metadata().imagePosition.dot(m);
        // A position that is not a number sorts last rather than breaking the order.
        keyed.emplace_back(std::isnan(along) ? std::numeric_limits<double>::infinity() : along, std::move(file));
    }
    // Compares the distance alone; comparing whole pairs would order equal positions by pointer,
    // which varies from run to run. Slices at the same place keep their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The pointers were moved out of `files` above, so each slot is refilled here in sorted order.
    for (std::size_t i = 0; i < keyed.size(); ++i)
        files[i] = std::move(keyed[i].second);
    return files;
}

} // namespace quor::dicom::DicomLoader
