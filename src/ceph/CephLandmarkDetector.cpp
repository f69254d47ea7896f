// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephLandmarkDetector.h"

#include "core/LargeVector.h"
#include "core/Parallel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

namespace quor::ceph::CephLandmarkDetector {
namespace {

// Finds landmarks in a grey picture by running a heat-map network on square resampled frames, and
// merges found points with those already placed. The model's metadata is parsed first, since frame
// size, channel order and limits steer the later steps. With a known pixel size one pass gives the
// points; without it, further passes work out the viewing direction and the scale. A mirrored pass
// may then measure how far each point moves, and points failing the confidence, spread or bounds
// tests are dropped. Between passes points are in picture pixels; they become fractions of the
// picture only in the result.
constexpr double kFirstPassFill = 0.78;

// What a model's metadata may say. A value outside these is a damaged or tampered
// file: no landmark network has a frame thousands of pixels wide or a scale beyond
// them, and the resampling arithmetic must stay finite.
constexpr int kMaxFrameSize = 2048;
// Limits for frame_mm, the millimetres one frame pixel stands for. It is a divisor in the scale
// formulas, so zero must not get through.
constexpr double kMinFrameMM = 0.001;
constexpr double kMaxFrameMM = 100.0;
constexpr double kMinMagnification = 0.1;
constexpr double kMaxMagnification = 10.0;
// Enough for a point to help judge scale and centring. It is lower than kResultConfidence, so a
// point may steer the next pass without being good enough to be returned.
constexpr float kScaleConfidence = 0.4f;
// The threshold of a channel without a min_confidence entry, and also the lowest value such an
// entry may have: metadata can make a channel stricter, not laxer.
constexpr float kResultConfidence = 0.5f;
constexpr double kMaxSpreadMM = 1000.0;
// Five confident size points form 5 * 4 / 2 = 10 pairs, so this is reached with five points only
// if none of their pairs is filtered out.
constexpr std::size_t kLeastScalePairs = 10;
// How much closer than the first pass the picture is also looked at when its scale is unknown.
constexpr std::array kCloserLooks{1.15, 1.3, 1.45};

// Splits at commas and drops empty pieces, so "S,,N," gives S and N. Blanks are kept as part of a
// name, and such a name will not match one without them.
std::vector<std::string> splitNames(const std::string& text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma find returns npos; the minimum turns that into the text's end,
        // so the last name is taken and the next start lies past the end, which stops the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// Accepts a number only if it fills the whole text: "512" parses, while "512px", " 512" and an
// empty text give none. For a floating type from_chars also reads "nan" and "inf", so callers must
// check the range themselves.
template <typename T> std::optional<T> parseWhole(const std::string& text)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || at != end || text.empty())
        return std::nullopt;
    return value;
}

/// A model name the "quor" map lacks; its only entry is the soft-tissue nasion.
std::optional<std::string_view> alias(std::string_view name)
{
    if (name == "N`")
        return std::string_view("Ns");
    return std::nullopt;
}

// Generic vector types (GCC and clang): the release build's -O2 leaves this loop scalar.
using Words8 = std::uint16_t __attribute__((vector_size(16)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));

/// A grey picture: the caller's bytes for the full resolution, owned for a level.
struct Gray {
    int width = 0;
    int height = 0;
    // Points either at the caller's bytes or into `owned`. Moving a Gray keeps this pointer valid
    // because the vector hands over its buffer; a copy would still point into the source's buffer.
    const std::uint8_t* pixels = nullptr;
    std::vector<std::uint8_t> owned;
};

// Halves both sides by averaging 2 x 2 blocks with rounding: 10, 11, 11, 11 sum to 43, and (43 +
// 2) >> 2 is 11. An odd last column or row is left out, so a width of 7 becomes 3.
Gray halved(const Gray& image)
{
    Gray out;
    out.width = image.width / 2;
    out.height = image.height / 2;
    core::resizeLarge(out.owned, static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    // Taken after the resize, which may move the buffer.
    out.pixels = out.owned.data();
    const auto inWidth = static_cast<std::size_t>(image.width);
    const auto outWidth = static_cast<std::size_t>(out.width);
    core::parallelForRange(
        0, static_cast<std::size_t>(out.height),
        [&](std::size_t first, std::size_t last) {
            for (std::size_t y = first; y < last; ++y) {
                const std::uint8_t* top = image.pixels + 2 * y * inWidth;
                const std::uint8_t* bottom = top + inWidth;
                std::uint8_t* target = out.owned.data() + y * outWidth;
                std::size_t x = 0;
                // Eight output pixels at a time: each 16-bit word holds a horizontal pair.
                for (; x + 8 <= outWidth; x += 8) {
                    Words8 t, b;
                    // Copying through memcpy allows any alignment. The 16 bytes end at 2 * (x +
                    // 8), which the loop condition keeps within the input row.
                    std::memcpy(&t, top + 2 * x, sizeof t);
                    std::memcpy(&b, bottom + 2 * x, sizeof b);
                    // Adding low and high byte of each word gives the pair's sum in either byte
                    // order. The largest sum, 4 * 255 + 2 = 1022, fits the 16-bit lanes.
                    const Words8 sum = (t & 0xFF) + (t >> 8) + (b & 0xFF) + (b >> 8) + 2;
                    const Bytes8 bytes = __builtin_convertvector(sum >> 2, Bytes8);
                    std::memcpy(target + x, &bytes, sizeof bytes);
                }
                // Finishes the columns left over by the vector loop with the same rounding, so a
                // pixel's value does not depend on which loop made it.
                for (; x < outWidth; ++x) {
                    const unsigned sum = unsigned{top[2 * x]} + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2;
                    target[x] = static_cast<std::uint8_t>(sum >> 2);
                }
            }
        },
        16);
    return out;
}

/// Where each model column (or row) samples the current picture.
struct Taps {
    // Where this is 0 the other three arrays keep their zero fill, which is not a real sampling
    // position; check it before reading them.
    std::vector<char> valid;
    std::vector<int> i0, i1;
    std::vector<float> weight;
};

// Works out for each frame column or row which two pixels of the current level to blend, and how
// much of the second. `offset` and `scale` refer to the full-size picture, `factor` is how many
// times the level was shrunk, and `extent` is the level's size along this axis.
Taps taps(int frame, double offset, double scale, double factor, int extent)
{
    Taps t;
    t.valid.resize(static_cast<std::size_t>(frame));
    t.i0.resize(static_cast<std::size_t>(frame));
    t.i1.resize(static_cast<std::size_t>(frame));
    t.weight.resize(static_cast<std::size_t>(frame));
    for (int u = 0; u < frame; ++u) {
        const auto k = static_cast<std::size_t>(u);
        // Pixel centres sit at whole numbers, so half a pixel is added before dividing by the
        // factor and taken off after. Full-size position 20 on a level halved once is 20.5 / 2 -
        // 0.5 = 9.75; a plain 20 / 2 would shift the sample by a quarter pixel.
        const double x = ((u - offset) / scale + 0.5) / factor - 0.5;
        t.valid[k] = x >= -0.5 && x < extent - 0.5;
        // Outside the picture (or not a number) the column is never read; converting
        // such a position to an index would overflow.
        if (!t.valid[k])
            continue;
        const double base = std::floor(x);
        // Positions within half a pixel of the border have one neighbour outside; clamping repeats
        // the edge pixel. For x = -0.25 the base is -1, both indices become 0 and the weight no
        // longer matters.
        t.i0[k] = std::clamp(static_cast<int>(base), 0, extent - 1);
        t.i1[k] = std::clamp(static_cast<int>(base) + 1, 0, extent - 1);
        t.weight[k] = static_cast<float>(x - base);
    }
    return t;
}

struct Pass {
    // Frame pixels per picture pixel. Together with the offsets it maps picture to frame as frame
    // = picture * scale + offset, which taps and the end of runPass both invert.
    double scale;
    double ox;
    double oy;
};

/// One run of the network: pyramid, resampling, prediction and decoding; the
/// channels' points in image pixels.
std::expected<std::vector<Peak>, Failure> runPass(const Gray& full, const ModelSettings& settings,
                                                  CephPointsModel& model, const Pass& pass, double low, double high,
                                                  bool mirrored = false)
{
    const int side = settings.frameSize;
    double factor = 1.0;
    Gray level;
    const Gray* current = &full;
    // Shrinks until a frame pixel covers less than 1.5 level pixels, because blending just two
    // neighbours would skip the pixels between them. At scale 0.2 a frame pixel covers 5, then
    // 2.5, then 1.25 pixels, so the picture is halved twice. The size test keeps a level from
    // falling below 2 pixels a side.
    while (1.0 / (pass.scale * factor) >= 1.5 && current->width >= 4 && current->height >= 4) {
        Gray next = halved(*current);
        level = std::move(next);
        current = &level;
        factor *= 2.0;
    }
    const Taps columns = taps(side, pass.ox, pass.scale, factor, current->width);
    const Taps rows = taps(side, pass.oy, pass.scale, factor, current->height);
    // Starts at -1, the value of the window's dark end, so frame areas outside the picture look
    // black to the network.
    std::vector<float> tensor(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), -1.0f);
    const double range = high - low;
    for (int v = 0; v < side; ++v) {
        const auto r = static_cast<std::size_t>(v);
        if (!rows.valid[r])
            continue;
        const std::uint8_t* row0 = current->pixels + static_cast<std::size_t>(rows.i0[r] * current->width);
        const std::uint8_t* row1 = current->pixels + static_cast<std::size_t>(rows.i1[r] * current->width);
        const double wy = rows.weight[r];
        float* out = tensor.data() + r * static_cast<std::size_t>(side);
        for (int u = 0; u < side; ++u) {
            const auto c = static_cast<std::size_t>(u);
            if (!columns.valid[c])
                continue;
            const double wx = columns.weight[c];
            const int a = columns.i0[c], b = columns.i1[c];
            const double top = row0[a] + (row0[b] - row0[a]) * wx;
            const double bottom = row1[a] + (row1[b] - row1[a]) * wx;
            // Rounds the blended value to a whole grey level before the window is applied.
            const double value = std::round(top + (bottom - top) * wy);
            // Dividing is possible because intensityWindow keeps `high` at least 1 above `low`.
            const double t = (value - low) / range;
            // Maps the window to -1...1 and clips beyond it: with a window of 20 to 220, grey 120
            // gives t = 0.5 and thus 0. Mirroring only changes the column written, so the sampling
            // positions are the same for both directions.
            out[mirrored ? side - 1 - u : u] = t < 0.0 ? -1.0f : static_cast<float>(std::min(t, 1.0) * 2.0 - 1.0);
        }
    }
    const auto heat = model.predict(tensor, side);
    // The network's maps have half the frame's side; parseModelSettings accepts only even sides,
    // so nothing is lost in this division.
    const int mapSide = side / 2;
    const std::size_t mapCells = static_cast<std::size_t>(mapSide) * static_cast<std::size_t>(mapSide);
    const std::size_t channels = settings.landmarkCodes.size();
    // Checked before the result is cut into channels, since the spans below rely on its having
    // exactly one map per landmark name.
    if (!heat || heat->size() != channels * mapCells)
        return std::unexpected(Failure::prediction);
    std::vector<Peak> peaks;
    peaks.reserve(channels);
    for (std::size_t k = 0; k < channels; ++k) {
        Peak peak = decodeHeatMap(std::span<const float>(heat->data() + k * mapCells, mapCells), mapSide);
        // Undone while the point is still in frame pixels, because the mirroring was about the
        // frame's middle. With a side of 512, column 100 becomes 411.
        if (mirrored)
            peak.point.x = side - 1 - peak.point.x;
        // Inverts the pass, so points from passes with different scales and offsets can be
        // compared directly.
        peak.point = {(peak.point.x - pass.ox) / pass.scale, (peak.point.y - pass.oy) / pass.scale};
        peaks.push_back(peak);
    }
    return peaks;
}

// Logarithm of the sigmoid in two forms, so that exp never gets a positive argument and cannot
// overflow. For z = -1000 the result is -1000, where taking the logarithm of the sigmoid itself
// would give minus infinity.
double logSigmoid(double z) { return z >= 0.0 ? -std::log1p(std::exp(-z)) : z - std::log1p(std::exp(z)); }

// Offset of the true maximum from the peak cell, as the top of a parabola through the three
// log-probabilities. With logs -2, -1 and -1.5, d is 1.5 and the offset is 0.5 * 0.5 / 1.5, about
// 0.17 of a cell to the right.
double refinement(double left, double peak, double right)
{
    const double d = 2.0 * logSigmoid(peak) - logSigmoid(left) - logSigmoid(right);
    // A flat neighbourhood has no clear top and would divide by nearly zero; the negated test also
    // catches a NaN.
    if (!(d > 1e-6))
        return 0.0;
    return std::clamp((logSigmoid(right) - logSigmoid(left)) * 0.5 / d, -0.5, 0.5);
}

/// What the confident size points of one pass say about the picture's scale: the
/// median over their pairs of reference distance over found distance, and how far
/// the pairs disagree (the median distance of their logarithms from the median's).
struct ScaleReading {
    // Stays 0 when there are no usable pairs, so `pairs` must be checked before this is used as a
    // scale.
    double mmPerPixel = 0.0;
    double disagreement = 0.0;
    std::size_t pairs = 0;
};

// Compares each pair of confident size points with its reference distance. Points 200 picture
// pixels apart with a reference of 60 mm say 0.3 mm per pixel; the median keeps a few misplaced
// points from pulling the result.
ScaleReading readScale(const std::vector<Peak>& peaks, const ModelSettings& settings)
{
    std::vector<std::size_t> sizePoints;
    for (const std::size_t i : settings.sizePointIndices)
        if (peaks[i].confidence >= kScaleConfidence)
            sizePoints.push_back(i);
    std::vector<double> logRatios;
    for (std::size_t a = 0; a < sizePoints.size(); ++a)
        for (std::size_t b = a + 1; b < sizePoints.size(); ++b) {
            const std::size_t i = sizePoints[a], j = sizePoints[b];
            const double mm = settings.pairMM[i][j];
            const double d = (peaks[i].point - peaks[j].point).length();
            // Leaves out short pairs, where a small placement error changes the ratio a lot, and
            // values that would make the logarithm or the division fail.
            if (mm >= settings.minPairMM && mm > 0.0 && d > 1e-6)
                logRatios.push_back(std::log(mm / d));
        }
    if (logRatios.empty())
        return {};
    // Takes its values by copy, so sorting leaves the caller's list alone. The list must not be
    // empty; an even count averages the middle two.
    const auto median = [](std::vector<double> values) {
        std::ranges::sort(values);
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    };
    // On logarithms, twice too large and half too small count as equally far off, and the
    // disagreement does not depend on the scale itself, so it can be compared between passes.
    const double centre = median(logRatios);
    std::vector<double> deviations;
    for (const double r : logRatios)
        deviations.push_back(std::abs(r - centre));
    return {std::exp(centre), median(std::move(deviations)), logRatios.size()};
}

/// The pass at the scale `reading` gives, centred on the confident points of `peaks`,
/// or none when they give fewer than ten reference distances.
std::optional<Pass> secondPass(const std::vector<Peak>& peaks, const ModelSettings& settings)
{
    const ScaleReading reading = readScale(peaks, settings);
    if (reading.pairs < kLeastScalePairs)
        return std::nullopt;
    // Millimetres per picture pixel over millimetres per frame pixel gives frame pixels per
    // picture pixel: 0.1 / 0.5 = 0.2.
    const double s2 = reading.mmPerPixel / settings.frameMM;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    // The bounds cannot stay infinite here, since the pairs counted above came from points that
    // pass this same confidence test.
    for (const Peak& peak : peaks)
        if (peak.confidence >= kScaleConfidence) {
            minX = std::min(minX, peak.point.x);
            maxX = std::max(maxX, peak.point.x);
            minY = std::min(minY, peak.point.y);
            maxY = std::max(maxY, peak.point.y);
        }
    const double centre = (settings.frameSize - 1) / 2.0;
    // Puts the middle of the points' bounding box at the middle of the frame, rather than the
    // middle of the picture as centredPass does.
    return Pass{s2, centre - (minX + maxX) / 2.0 * s2, centre - (minY + maxY) / 2.0 * s2};
}

/// Whether the face looks towards the picture's right edge: the confidence-weighted
/// mean column of the face's front (nasion, the jaws' fronts, the incisors' tips and
/// the soft profile) lies right of that of the skull's back (sella, the ear, the
/// ramus, the back of the palate).
bool facesRight(const std::vector<Peak>& peaks, const ModelSettings& settings)
{
    using L = CephLandmark;
    static const std::set<L> front{L::N,  L::ANS, L::A,  L::B,  L::Pog, L::U1E, L::L1E,
                                   L::Ns, L::Prn, L::Sn, L::Ls, L::Li,  L::PogS};
    static const std::set<L> back{L::S, L::Po, L::Ar, L::Co, L::Go, L::PNS, L::Rt};
    double frontSum = 0.0, frontWeight = 0.0, backSum = 0.0, backWeight = 0.0;
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        const auto landmark = settings.landmarkCodes[k];
        if (!landmark)
            continue;
        // Weighting by confidence lets doubtful points count little without a further threshold.
        const double weight = peaks[k].confidence;
        if (front.contains(*landmark)) {
            frontSum += weight * peaks[k].point.x;
            frontWeight += weight;
        } else if (back.contains(*landmark)) {
            backSum += weight * peaks[k].point.x;
            backWeight += weight;
        }
    }
    // If either group has no weight the answer is false, and the picture is then used unmirrored.
    return frontWeight > 0.0 && backWeight > 0.0 && frontSum / frontWeight > backSum / backWeight;
}

