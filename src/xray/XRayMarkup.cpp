// SPDX-License-Identifier: LicenseRef-Quor
// Geometry of marks: calibration, ruler lengths, displayed points; and panning.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "xray/XRayRecords.h"

namespace quor::xray {

namespace {

// Turns mark positions, held as fractions of the image, into lengths and displayed points, and
// keeps the pan offset within bounds. A length is the fraction times the pixel count times the
// pixel size on each axis, so pixels need not be square. Calibration stores a pixel size in the
// markup, and a markup size passed to the length calculation wins over the image's own. With
// neither, a size of 1 x 1 leaves the length in pixels, and the flag returned with it selects the
// unit and decimals of the text.
double measured(const XRayRuler& ruler, int width, int height, XRayPixelSize size)
{
    return std::hypot(width * (ruler.end.x - ruler.start.x) * size.first,
                      height * (ruler.end.y - ruler.start.y) * size.second);
}

bool finitePositive(double v)
{
    return std::isfinite(v) && v > 0.0;
}

} // namespace

// Scales the base pixel size until the last ruler measures the known length, keeping the pixel's
// proportions. Without an image pixel size, a 200-pixel ruler known to be 50 mm gives 0.25 by
// 0.25. Whenever it returns false, the earlier calibration stays.
bool XRayMarkup::calibrate(double knownLengthMM, int imageWidth, int imageHeight,
                           const std::optional<XRayPixelSize>& imagePixelSize)
{
    if (!finitePositive(knownLengthMM))
        return false;
    const auto last = std::find_if(marks.rbegin(), marks.rend(),
                                   [](const XRayMark& mark) { return std::holds_alternative<XRayRuler>(mark.shape); });
    if (last == marks.rend())
        return false;
    const XRayPixelSize base = imagePixelSize.value_or(XRayPixelSize{1.0, 1.0});
    const double m = measured(std::get<XRayRuler>(last->shape), imageWidth, imageHeight, base);
    // A ruler whose ends coincide measures 0 and would make the division below meaningless.
    if (!finitePositive(m))
        return false;
    const XRayPixelSize size{base.first * knownLengthMM / m, base.second * knownLengthMM / m};
    // Finite inputs can still overflow to infinity or shrink to zero in the scaling.
    if (!finitePositive(size.first) || !finitePositive(size.second))
        return false;
    calibratedPixelSize = size;
    return true;
}

core::Vec2 displayedPoint(core::Vec2 p, const XRayAdjustments& adjustments)
{
    core::Vec2 turned = p;
    switch (adjustments.quarterTurns) {
    case 1:
        turned = {1.0 - p.y, p.x};
        break;
    case 2:
        turned = {1.0 - p.x, 1.0 - p.y};
        break;
    case 3:
        turned = {p.y, 1.0 - p.x};
        break;
    default:
        break;
    }
    // Mirroring follows the turn, so it flips the displayed horizontal axis: (0.2, 0.3) turned
    // once is (0.7, 0.2), then mirrored (0.3, 0.2).
    if (adjustments.mirrored)
        turned.x = 1.0 - turned.x;
    return turned;
}

XRayRulerLength rulerLength(const XRayRuler& ruler, int imageWidth, int imageHeight,
                            const std::optional<XRayPixelSize>& markupPixelSize,
                            const std::optional<XRayPixelSize>& imagePixelSize)
{
    const std::optional<XRayPixelSize> size = markupPixelSize ? markupPixelSize : imagePixelSize;
    return {measured(ruler, imageWidth, imageHeight, size.value_or(XRayPixelSize{1.0, 1.0})), size.has_value()};
}

std::string rulerLengthText(const XRayRulerLength& length, std::string_view decimalSeparator,
                            std::string_view groupSeparator)
{
    // The largest double prints 309 digits before the point, so a much smaller buffer would cut
    // the text.
    char digits[512];
    std::snprintf(digits, sizeof digits, length.millimetres ? "%.2f" : "%.1f", length.value);
    const std::string plain(digits);
    const std::size_t point = plain.find('.');
    const std::string whole = plain.substr(0, point);
    const std::size_t sign = whole.starts_with('-') ? 1 : 0;
    std::string grouped = whole.substr(0, sign);
    for (std::size_t i = sign; i < whole.size(); ++i) {
        // A separator precedes a digit when a multiple of three digits remains: 1234567 is split
        // before the 2 and the 5. Starting after the sign keeps -123 from getting one behind its
        // minus.
        if (i > sign && (whole.size() - i) % 3 == 0 && std::isdigit(static_cast<unsigned char>(whole[i])))
            grouped += groupSeparator;
        grouped += whole[i];
    }
    if (point != std::string::npos)
        grouped += std::string(decimalSeparator) + plain.substr(point + 1);
    return grouped + (length.millimetres ? " мм" : " px");
}

void XRayViewportNavigation::pan(core::Vec2 translation, core::Vec2 contentSize, core::Vec2 viewSize)
{
    // A NaN would pass through the clamp and stay in the offset for every later pan.
    if (!std::isfinite(translation.x) || !std::isfinite(translation.y))
        return;
    const auto limited = [](double value, double content, double view) {
        // Content of 1000 in a view of 600 may move 200 either way; smaller content gets 0, which
        // recentres it and keeps the clamp's bounds in order.
        const double half = std::max((content - view) / 2.0, 0.0);
        return std::clamp(value, -half, half);
    };
    offset = {limited(offset.x + translation.x, contentSize.x, viewSize.x),
              limited(offset.y + translation.y, contentSize.y, viewSize.y)};
}

} // namespace quor::xray
