// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/StoredSeriesMeasurements.h"

#include "dicom/DicomSeries.h"
#include "planning/JsonFields.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cmath>

namespace quor::planning {

using detail::Json;

namespace {

// The outermost value has depth 0, so a value 512 levels below it passes and one at 513 is
// refused.
constexpr std::size_t kMaxNesting = 512;
// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr std::int64_t kReferenceUnixSeconds = 978307200;

// Failures travel up as values: the helpers below return the first error they meet, and it ends
// the whole encode or decode.
template <typename T>
using Result = std::expected<T, AnnotationError>;

// The text is copied, so the error may outlive the view passed in.
AnnotationError notFinite(std::string_view what)
{
    return {AnnotationError::Kind::notFinite, std::string(what)};
}

/// True when every number in `value` is finite and it nests at most kMaxNesting deep
/// (checked without recursion: the value may come from outside).
bool isWritable(const Json& value)
{
    // An explicit stack of nodes still to visit, with their depths. It points into `value`, which
    // must not change during the walk.
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > kMaxNesting)
            return false;
        // Integers are always finite, so only floating-point nodes need the test.
        if (node->is_number_float() && !std::isfinite(node->get<double>()))
            return false;
        if (node->is_structured())
            for (const Json& child : *node)
                pending.emplace_back(&child, depth + 1);
    }
    return true;
}

// The key names must stay the ones readRecords asks for, or saved files no longer load.
Json pointJson(const core::Vec2& p)
{
    return {{"x", p.x}, {"y", p.y}};
}

Json worldPointJson(const core::Vec3& p)
{
    return {{"x", p.x}, {"y", p.y}, {"z", p.z}};
}

// Optional members are left out when unset rather than written as null. An empty but present
// `worldPoints` is written as an empty array, so reading gives back the same record and not one
// without world points.
Json recordJson(const MeasurementRecord& record)
{
    Json out = {{"tool", record.tool}, {"sliceIndex", record.sliceIndex}};
    Json points = Json::array();
    for (const core::Vec2& p : record.points)
        points.push_back(pointJson(p));
    out["points"] = std::move(points);
    if (record.worldPoints) {
        Json world = Json::array();
        for (const core::Vec3& p : *record.worldPoints)
            world.push_back(worldPointJson(p));
        out["worldPoints"] = std::move(world);
    }
    if (record.labelOffsetMM)
        out["labelOffsetMM"] = *record.labelOffsetMM;
    return out;
}

Json fingerprintJson(const VolumeGeometryFingerprint& f)
{
    return {{"cols", f.cols}, {"rows", f.rows}, {"slices", f.slices}, {"spacingMM", f.spacingMM}};
}

// Encoding a screw can fail, unlike encoding the geometry. The first refused screw fails the whole
// plan, and with it the save, so no file is written with a screw silently missing.
Result<Json> planJson(const StoredMiniscrewPlan& plan)
{
    Json geometry = {{"grid", fingerprintJson(plan.geometry.grid)}};
    Json orientation = Json::array();
    for (const core::Vec3& v : plan.geometry.orientation)
        orientation.push_back(detail::vecJson(v));
    geometry["orientation"] = std::move(orientation);
    if (plan.geometry.firstPosition)
        geometry["firstPosition"] = detail::vecJson(*plan.geometry.firstPosition);
    if (plan.geometry.lastPosition)
        geometry["lastPosition"] = detail::vecJson(*plan.geometry.lastPosition);
    Json screws = Json::array();
    for (const OrthodonticMiniscrew& screw : plan.screws) {
        auto encoded = miniscrewToJson(screw);
        if (!encoded)
            return std::unexpected(encoded.error());
        screws.push_back(std::move(*encoded));
    }
    return Json{{"geometry", std::move(geometry)}, {"screws", std::move(screws)}};
}