/// The last pass over a picture without a pixel size: its points, its fitting and
/// whether its frame was mirrored.
struct FittedPass {
    std::vector<Peak> peaks;
    Pass pass;
    bool mirrored = false;
};

/// The pass at `scale` (frame pixels per picture pixel) with the picture centred.
Pass centredPass(double scale, const Gray& picture, int side)
{
    return {scale, (side - 1) / 2.0 - (picture.width - 1) / 2.0 * scale,
            (side - 1) / 2.0 - (picture.height - 1) / 2.0 * scale};
}

/// A picture of unknown scale (an imported film). The first pass over the whole
/// picture says which way the face looks; every later pass shows the face to the
/// left, as the network sees most pictures (a projection of a volume always looks
/// that way). Its size points often misjudge the scale, or are too few: the picture
/// is also run closer up, and the scale is read from the pass whose size points
/// agree best with the reference distances, then read again from a pass at that
/// scale centred on its points.
std::expected<FittedPass, Failure> fitWithoutPixelSize(const Gray& full, const ModelSettings& settings,
                                                       CephPointsModel& model, const Pass& first,
                                                       std::vector<Peak> firstPeaks, double low, double high)
{
    // Decided once from the first pass and kept for the later ones, so that their readings differ
    // by scale and not by direction.
    const bool mirrored = facesRight(firstPeaks, settings);
    // The first pass is the fallback and was run unmirrored, hence false here even for a face that
    // looks right.
    FittedPass best{std::move(firstPeaks), first, false};
    ScaleReading bestReading = readScale(best.peaks, settings);
    for (const double closer : kCloserLooks) {
        const Pass pass = centredPass(first.scale * closer, full, settings.frameSize);
        auto peaks = runPass(full, settings, model, pass, low, high, mirrored);
        if (!peaks)
            return std::unexpected(peaks.error());
        const ScaleReading reading = readScale(*peaks, settings);
        // A pass replaces the best one only with enough pairs, and then if the best had too few or
        // disagreed more. On equal disagreement the earlier, wider pass stays.
        if (reading.pairs >= kLeastScalePairs &&
            (bestReading.pairs < kLeastScalePairs || reading.disagreement < bestReading.disagreement)) {
            best = {std::move(*peaks), pass, mirrored};
            bestReading = reading;
        }
    }
    const auto next = secondPass(best.peaks, settings);
    // Too few pairs in every pass: the best points so far are returned as they are, with the pass
    // they came from.
    if (!next)
        return best;
    auto peaks = runPass(full, settings, model, *next, low, high, mirrored);
    if (!peaks)
        return std::unexpected(peaks.error());
    // The pass at the measured scale is the result; its own disagreement is not compared with that
    // of the earlier ones.
    return FittedPass{std::move(*peaks), *next, mirrored};
}

