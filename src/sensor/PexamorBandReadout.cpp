// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorBandReadout.h"

#include "sensor/PexamorLineCorrection.h"
#include "sensor/PexamorRawFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace quor::sensor::PexamorBandReadout {

namespace {

constexpr int kBandFirstRow = 204;
constexpr int kBandRows = 7;
constexpr int kReferencePairs = 7; ///< row pairs on each side of the band that set the typical step
/// How many rows past a defective one beside the band the check looks for a sound row.
constexpr int kReach = 3;
/// How many typical steps a row beside the band may lie off the line through the two rows
/// beyond it, as a whole, and still count as sound: an edge along the rows moves that median
/// by about one step; a weak row at 90 % of its gain lies some ten steps off.
constexpr float kWeakRowSteps = 3.0f;
/// A band row that holds the same charge as the good row beside it differs from it in raw
/// counts by far less than neighbouring rows, whose noise is their own, differ.
constexpr float kRepeatShare = 0.25f;

using Row = std::span<const float>;

float logCount(float value) { return static_cast<float>(std::log10(static_cast<double>(std::max(value, 0.0f)) + 1.0)); }

std::size_t at(int row, int column) { return static_cast<std::size_t>(row * kFrameColumns + column); }

/// Adds the log steps between two rows at the samples that neither row had repaired.
void collectSteps(Row a, Row b, std::span<const std::uint8_t> maskA, std::span<const std::uint8_t> maskB,
                  std::vector<float>& steps)
{
    for (int c = 0; c < kFrameColumns; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (!maskA[i] && !maskB[i])
            steps.push_back(std::abs(logCount(a[i]) - logCount(b[i])));
    }
}

/// The band (a candidate for its seven rows) between the nearest sound rows beside it; band
/// row −1 is the sound row above, row 7 the one below.
struct BandRows {
    std::span<const float> merged;
    std::span<const float> band; ///< 7 × 288
    std::span<const std::uint8_t> mask;
    int above = kBandFirstRow - 1;         ///< the nearest sound row above the band
    int below = kBandFirstRow + kBandRows; ///< and below it
    /// The border steps above and below, times these, read as steps between neighbouring rows.
    std::pair<float, float> borderScale{1.0f, 1.0f};

    int frameRow(int b) const { return b < 0 ? above : b >= kBandRows ? below : kBandFirstRow + b; }
    Row row(int b) const
    {
        if (b < 0 || b >= kBandRows)
            return merged.subspan(at(frameRow(b), 0), kFrameColumns);
        return band.subspan(at(b, 0), kFrameColumns);
    }
    std::span<const std::uint8_t> maskOf(int b) const { return mask.subspan(at(frameRow(b), 0), kFrameColumns); }