// Encodes the items in order and stops at the first error; a partly built array is never returned.
// It can fail only where `encode` fails.
template <typename T, typename Encode>
Result<Json> arrayJson(const std::vector<T>& items, Encode encode)
{
    Json out = Json::array();
    for (const T& item : items) {
        auto encoded = encode(item);
        if (!encoded)
            return std::unexpected(encoded.error());
        out.push_back(std::move(*encoded));
    }
    return out;
}

// The encoder here always yields a value, so this result always holds one.
// encodeSeriesMeasurements relies on that when it dereferences the result unchecked; an encoder
// that can fail would need checks there.
Result<Json> recordsJson(const std::vector<MeasurementRecord>& records)
{
    return arrayJson(records, [](const MeasurementRecord& r) { return Result<Json>(recordJson(r)); });
}

// ---- reading ----

/// The array under `key`, or an empty one when the key is missing or null.
Result<const Json*> optionalArray(const Json& object, std::string_view key)
{
    // Static because its address is returned and must stay valid after the call.
    static const Json emptyArray = Json::array();
    const Json* value = detail::optionalField(object, key);
    if (!value)
        return &emptyArray;
    // A key that is present with another type is an error, not an empty list: treating it as empty
    // would lose the user's markup at the next save.
    if (!value->is_array())
        return std::unexpected(detail::decodeError(key));
    return value;
}

/// Records of a tool this version does not know are left out of the plane lists; the
/// cross-sections keep them, so that the panorama view writes them back as they were.
enum class UnknownTools { drop, keep };

// One malformed record fails the whole list. The tool name is looked up only after the record has
// been read in full, so a record of an unknown tool must still be well formed even when it is then
// dropped.
Result<std::vector<MeasurementRecord>> readRecords(const Json& array, UnknownTools unknown = UnknownTools::drop)
{
    if (!array.is_array())
        return std::unexpected(detail::decodeError("measurements"));
    std::vector<MeasurementRecord> out;
    for (const Json& item : array) {
        if (!item.is_object())
            return std::unexpected(detail::decodeError("measurement"));
        MeasurementRecord record;
        const auto tool = detail::requiredString(item, "tool");
        if (!tool)
            return std::unexpected(tool.error());
        record.tool = *tool;
        const auto slice = detail::requiredInteger(item, "sliceIndex");
        if (!slice)
            return std::unexpected(slice.error());
        record.sliceIndex = *slice;
        const auto points = detail::requiredField(item, "points");
        if (!points)
            return std::unexpected(points.error());
        if (!(*points)->is_array())
            return std::unexpected(detail::decodeError("points"));
        // Coordinates are read by name, so their order inside the point does not matter, and one
        // missing coordinate refuses the list.
        for (const Json& p : **points) {
            const auto x = detail::requiredNumber(p, "x");
            const auto y = detail::requiredNumber(p, "y");
            if (!x || !y)
                return std::unexpected(detail::decodeError("points"));
            record.points.push_back({*x, *y});
        }
        if (const Json* world = detail::optionalField(item, "worldPoints")) {
            if (!world->is_array())
                return std::unexpected(detail::decodeError("worldPoints"));
            // Created before the loop, so that an empty array in the file stays distinct from a
            // missing key.
            record.worldPoints.emplace();
            for (const Json& p : *world) {
                const auto x = detail::requiredNumber(p, "x");
                const auto y = detail::requiredNumber(p, "y");
                const auto z = detail::requiredNumber(p, "z");
                if (!x || !y || !z)
                    return std::unexpected(detail::decodeError("worldPoints"));
                record.worldPoints->push_back({*x, *y, *z});
            }
        }
        // The count of numbers is not checked here; MeasurementRecord::measurement() uses the
        // offset only when it has at least two.
        if (const Json* offset = detail::optionalField(item, "labelOffsetMM")) {
            auto numbers = detail::numbers(*offset, "labelOffsetMM");
            if (!numbers)
                return std::unexpected(numbers.error());
            record.labelOffsetMM = std::move(*numbers);
        }
        // With `drop` an unknown tool is skipped without being counted, unlike refused implants,
        // canals and screws.
        if (unknown == UnknownTools::keep || measurementToolFromName(record.tool))
            out.push_back(std::move(record));
    }
    return out;
}