/// The per-channel trust of "min_confidence<suffix>" and "user_points<suffix>";
/// none for a value of the wrong form.
std::optional<std::vector<std::optional<float>>> readTrust(const std::map<std::string, std::string>& metadata,
                                                           const std::vector<std::string>& names,
                                                           const std::string& suffix)
{
    // An empty entry means the channel is not placed automatically at all, which differs from a
    // high threshold.
    std::vector<std::optional<float>> placeFrom(names.size(), kResultConfidence);
    const auto channel = [&](const std::string& name) -> std::optional<std::size_t> {
        const auto found = std::ranges::find(names, name);
        return found == names.end() ? std::nullopt : std::optional(static_cast<std::size_t>(found - names.begin()));
    };
    if (const auto found = metadata.find("min_confidence" + suffix); found != metadata.end()) {
        // Parsing with exceptions off gives a discarded value for broken text, which the object
        // test below then rejects.
        const nlohmann::json map = nlohmann::json::parse(found->second, nullptr, false);
        if (!map.is_object())
            return std::nullopt;
        for (const auto& [name, value] : map.items()) {
            // Every entry is checked, also one whose name is no channel; only after that are
            // unknown names ignored.
            if (!value.is_number() || !(value.get<double>() >= kResultConfidence && value.get<double>() <= 1.0))
                return std::nullopt;
            if (const auto k = channel(name))
                placeFrom[*k] = value.get<float>();
        }
    }
    // Applied after the thresholds, so a name in both entries ends up as a user point.
    if (const auto found = metadata.find("user_points" + suffix); found != metadata.end())
        for (const std::string& name : splitNames(found->second))
            if (const auto k = channel(name))
                placeFrom[*k].reset();
    return placeFrom;
}