    /// The median log steps at the band's two borders (to the sound rows beside it) and inside it.
    std::pair<float, float> steps() const
    {
        std::vector<float> border;
        std::vector<float> inside;
        for (int b = -1; b < kBandRows; ++b) {
            const bool atBorder = b < 0 || b == kBandRows - 1;
            const std::size_t first = border.size();
            collectSteps(row(b), row(b + 1), maskOf(b), maskOf(b + 1), atBorder ? border : inside);
            const float scale = b < 0 ? borderScale.first : borderScale.second;
            if (atBorder)
                for (std::size_t i = first; i < border.size(); ++i)
                    border[i] *= scale;
        }
        const float none = std::numeric_limits<float>::infinity();
        return {border.empty() ? none : PexamorLineCorrection::median(border),
                inside.empty() ? none : PexamorLineCorrection::median(inside)};
    }
};

/// The band's read-out electronics give each column one gain (a ripple along the row, a
/// scale, an offset over a dark region) that all seven rows share, so it shows where the
/// band meets the sound rows beside it: the gain of column c is the median ratio of those
/// rows to the band's border rows over the columns within `kGainRadius` of c. Repaired
/// samples count nowhere and keep the network's value. False when no column can be measured.
bool applyColumnGains(const BandRows& rows, std::span<float> band)
{
    std::vector<float> logRatios(kFrameColumns * 2, std::numeric_limits<float>::quiet_NaN());
    bool any = false;
    for (int side = 0; side < 2; ++side) {
        const int inner = side == 0 ? 0 : kBandRows - 1;
        const int outer = side == 0 ? -1 : kBandRows;
        const Row sound = rows.row(outer);
        const Row edge = rows.row(inner);
        const auto soundMask = rows.maskOf(outer);
        const auto edgeMask = rows.maskOf(inner);
        for (int c = 0; c < kFrameColumns; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (soundMask[i] || edgeMask[i] || !(sound[i] > 0.0f) || !(edge[i] > 0.0f))
                continue;
            logRatios[static_cast<std::size_t>(2 * c + side)] = std::log(sound[i] / edge[i]);
            any = true;
        }
    }
    if (!any)
        return false;
    std::vector<float> window;
    std::vector<float> gains(kFrameColumns);
    for (int c = 0; c < kFrameColumns; ++c) {
        window.clear();
        for (int k = std::max(c - kGainRadius, 0); k <= std::min(c + kGainRadius, kFrameColumns - 1); ++k)
            for (int side = 0; side < 2; ++side)
                if (const float v = logRatios[static_cast<std::size_t>(2 * k + side)]; !std::isnan(v))
                    window.push_back(v);
        gains[static_cast<std::size_t>(c)] =
            window.empty() ? std::numeric_limits<float>::quiet_NaN() : std::exp(PexamorLineCorrection::median(window));
    }
    // A column whose whole window was repaired takes the nearest measured column's gain.
    for (int c = 0; c < kFrameColumns; ++c) {
        if (!std::isnan(gains[static_cast<std::size_t>(c)]))
            continue;
        for (int d = 1; d < kFrameColumns; ++d) {
            if (c - d >= 0 && !std::isnan(gains[static_cast<std::size_t>(c - d)])) {
                gains[static_cast<std::size_t>(c)] = gains[static_cast<std::size_t>(c - d)];
                break;
            }
            if (c + d < kFrameColumns && !std::isnan(gains[static_cast<std::size_t>(c + d)])) {
                gains[static_cast<std::size_t>(c)] = gains[static_cast<std::size_t>(c + d)];
                break;
            }
        }
    }
    for (int b = 0; b < kBandRows; ++b)
        for (int c = 0; c < kFrameColumns; ++c)
            if (!rows.mask[at(kBandFirstRow + b, c)])
                band[at(b, c)] *= gains[static_cast<std::size_t>(c)];
    return true;
}

/// The median log step in raw counts (the value over its gain) between a read-out row
/// and a frame row, at the samples neither had repaired; below 0 when none counts.
float rawStep(Row readOutRow, std::span<const float> readOutGains, std::span<const std::uint8_t> readOutMask, Row frameRow,
              std::span<const float> frameGains, std::span<const std::uint8_t> frameMask)
{
    std::vector<float> steps;
    for (int c = 0; c < kFrameColumns; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (!readOutMask[i] && !frameMask[i] && readOutGains[i] > 0.0f && frameGains[i] > 0.0f)
            steps.push_back(std::abs(logCount(readOutRow[i] / readOutGains[i]) - logCount(frameRow[i] / frameGains[i])));
    }
    return steps.empty() ? -1.0f : PexamorLineCorrection::median(steps);
}

/// -1 when the band was read out one row late (band row r holds the charge of row
/// r - 1, so its first row repeats the good row above it), +1 when one row early (its
/// last row repeats the row below it), else 0. `typicalStep` is the median step between
/// neighbouring rows outside the band.
int readOutShift(std::span<const float> merged, std::span<const float> readOut, std::span<const std::uint8_t> mask,
                 std::span<const float> gains, float typicalStep)
{
    if (gains.size() != kFrameSamples)
        return 0;
    const auto frameRow = [](auto image, int r) { return image.subspan(at(r, 0), kFrameColumns); };
    const auto repeats = [&](int band, int neighbour) {
        const float step = rawStep(frameRow(readOut, band - kBandFirstRow), frameRow(gains, band), frameRow(mask, band),
                                   frameRow(merged, neighbour), frameRow(gains, neighbour), frameRow(mask, neighbour));
        return step >= 0.0f && step < kRepeatShare * typicalStep;
    };
    const int lastRow = kBandFirstRow + kBandRows - 1;
    const bool late = repeats(kBandFirstRow, kBandFirstRow - 1);
    const bool early = repeats(lastRow, lastRow + 1);
    if (late == early) // neither, or a band as flat as its surroundings: nothing to tell
        return 0;
    return late ? -1 : 1;
}

/// The read-out put back where its charge belongs: the sample read into band row b - `shift`
/// holds the charge of band row b, so its raw count (its value over the gain of the row
/// it was read into) times the gain of row b is row b's value. The row whose charge the
/// band lost is the mean of the rows on either side of it. Samples with no sound read-out
/// behind them (repaired where they belong or where they were read into) keep the
/// network's value.
std::vector<float> shiftedBack(std::span<const float> merged, std::span<const float> readOut, std::span<const std::uint8_t> mask,
                               std::span<const float> gains, int shift)
{
    const auto putBack = [&](int b, int c) -> std::optional<float> {
        const int from = b - shift;
        const std::size_t target = at(kBandFirstRow + b, c);
        const std::size_t readInto = at(kBandFirstRow + from, c);
        if (from < 0 || from >= kBandRows || mask[target] || mask[readInto] || !(gains[readInto] > 0.0f))
            return std::nullopt;
        return readOut[at(from, c)] / gains[readInto] * gains[target];
    };
    const int lost = shift < 0 ? kBandRows - 1 : 0;
    std::vector<float> band(readOut.size());
    for (int b = 0; b < kBandRows; ++b)
        for (int c = 0; c < kFrameColumns; ++c) {
            const std::size_t target = at(kBandFirstRow + b, c);
            std::optional<float> value = putBack(b, c);
            if (b == lost && !mask[target]) {
                const std::size_t outside = at(kBandFirstRow + b - shift, c);
                if (const auto inside = putBack(b + shift, c); inside && !mask[outside])
                    value = 0.5f * (*inside + merged[outside]);
            }
            band[at(b, c)] = value.value_or(merged[target]);
        }
    return band;
}

/// The signed median log difference of row `r` from the line through the two rows beyond
/// it (away from the band, `outward` = ±1), over the samples none of them had repaired.
float levelOffLine(std::span<const float> merged, std::span<const std::uint8_t> mask, int r, int outward)
{
    std::vector<float> offsets;
    const int near = r + outward;
    const int far = r + 2 * outward;
    for (int c = 0; c < kFrameColumns; ++c)
        if (!mask[at(r, c)] && !mask[at(near, c)] && !mask[at(far, c)])
            offsets.push_back(logCount(merged[at(r, c)]) - 2.0f * logCount(merged[at(near, c)]) +
                              logCount(merged[at(far, c)]));
    return PexamorLineCorrection::median(offsets);
}

/// Rows beside the band that are no measure of what lies next to it: listed as defective
/// by the calibration, repaired over half their samples (a dead row), or off the level of
/// the rows beyond them by more than `kWeakRowSteps` typical steps as a whole (a weak row
/// the calibration does not list; a sound row follows the rows beyond it up to its noise,
/// which the median over the row takes out).
std::vector<std::uint8_t> unsoundRows(std::span<const float> merged, std::span<const std::uint8_t> mask,
                                      std::span<const int> defectiveRows, float typicalStep)
{
    std::vector<std::uint8_t> unsound(kFrameRows, 0);
    for (const int r : defectiveRows)
        if (r >= 0 && r < kFrameRows)
            unsound[static_cast<std::size_t>(r)] = 1;
    for (int r = 0; r < kFrameRows; ++r) {
        const auto row = mask.subspan(at(r, 0), kFrameColumns);
        if (2 * std::count(row.begin(), row.end(), std::uint8_t{1}) > kFrameColumns)
            unsound[static_cast<std::size_t>(r)] = 1;
    }
    for (int k = 0; k < kReach; ++k) {
        const int above = kBandFirstRow - 1 - k;
        const int below = kBandFirstRow + kBandRows + k;
        if (std::abs(levelOffLine(merged, mask, above, -1)) > kWeakRowSteps * typicalStep)
            unsound[static_cast<std::size_t>(above)] = 1;
        if (std::abs(levelOffLine(merged, mask, below, 1)) > kWeakRowSteps * typicalStep)
            unsound[static_cast<std::size_t>(below)] = 1;
    }
    return unsound;
}

/// The median log step between sound rows `distance` apart among the reference rows on
/// either side of the band; 0 when no pair counts.
float typicalStepAt(std::span<const float> merged, std::span<const std::uint8_t> mask,
                    std::span<const std::uint8_t> unsound, int distance)
{
    const auto rowOf = [&](int r) { return merged.subspan(at(r, 0), kFrameColumns); };
    const auto maskOf = [&](int r) { return mask.subspan(at(r, 0), kFrameColumns); };
    const auto sound = [&](int r) { return !unsound[static_cast<std::size_t>(r)]; };
    std::vector<float> steps;
    for (int k = 0; k < kReferencePairs; ++k) {
        const int above = kBandFirstRow - 1 - distance - k;
        const int below = kBandFirstRow + kBandRows + distance + k;
        if (sound(above) && sound(above + distance))
            collectSteps(rowOf(above), rowOf(above + distance), maskOf(above), maskOf(above + distance), steps);
        if (sound(below - distance) && sound(below))
            collectSteps(rowOf(below - distance), rowOf(below), maskOf(below - distance), maskOf(below), steps);
    }
    return PexamorLineCorrection::median(steps);
}

} // namespace