// The four fields are read first and checked together, so an error names the fingerprint and not
// the field at fault. The number of spacings is not checked here; matches() compares the lengths.
Result<VolumeGeometryFingerprint> readFingerprint(const Json& value)
{
    VolumeGeometryFingerprint f;
    const auto cols = detail::requiredInteger(value, "cols");
    const auto rows = detail::requiredInteger(value, "rows");
    const auto slices = detail::requiredInteger(value, "slices");
    auto spacing = detail::requiredNumbers(value, "spacingMM");
    if (!cols || !rows || !slices || !spacing)
        return std::unexpected(detail::decodeError("volumeGeometry"));
    f.cols = *cols;
    f.rows = *rows;
    f.slices = *slices;
    f.spacingMM = std::move(*spacing);
    return f;
}

// Three outcomes: an error for a malformed vector, an empty optional for a missing one, or the
// vector. Callers must test the outer result before they read the inner one.
Result<std::optional<core::Vec3>> optionalVec3(const Json& object, std::string_view key)
{
    const Json* value = detail::optionalField(object, key);
    if (!value)
        return std::optional<core::Vec3>{};
    const auto v = detail::vec3(*value, key);
    if (!v)
        return std::unexpected(v.error());
    return std::optional<core::Vec3>{*v};
}

// Grid, orientation and screws are required, the two positions are not. `dropped` is added to,
// never reset, so the caller must start it at zero.
Result<StoredMiniscrewPlan> readPlan(const Json& value, int& dropped)
{
    StoredMiniscrewPlan plan;
    const auto geometry = detail::requiredField(value, "geometry");
    if (!geometry)
        return std::unexpected(geometry.error());
    const auto grid = detail::requiredField(**geometry, "grid");
    if (!grid)
        return std::unexpected(grid.error());
    auto fingerprint = readFingerprint(**grid);
    if (!fingerprint)
        return std::unexpected(fingerprint.error());
    plan.geometry.grid = std::move(*fingerprint);
    const auto orientation = detail::requiredField(**geometry, "orientation");
    if (!orientation)
        return std::unexpected(orientation.error());
    if (!(*orientation)->is_array())
        return std::unexpected(detail::decodeError("orientation"));
    for (const Json& column : **orientation) {
        const auto v = detail::vec3(column, "orientation");
        if (!v)
            return std::unexpected(v.error());
        plan.geometry.orientation.push_back(*v);
    }
    const auto first = optionalVec3(**geometry, "firstPosition");
    const auto last = optionalVec3(**geometry, "lastPosition");
    if (!first)
        return std::unexpected(first.error());
    if (!last)
        return std::unexpected(last.error());
    plan.geometry.firstPosition = *first;
    plan.geometry.lastPosition = *last;
    const auto screws = detail::requiredField(value, "screws");
    if (!screws)
        return std::unexpected(screws.error());
    if (!(*screws)->is_array())
        return std::unexpected(detail::decodeError("screws"));
    // A screw that does not decode at all fails the plan, while one that decodes but is unusable
    // is only left out and counted.
    for (const Json& item : **screws) {
        auto screw = miniscrewFromJson(item);
        if (!screw)
            return std::unexpected(screw.error());
        // A screw that cannot be drawn or edited (no direction, a size the editor
        // refuses) is left out; the caller tells the user.
        if (screw->isUsable())
            plan.screws.push_back(*screw);
        else
            ++dropped;
    }
    return plan;
}

/// The decoded items of the array at `key`; items `usable` refuses are counted in
/// `dropped` and left out.
template <typename T, typename Decode, typename Usable>
Result<std::vector<T>> readArray(const Json& object, std::string_view key, Decode decode, Usable usable,
                                 int& dropped)
{
    // `array` holds a pointer into `object` or to the shared empty array, so a missing key simply
    // gives no items.
    const auto array = optionalArray(object, key);
    if (!array)
        return std::unexpected(array.error());
    std::vector<T> out;
    for (const Json& item : **array) {
        auto decoded = decode(item);
        if (!decoded)
            return std::unexpected(decoded.error());
        if (usable(*decoded))
            out.push_back(std::move(*decoded));
        else
            ++dropped;
    }
    return out;
}