/// The per-channel limits of "max_spread_mm<suffix>" (none: no limit), or none for a
/// value of the wrong form.
std::optional<std::vector<std::optional<double>>> readSpread(const std::map<std::string, std::string>& metadata,
                                                             const std::vector<std::string>& names,
                                                             const std::string& suffix)
{
    std::vector<std::optional<double>> limits(names.size());
    const auto found = metadata.find("max_spread_mm" + suffix);
    // A missing entry means no limits and is not an error, unlike an entry that cannot be read.
    if (found == metadata.end())
        return limits;
    const nlohmann::json map = nlohmann::json::parse(found->second, nullptr, false);
    if (!map.is_object())
        return std::nullopt;
    for (const auto& [name, value] : map.items()) {
        if (!value.is_number() || !(value.get<double>() >= 0.0 && value.get<double>() <= kMaxSpreadMM))
            return std::nullopt;
        if (const auto at = std::ranges::find(names, name); at != names.end())
            limits[static_cast<std::size_t>(at - names.begin())] = value.get<double>();
    }
    return limits;
}

} // namespace

// Turns the model's text metadata into settings and rejects the whole model on a malformed value,
// so that later code can index and divide without checking again. All per-channel lists follow the
// order of "landmarks", which is the order of the network's heat maps.
std::expected<ModelSettings, Failure> parseModelSettings(const std::map<std::string, std::string>& metadata)
{
    const auto value = [&](const char* key) -> const std::string* {
        const auto found = metadata.find(key);
        return found == metadata.end() ? nullptr : &found->second;
    };
    const auto bad = std::unexpected(Failure::modelMetadata);
    const std::string *landmarks = value("landmarks"), *quor = value("quor"), *frameSize = value("frame_size"),
                      *frameMM = value("frame_mm"), *magnification = value("magnification"),
                      *minPair = value("min_pair_mm"), *sizePoints = value("size_points"), *pairs = value("pair_mm");
    // These eight entries are required; the confidence, user-point and spread entries have
    // defaults.
    if (!landmarks || !quor || !frameSize || !frameMM || !magnification || !minPair || !sizePoints || !pairs)
        return bad;
    ModelSettings settings;
    const std::vector<std::string> names = splitNames(*landmarks);
    if (names.empty())
        return bad;
    const nlohmann::json map = nlohmann::json::parse(*quor, nullptr, false);
    if (!map.is_object())
        return bad;
    // Checked for the whole map first, because reading a non-string as a string further down would
    // throw.
    for (const auto& [name, code] : map.items())
        if (!code.is_string())
            return bad;
    const auto side = parseWhole<int>(*frameSize);
    const auto mm = parseWhole<double>(*frameMM);
    const auto m = parseWhole<double>(*magnification);
    const auto minPairMM = parseWhole<double>(*minPair);
    const auto within = [](const std::optional<double>& v, double low, double high) {
        return v && *v >= low && *v <= high; // false for NaN
    };
    // The side must be even because the heat maps have half of it. The shortest pair distance only
    // has to be finite, as readScale tests for positive distances itself.
    if (!side || *side < 1 || *side > kMaxFrameSize || *side % 2 != 0 || !within(mm, kMinFrameMM, kMaxFrameMM) ||
        !within(m, kMinMagnification, kMaxMagnification) || !minPairMM || !std::isfinite(*minPairMM))
        return bad;
    settings.frameSize = *side;
    settings.frameMM = *mm;
    settings.magnification = *m;
    settings.minPairMM = *minPairMM;
    const nlohmann::json matrix = nlohmann::json::parse(*pairs, nullptr, false);
    // The matrix must be square over all channels, since readScale looks up distances by two
    // channel numbers.
    if (!matrix.is_array() || matrix.size() != names.size())
        return bad;
    for (const auto& row : matrix) {
        if (!row.is_array() || row.size() != names.size())
            return bad;
        auto& out = settings.pairMM.emplace_back();
        for (const auto& number : row) {
            if (!number.is_number() || !std::isfinite(number.get<double>()))
                return bad;
            out.push_back(number.get<double>());
        }
    }
    for (const std::string& name : names) {
        std::optional<std::string> code;
        if (const auto found = map.find(name); found != map.end())
            code = found->get<std::string>();
        else if (const auto other = alias(name))
            code = std::string(*other);
        // A name without a known code still gets an empty entry; leaving it out would shift the
        // following channels onto the wrong heat maps. The map goes before the alias, and a name
        // found in neither stays empty even if it happens to equal a code.
        settings.landmarkCodes.push_back(code ? cephLandmarkFromCode(*code) : std::nullopt);
    }
    // Size points are kept as channel numbers in the order listed; names that are no channel are
    // ignored.
    for (const std::string& name : splitNames(*sizePoints))
        if (const auto found = std::ranges::find(names, name); found != names.end())
            settings.sizePointIndices.push_back(static_cast<std::size_t>(found - names.begin()));
    auto scaledTrust = readTrust(metadata, names, "");
    // The "_unscaled" entries do not fall back on the plain ones: where they are missing, the
    // general defaults apply.
    auto unscaledTrust = readTrust(metadata, names, "_unscaled");
    auto scaledSpread = readSpread(metadata, names, "");
    auto unscaledSpread = readSpread(metadata, names, "_unscaled");
    if (!scaledTrust || !unscaledTrust || !scaledSpread || !unscaledSpread)
        return bad;
    settings.placeFrom = std::move(*scaledTrust);
    settings.placeFromUnscaled = std::move(*unscaledTrust);
    settings.maxSpread = std::move(*scaledSpread);
    settings.maxSpreadUnscaled = std::move(*unscaledSpread);
    return settings;
}