bool keep(std::span<float> merged, std::span<const float> readOut, std::span<const std::uint8_t> mask,
          std::span<const float> gains, std::span<const int> defectiveRows, float stepTolerance)
{
    if (stepTolerance < 0.0f)
        return false;
    // The typical step between neighbouring rows just outside the band, first over all of
    // them (the median passes over a defective row or two), then over the sound ones.
    const std::vector<std::uint8_t> none(kFrameRows, 0);
    const std::vector<std::uint8_t> unsound =
        unsoundRows(merged, mask, defectiveRows, typicalStepAt(merged, mask, none, 1));
    const auto sound = [&](int r) { return !unsound[static_cast<std::size_t>(r)]; };
    const float typicalStep = typicalStepAt(merged, mask, unsound, 1);
    if (!(typicalStep > 0.0f))
        return false;

    // A band read out one row off is put back first; the checks below then judge it as
    // any other read-out.
    std::vector<float> putBack;
    if (const int shift = readOutShift(merged, readOut, mask, gains, typicalStep); shift != 0) {
        putBack = shiftedBack(merged, readOut, mask, gains, shift);
        readOut = putBack;
    }
    std::vector<float> band(readOut.begin(), readOut.end());
    for (std::size_t i = 0; i < band.size(); ++i)
        if (mask[at(kBandFirstRow, 0) + i])
            band[i] = merged[at(kBandFirstRow, 0) + i];

    // The band is judged against the nearest sound rows beside it: a defective row there
    // steps from any band, so it would condemn a sound read-out.
    BandRows rows{merged, band, mask};
    while (rows.above > kBandFirstRow - 1 - kReach && !sound(rows.above))
        --rows.above;
    while (rows.below < kBandFirstRow + kBandRows + kReach && !sound(rows.below))
        ++rows.below;
    if (!sound(rows.above) || !sound(rows.below))
        return false;
    // A sound row farther off steps from the band as rows that far apart step.
    const float typicalAbove = typicalStepAt(merged, mask, unsound, kBandFirstRow - rows.above);
    const float typicalBelow = typicalStepAt(merged, mask, unsound, rows.below - (kBandFirstRow + kBandRows - 1));
    if (!(typicalAbove > 0.0f) || !(typicalBelow > 0.0f))
        return false;
    rows.borderScale = {typicalStep / typicalAbove, typicalStep / typicalBelow};

    // A read-out noisier than the rows around it (its own rows step from each other by far
    // more than sound rows do) or dark holds no detail worth keeping: the network's rows stay.
    const auto [border, inside] = rows.steps();
    if (!(inside <= kNoiseTolerance * typicalStep))
        return false;
    // A read-out that fits as it is stays as it is (the stripe correction still sees it);
    // one whose columns read out at their own gains is brought to the gains the sound rows
    // beside it show.
    const float limit = stepTolerance * typicalStep;
    if (!(border <= limit && inside <= limit) && !applyColumnGains(rows, band))
        return false;
    std::ranges::copy(band, merged.begin() + static_cast<std::ptrdiff_t>(at(kBandFirstRow, 0)));
    return true;
}

} // namespace quor::sensor::PexamorBandReadout