// The form for lists that refuse nothing: the test accepts each item, so the local counter stays 0
// and can be discarded.
template <typename T, typename Decode>
Result<std::vector<T>> readArray(const Json& object, std::string_view key, Decode decode)
{
    int none = 0;
    return readArray<T>(object, key, decode, [](const T&) { return true; }, none);
}

// `arcKey` and `measurements` are required, `plane` is not. Unknown tools are kept here, so a
// section holding only such records still has measurements and is written back with them.
Result<StoredSeriesMeasurements::CrossSectionEntry> readCrossSection(const Json& item)
{
    StoredSeriesMeasurements::CrossSectionEntry entry;
    const auto arcKey = detail::requiredInteger(item, "arcKey");
    if (!arcKey)
        return std::unexpected(arcKey.error());
    entry.arcKey = *arcKey;
    const auto measurements = detail::requiredField(item, "measurements");
    if (!measurements)
        return std::unexpected(measurements.error());
    auto records = readRecords(**measurements, UnknownTools::keep);
    if (!records)
        return std::unexpected(records.error());
    entry.measurements = std::move(*records);
    if (const Json* plane = detail::optionalField(item, "plane")) {
        auto numbers = detail::numbers(*plane, "plane");
        if (!numbers)
            return std::unexpected(numbers.error());
        entry.plane = std::move(*numbers);
    }
    return entry;
}

Result<void> readLists(const Json& root, DecodedSeriesMeasurements& decoded)
{
    StoredSeriesMeasurements& record = decoded.record;
    // `into` is assigned only after the whole list has decoded. An error therefore leaves that
    // list as it was, though lists read before it are already filled.
    const auto read = [&](std::string_view key, std::vector<MeasurementRecord>& into) -> Result<void> {
        const auto array = optionalArray(root, key);
        if (!array)
            return std::unexpected(array.error());
        auto records = readRecords(**array);
        if (!records)
            return std::unexpected(records.error());
        into = std::move(*records);
        return {};
    };
    // The keys must match those encodeSeriesMeasurements writes. The pairs hold pointers so that
    // the loop fills the record itself and not copies of its lists.
    for (auto [key, list] : {std::pair{"dentalAxial", &record.dentalAxial},
                             std::pair{"dentalSagittal", &record.dentalSagittal},
                             std::pair{"dentalCoronal", &record.dentalCoronal}})
        if (auto r = read(key, *list); !r)
            return r;
    auto sections = readArray<StoredSeriesMeasurements::CrossSectionEntry>(root, "crossSections", readCrossSection);
    if (!sections)
        return std::unexpected(sections.error());
    record.crossSections = std::move(*sections);
    // Outside input: sizes beyond the editor's ranges and canals longer than any tracer
    // makes would send the mesh builders and checks into endless or enormous work.
    auto canals = readArray<NerveCanal>(
        root, "nerveCanals", canalFromJson,
        [](const NerveCanal& canal) { return canal.pointsMM.size() <= NerveCanal::maxPoints; }, decoded.droppedCanals);
    if (!canals)
        return std::unexpected(canals.error());
    record.nerveCanals = std::move(*canals);
    // An implant that cannot be decoded refuses the file; one that decodes but fails isUsable() is
    // left out and counted in `droppedImplants`.
    auto implants = readArray<DentalImplant>(
        root, "implants", implantFromJson, [](const DentalImplant& implant) { return implant.isUsable(); },
        decoded.droppedImplants);
    if (!implants)
        return std::unexpected(implants.error());
    record.implants = std::move(*implants);
    return {};
}