// Maps the window low...high to 0...255 and cuts off fractions: with 100 to 300, the value 200
// gives 127.5 and is stored as 127. A window narrower than 1 is treated as 1 wide, which avoids
// dividing by zero.
std::vector<std::uint8_t> grayBytes(std::span<const std::int32_t> values, double low, double high)
{
    const double range = std::max(high - low, 1.0);
    std::vector<std::uint8_t> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double t = (values[i] - low) / range;
        // Written as a negation so that a NaN also becomes 0 instead of reaching the cast.
        out[i] = !(t >= 0.0) ? 0 : static_cast<std::uint8_t>(std::min(t, 1.0) * 255.0);
    }
    return out;
}

// Gives the 0.5th and 99.5th percentiles of the grey levels, so that a few extreme pixels do not
// set the contrast.
std::pair<double, double> intensityWindow(std::span<const std::uint8_t> gray)
{
    // An empty picture must leave here, because size() - 1 below would wrap around.
    if (gray.empty())
        return {0.0, 1.0};
    // Partial histograms counted in parallel, each over four interleaved tables so
    // neighbouring equal bytes do not wait on one counter; then summed.
    constexpr std::size_t kParts = 16;
    std::array<std::array<std::size_t, 256>, kParts> partial{};
    const std::size_t step = (gray.size() + kParts - 1) / kParts;
    core::parallelFor(0, kParts, [&](std::size_t part) {
        // The step is rounded up, so in a small picture the last parts start past the end; the
        // minimum makes them empty. With 20 bytes the step is 2 and parts 10 to 15 count nothing.
        const std::size_t first = std::min(part * step, gray.size());
        const std::size_t last = std::min(first + step, gray.size());
        std::array<std::array<std::uint32_t, 256>, 4> lanes{};
        std::size_t i = first;
        for (; i + 4 <= last; i += 4) {
            ++lanes[0][gray[i]];
            ++lanes[1][gray[i + 1]];
            ++lanes[2][gray[i + 2]];
            ++lanes[3][gray[i + 3]];
        }
        for (; i < last; ++i)
            ++lanes[0][gray[i]];
        for (std::size_t level = 0; level < 256; ++level)
            partial[part][level] = std::size_t{lanes[0][level]} + lanes[1][level] + lanes[2][level] + lanes[3][level];
    });
    std::array<std::size_t, 256> histogram{};
    for (const auto& counts : partial)
        for (std::size_t level = 0; level < 256; ++level)
            histogram[level] += counts[level];
    std::array<std::size_t, 256> cumulative{};
    std::partial_sum(histogram.begin(), histogram.end(), cumulative.begin());
    // The level at a zero-based rank of the sorted pixels: the first one whose running count
    // exceeds that rank.
    const auto levelAbove = [&](double rank) {
        const auto found = std::ranges::find_if(cumulative, [&](std::size_t c) { return static_cast<double>(c) > rank; });
        return found == cumulative.end() ? 255.0 : static_cast<double>(found - cumulative.begin());
    };
    // Interpolates between neighbouring ranks. With 101 pixels the 0.5th percentile has rank 0.5,
    // so darkest values of 10 and 20 give 15.
    const auto percentile = [&](double p) {
        const double r = p / 100.0 * static_cast<double>(gray.size() - 1);
        const double k = std::floor(r);
        const double q0 = levelAbove(k);
        if (r - k <= 0.0)
            return q0;
        return q0 + (r - k) * (levelAbove(k + 1.0) - q0);
    };
    const double low = percentile(0.5);
    double high = percentile(99.5);
    // A picture of one grey level would give a window of no width; at level 80 it becomes 80 to
    // 81.
    if (high <= low + 1.0)
        high = low + 1.0;
    return {low, high};
}