// Each key here may be absent, and its member then stays unset. A key that is present but
// malformed refuses the file; the bone grafts are the exception, as they are not interpreted.
Result<void> readOptionals(const Json& root, StoredSeriesMeasurements& record, int& dropped)
{
    if (const Json* plan = detail::optionalField(root, "miniscrewPlan")) {
        auto decoded = readPlan(*plan, dropped);
        if (!decoded)
            return std::unexpected(decoded.error());
        record.miniscrewPlan = std::move(*decoded);
    }
    // Kept as raw JSON and written back by encodeSeriesMeasurements, so loading and saving does
    // not lose it.
    if (const Json* grafts = detail::optionalField(root, "boneGrafts"))
        record.legacyBoneGrafts = *grafts;
    if (const Json* geometry = detail::optionalField(root, "volumeGeometry")) {
        auto decoded = readFingerprint(*geometry);
        if (!decoded)
            return std::unexpected(decoded.error());
        record.volumeGeometry = std::move(*decoded);
    }
    if (const Json* curve = detail::optionalField(root, "panoramaCurve")) {
        if (!curve->is_array())
            return std::unexpected(detail::decodeError("panoramaCurve"));
        record.panoramaCurve.emplace();
        // The entries may have any length at this point. panoramaCurvePoints() insists on pairs
        // later, so an odd curve stays in the record and is saved again even though it is not
        // used.
        for (const Json& point : *curve) {
            auto numbers = detail::numbers(point, "panoramaCurve");
            if (!numbers)
                return std::unexpected(numbers.error());
            record.panoramaCurve->push_back(std::move(*numbers));
        }
    }
    return {};
}

} // namespace

// Fractions are kept and earlier times come out negative. 2001-01-02 00:00:00 UTC is 978393600 in
// Unix seconds, which gives 86400.
double secondsSince2001(std::chrono::system_clock::time_point time)
{
    const auto sinceEpoch = std::chrono::duration<double>(time.time_since_epoch()).count();
    return sinceEpoch - static_cast<double>(kReferenceUnixSeconds);
}

// The measurement's id is not stored. The world points are copied as they are, so their absence is
// preserved too.
MeasurementRecord MeasurementRecord::from(const Measurement& measurement)
{
    MeasurementRecord record;
    record.tool = std::string(measurementToolName(measurement.tool));
    record.sliceIndex = measurement.sliceIndex;
    record.points = measurement.points;
    record.worldPoints = measurement.worldPoints;
    // -0 == 0, so a negative zero counts as no offset.
    if (measurement.labelOffsetMM.x != 0 || measurement.labelOffsetMM.y != 0)
        record.labelOffsetMM = std::vector<double>{measurement.labelOffsetMM.x, measurement.labelOffsetMM.y};
    return record;
}

// Gives nothing for a tool name this program does not know, so callers must be ready to skip a
// record that cross-sections keep.
std::optional<Measurement> MeasurementRecord::measurement() const
{
    const auto tool_ = measurementToolFromName(tool);
    if (!tool_)
        return std::nullopt;
    Measurement m;
    // The record carries no id, so two calls on the same record give measurements with different
    // ids.
    m.id = core::Uuid::random();
    m.tool = *tool_;
    // The stored index is wider than int and comes from a file. Clamping keeps the conversion in
    // range: 3000000000 becomes 2147483647 instead of wrapping to a negative slice.
    m.sliceIndex = static_cast<int>(std::clamp<long long>(sliceIndex, INT32_MIN, INT32_MAX));
    m.points = points;
    m.worldPoints = worldPoints;
    // Numbers after the second are ignored, and a shorter list leaves the default offset.
    if (labelOffsetMM && labelOffsetMM->size() >= 2)
        m.labelOffsetMM = {(*labelOffsetMM)[0], (*labelOffsetMM)[1]};
    return m;
}

std::optional<Measurement> MeasurementRecord::restoredMeasurement(const PlaneAxes& plane) const
{
    auto m = measurement();
    if (!m)
        return std::nullopt;
    // The world points are taken from the measurement before its plane points and slice are
    // replaced, because the projection starts from them. Afterwards all three describe the same
    // place on `plane`, whatever slice the record named.
    const std::vector<core::Vec3> world = m->resolvedWorldPoints(plane);
    Measurement::Projection projection = Measurement::projectToPlane(world, plane);
    m->worldPoints = world;
    m->points = std::move(projection.points);
    m->sliceIndex = projection.sliceIndex;
    return m;
}

// Sizes must be equal, while spacings may differ slightly. Different numbers of spacings never
// match, which also keeps the loop below within both vectors.
bool VolumeGeometryFingerprint::matches(const VolumeGeometryFingerprint& stored,
                                        const VolumeGeometryFingerprint& current)
{
    if (stored.cols != current.cols || stored.rows != current.rows || stored.slices != current.slices ||
        stored.spacingMM.size() != current.spacingMM.size())
        return false;
    for (std::size_t i = 0; i < stored.spacingMM.size(); ++i) {
        // A tenth of a percent of the stored spacing, but at least 0.0001 mm. For 0.3 the
        // tolerance is 0.0003, so 0.3002 matches and 0.3004 does not; for 0.05 the share would be
        // 0.00005, so 0.0001 applies.
        const double tolerance = std::max(0.0001, 0.001 * stored.spacingMM[i]);
        // Written as a negated "within tolerance" so that NaN, for which the comparison is false,
        // counts as a mismatch.
        if (!(std::abs(current.spacingMM[i] - stored.spacingMM[i]) <= tolerance))
            return false;
    }
    return true;
}

std::string VolumeGeometryFingerprint::sizeText() const
{
    return std::to_string(cols) + "×" + std::to_string(rows) + "×" + std::to_string(slices);
}

// Silent when there is no markup to misplace or when the record has no fingerprint to compare. A
// difference in spacing alone also brings the message, and both sizes in it then read the same.
std::optional<std::string> volumeMismatchMessage(const std::optional<VolumeGeometryFingerprint>& stored,
                                                 const VolumeGeometryFingerprint& current, bool hasMarkup)
{
    if (!hasMarkup || !stored || VolumeGeometryFingerprint::matches(*stored, current))
        return std::nullopt;
    return "Разметка этого исследования создавалась на объёме другого размера (было " + stored->sizeText() +
           ", сейчас " + current.sizeText() + "). Импланты, канал и измерения могли сместиться — проверьте их положение.";
}

VolumeGeometryFingerprint VolumeGeometryFingerprint::of(const volume::Volume& volume)
{
    // The spacings go in as x, y, z. matches() compares them by position, so this order must not
    // change while stored files use it.
    return {volume.cols, volume.rows, volume.slices,
            {volume.voxelSpacing.x, volume.voxelSpacing.y, volume.voxelSpacing.z}};
}

MiniscrewVolumeGeometry MiniscrewVolumeGeometry::current(const volume::Volume& volume,
                                                         const dicom::DicomSeries& series)
{
    // Beyond the grid this records how the volume lies in the patient: the three columns of the
    // voxel-to-LPS matrix and the positions of the first and last image.
    MiniscrewVolumeGeometry geometry;
    geometry.grid = VolumeGeometryFingerprint::of(volume);
    for (std::size_t i = 0; i < 3; ++i)
        geometry.orientation.push_back(volume.voxelToLPS.column(i));
    const auto& files = series.files();
    const auto position = [](const dicom::DicomFilePtr& file, bool first) -> std::optional<core::Vec3> {
        if (!file)
            return std::nullopt;
        const auto& metadata = file->metadata();
        // A file with several frames gives its first or last frame according to `first`. For a
        // series of one such file, front and back are the same file, and the flag is what makes
        // the two positions differ.
        if (!metadata.framePositions.empty())
            return first ? metadata.framePositions.front() : metadata.framePositions.back();
        // Used only when there are no frame positions. The flag is tested so that a file without a
        // position gives nothing instead of a default point that looks real.
        if (metadata.hasImagePositionPatient)
            return metadata.imagePosition;
        return std::nullopt;
    };
    if (!files.empty()) {
        geometry.firstPosition = position(files.front(), true);
        geometry.lastPosition = position(files.back(), false);
    }
    return geometry;
}