// Turns one channel's map of raw scores into a point in frame pixels and a confidence. The map
// must hold side * side values and not be empty, as its maximum is read without a check.
Peak decodeHeatMap(std::span<const float> map, int side)
{
    const auto best = std::ranges::max_element(map); // first of equal maxima
    const auto index = static_cast<std::size_t>(best - map.begin());
    const int r = static_cast<int>(index / static_cast<std::size_t>(side));
    const int c = static_cast<int>(index % static_cast<std::size_t>(side));
    // Beyond the border the edge cell itself is read. A peak in column 0 then has itself as left
    // neighbour, and with a clearly lower right one its offset becomes -0.5.
    const auto at = [&](int row, int column) {
        row = std::clamp(row, 0, side - 1);
        column = std::clamp(column, 0, side - 1);
        return static_cast<double>(map[static_cast<std::size_t>(row * side + column)]);
    };
    const double peak = *best;
    const double dx = refinement(at(r, c - 1), peak, at(r, c + 1));
    const double dy = refinement(at(r - 1, c), peak, at(r + 1, c));
    // Cell c covers frame pixels 2c and 2c + 1, whose middle is 2c + 0.5; c = 10 with an offset of
    // 0.25 gives 21. The confidence is the sigmoid of the peak's score, without the refinement.
    return {{2.0 * (c + dx + 0.5) - 0.5, 2.0 * (r + dy + 0.5) - 0.5},
            static_cast<float>(1.0 / (1.0 + std::exp(-peak)))};
}