// Only the grid comparison allows a tolerance. Orientation and positions must be exactly equal,
// and a position known on one side but absent on the other is a mismatch; absent on both sides is
// equal.
bool MiniscrewVolumeGeometry::matches(const MiniscrewVolumeGeometry& stored, const MiniscrewVolumeGeometry& current)
{
    return VolumeGeometryFingerprint::matches(stored.grid, current.grid) && stored.orientation == current.orientation &&
           stored.firstPosition == current.firstPosition && stored.lastPosition == current.lastPosition;
}

// Lists are empty and optionals unset. SessionSnapshot::changedCount uses this as the earlier
// state of a series that had no file, so any default added to the record takes part in that
// comparison.
StoredSeriesMeasurements StoredSeriesMeasurements::empty(std::string seriesUID, double savedAt)
{
    StoredSeriesMeasurements record;
    record.seriesUID = std::move(seriesUID);
    record.savedAt = savedAt;
    return record;
}

// The curve is taken whole or not at all. A bad entry is skipped in the loop, and the size check
// then refuses the rest: of three entries with one bad, two points remain and 2 != 3. Dropping
// just the bad point would quietly change the curve's shape.
std::optional<std::vector<core::Vec2>> StoredSeriesMeasurements::panoramaCurvePoints() const
{
    if (!panoramaCurve)
        return std::nullopt;
    std::vector<core::Vec2> points;
    for (const std::vector<double>& pair : *panoramaCurve)
        if (pair.size() == 2 && std::isfinite(pair[0]) && std::isfinite(pair[1]))
            points.push_back({pair[0], pair[1]});
    if (points.size() < 2 || points.size() != panoramaCurve->size())
        return std::nullopt;
    return points;
}

std::optional<std::vector<core::Vec2>>
StoredSeriesMeasurements::acceptedPanoramaCurve(const core::Vec2& axialExtentMM) const
{
    auto points = panoramaCurvePoints();
    // The length is checked before the positions, so an overlong curve is refused without testing
    // its points.
    if (!points || points->size() > maxPanoramaCurvePoints)
        return std::nullopt;
    const double margin = panoramaCurveMarginMM;
    // The margin widens the extent on all four sides. With an extent of 100 along x, values from
    // -margin to 100 + margin pass, bounds included. One point outside refuses the whole curve.
    for (const core::Vec2& point : *points) {
        const bool inside = point.x >= -margin && point.x <= axialExtentMM.x + margin && point.y >= -margin &&
                            point.y <= axialExtentMM.y + margin;
        if (!inside)
            return std::nullopt; // also refuses an extent that is not a number
    }
    return points;
}

bool StoredSeriesMeasurements::hasCrossSectionMeasurements() const
{
    // An entry may exist with an empty list, for example one that holds only a plane, so the lists
    // are examined and not just the number of entries.
    return std::ranges::any_of(crossSections, [](const CrossSectionEntry& e) { return !e.measurements.empty(); });
}

// Cross-section measurements, the miniscrew plan and the panorama curve do not count here; a
// caller that cares about them must ask separately.
bool StoredSeriesMeasurements::hasDentalMarkup() const
{
    return !implants.empty() || !nerveCanals.empty() || !dentalAxial.empty() || !dentalSagittal.empty() ||
           !dentalCoronal.empty();
}