std::expected<Result, Failure> detect(std::span<const std::uint8_t> gray, int width, int height,
                                      std::optional<double> pixelSizeMM, const ModelLoader& loader)
{
    // A picture too small or with the wrong byte count gives an empty result rather than a
    // failure, before the model is loaded.
    if (width < 2 || height < 2 ||
        gray.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return Result{};
    auto loaded = loader();
    if (!loaded)
        return std::unexpected(loaded.error());
    if (!loaded->model)
        return std::unexpected(Failure::modelLoad);
    const auto settings = parseModelSettings(loaded->metadata);
    if (!settings)
        return std::unexpected(settings.error());
    const auto [low, high] = intensityWindow(gray);
    const int side = settings->frameSize;
    const double w = width, h = height;
    // A missing, zero, negative or NaN pixel size counts as unknown; this also selects which
    // thresholds and spread limits apply below.
    const bool scaled = pixelSizeMM && *pixelSizeMM > 0.0;
    // The known scale is capped so that the whole picture fits the frame. With 0.1 mm pixels,
    // magnification 1.1 and 0.5 mm frame pixels it is 0.22; at side 512 a picture 2400 pixels wide
    // lowers it to about 0.213.
    Pass pass{scaled ? std::min({*pixelSizeMM * settings->magnification / settings->frameMM, side / w, side / h})
                     : kFirstPassFill * side / std::max(w, h),
              0.0, 0.0};
    pass.ox = (side - 1) / 2.0 - (w - 1) / 2.0 * pass.scale;
    pass.oy = (side - 1) / 2.0 - (h - 1) / 2.0 * pass.scale;
    // Borrows the caller's bytes without copying them, so they must stay alive until detect
    // returns.
    const Gray full{width, height, gray.data(), {}};
    auto peaks = runPass(full, *settings, *loaded->model, pass, low, high);
    if (!peaks)
        return std::unexpected(peaks.error());
    Pass used = pass;
    bool frameMirrored = false;
    if (!scaled) {
        auto fitted = fitWithoutPixelSize(full, *settings, *loaded->model, pass, std::move(*peaks), low, high);
        if (!fitted)
            return std::unexpected(fitted.error());
        peaks = std::move(fitted->peaks);
        // The fitted pass must replace the first one together with its points, as the mirrored run
        // and the spread in millimetres are both worked out from it.
        used = fitted->pass;
        frameMirrored = fitted->mirrored;
    }
    const auto& spreadLimits = scaled ? settings->maxSpread : settings->maxSpreadUnscaled;
    std::vector<Peak> mirrored;
    // The extra run is made only if some channel has a limit, so a model without limits reports no
    // spread.
    if (std::ranges::any_of(spreadLimits, [](const auto& limit) { return limit.has_value(); })) {
        // Uses the same fitting with the opposite direction. runPass has already turned the points
        // back, so both lists can be compared point by point.
        auto again = runPass(full, *settings, *loaded->model, used, low, high, !frameMirrored);
        if (!again)
            return std::unexpected(again.error());
        mirrored = std::move(*again);
    }
    Result result;
    for (std::size_t k = 0; k < peaks->size(); ++k) {
        const Peak& peak = (*peaks)[k];
        const auto landmark = settings->landmarkCodes[k];
        const std::optional<float> least = scaled ? settings->placeFrom[k] : settings->placeFromUnscaled[k];
        // Drops channels without a known landmark, those left to the user and those below their
        // threshold.
        if (!landmark || !least || peak.confidence < *least)
            continue;
        // A point the network finds elsewhere on the mirror image is one it is unsure of.
        std::optional<double> spread;
        // Picture pixels times scale give frame pixels, and those times frameMM give millimetres:
        // 3 pixels at 0.22 and 0.5 mm are 0.33 mm.
        if (!mirrored.empty())
            spread = (peak.point - mirrored[k].point).length() * used.scale * settings->frameMM;
        // A spread equal to the limit passes; the negated form also drops a NaN.
        if (spreadLimits[k] && !(spread && *spread <= *spreadLimits[k]))
            continue;
        // The added half pixel moves from pixel centres to edges, so 0 and 1 are the picture's
        // borders: column 0 of 1000 becomes 0.0005.
        const Vec2 normalized{(peak.point.x + 0.5) / w, (peak.point.y + 0.5) / h};
        // The frame may extend past the picture, so a peak can lie in the black surround; such a
        // point is dropped, not moved to the edge.
        if (normalized.x < 0.0 || normalized.x > 1.0 || normalized.y < 0.0 || normalized.y > 1.0)
            continue;
        result.points[*landmark] = normalized;
        result.confidence[*landmark] = peak.confidence;
        if (spread)
            result.spreadMM[*landmark] = *spread;
    }
    return result;
}

} // namespace quor::ceph::CephLandmarkDetector

namespace quor::ceph {

CephAIMerge mergeCephAIProposals(const CephPoints& points, const CephPoints& proposals, const CephPoints& detected,
                                 const std::set<CephLandmark>& skip)
{
    // Starts from copies, so skipped and undetected landmarks keep both their point and their
    // earlier proposal.
    CephAIMerge out{points, proposals, {}};
    for (const auto& [landmark, point] : detected) { // catalogue order
        if (skip.contains(landmark))
            continue;
        // Places a point that is missing or still exactly where the last run put it; one the user
        // moved stays. The comparison needs the old proposals, not the ones being written to
        // `out`.
        const bool place = !points.contains(landmark) || cephPointUnchanged(landmark, points, proposals);
        // Recorded even if the user's point stays, so the next comparison is against the newest
        // proposal.
        out.proposals[landmark] = point;
        if (place) {
            out.points[landmark] = point;
            out.placed.push_back(landmark);
        }
    }
    return out;
}

bool cephPointUnchanged(CephLandmark landmark, const CephPoints& a, const CephPoints& b)
{
    const auto pa = a.find(landmark), pb = b.find(landmark);
    // Exact equality works because the merge stores the same value in both maps, so any edit
    // shows. A landmark missing from either map counts as changed.
    return pa != a.end() && pb != b.end() && pa->second.x == pb->second.x && pa->second.y == pb->second.y;
}

// Joins the labels with commas into one sentence for the user, or gives none when no label is
// passed, so that no note with an empty list appears.
std::optional<std::string> cephAIUntouchedNote(const std::vector<std::string>& labels)
{
    if (labels.empty())
        return std::nullopt;
    std::string text = "Точки поставил AI, их положение после автоматической расстановки не изменялось: ";
    for (std::size_t i = 0; i < labels.size(); ++i)
        text += (i ? ", " : "") + labels[i];
    return text + ". Сверьте со снимком.";
}

} // namespace quor::ceph