std::expected<std::string, AnnotationError> encodeSeriesMeasurements(const StoredSeriesMeasurements& record,
                                                                     bool compact)
{
    Json root = Json::object();
    root["seriesUID"] = record.seriesUID;
    root["savedAt"] = record.savedAt;
    // These three keys are written even when their lists are empty.
    for (auto [key, list] : {std::pair{"dentalAxial", &record.dentalAxial},
                             std::pair{"dentalSagittal", &record.dentalSagittal},
                             std::pair{"dentalCoronal", &record.dentalCoronal}})
        root[key] = *recordsJson(*list);
    auto sections = arrayJson(record.crossSections, [](const StoredSeriesMeasurements::CrossSectionEntry& e) {
        // Unknown tools kept by readCrossSection pass through unchanged here, as the tool is
        // stored by name.
        Json out = {{"arcKey", e.arcKey}, {"measurements", *recordsJson(e.measurements)}};
        if (e.plane)
            out["plane"] = *e.plane;
        return Result<Json>(std::move(out));
    });
    auto canals = arrayJson(record.nerveCanals, canalToJson);
    auto implants = arrayJson(record.implants, implantToJson);
    // Canals and implants may be refused by their encoders. `sections` needs no check, since its
    // lambda always returns a value.
    if (!canals)
        return std::unexpected(canals.error());
    if (!implants)
        return std::unexpected(implants.error());
    root["crossSections"] = std::move(*sections);
    root["nerveCanals"] = std::move(*canals);
    root["implants"] = std::move(*implants);
    if (record.miniscrewPlan) {
        auto plan = planJson(*record.miniscrewPlan);
        if (!plan)
            return std::unexpected(plan.error());
        root["miniscrewPlan"] = std::move(*plan);
    }
    if (record.legacyBoneGrafts)
        root["boneGrafts"] = *record.legacyBoneGrafts;
    if (record.volumeGeometry)
        root["volumeGeometry"] = fingerprintJson(*record.volumeGeometry);
    if (record.panoramaCurve)
        root["panoramaCurve"] = *record.panoramaCurve;
    // nlohmann would write NaN and infinities as null: refuse them instead.
    if (!isWritable(root))
        return std::unexpected(notFinite("record"));
    try {
        // An indent of -1 puts everything on one line, 2 spreads it for reading. The strict
        // handler makes dump() throw on text that is not valid UTF-8, and the catch turns that
        // into an error result.
        return root.dump(compact ? -1 : 2, ' ', false, Json::error_handler_t::strict) + "\n";
    } catch (const Json::exception& error) {
        return std::unexpected(AnnotationError{AnnotationError::Kind::notFinite, error.what()});
    }
}

std::expected<DecodedSeriesMeasurements, AnnotationError> decodeSeriesMeasurements(std::string_view bytes,
                                                                                   double now)
{
    // With exceptions off, text that does not parse, empty input included, gives a discarded
    // value, which is tested next.
    Json root = Json::parse(bytes, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::unexpected(detail::decodeError("file"));
    // Done before any field is read, so the nesting limit also holds for parts that are kept
    // without being interpreted.
    if (!isWritable(root))
        return std::unexpected(detail::decodeError("numbers"));
    DecodedSeriesMeasurements decoded;
    StoredSeriesMeasurements& record = decoded.record;
    const auto uid = detail::requiredString(root, "seriesUID");
    if (!uid)
        return std::unexpected(uid.error());
    record.seriesUID = *uid;
    // `now` stays only when the file has no save time. A save time of the wrong type refuses the
    // file instead of falling back to it.
    record.savedAt = now;
    if (const Json* savedAt = detail::optionalField(root, "savedAt")) {
        const auto seconds = detail::number(*savedAt, "savedAt");
        if (!seconds)
            return std::unexpected(seconds.error());
        record.savedAt = *seconds;
    }
    // `record` refers into `decoded`, so both calls fill the object returned below, together with
    // its counts of dropped items. On an error the partly filled object is abandoned, and the
    // caller never sees half a file.
    if (auto lists = readLists(root, decoded); !lists)
        return std::unexpected(lists.error());
    if (auto optionals = readOptionals(root, record, decoded.droppedMiniscrews); !optionals)
        return std::unexpected(optionals.error());
    return decoded;
}

} // namespace quor::planning
