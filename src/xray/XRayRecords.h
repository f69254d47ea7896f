// SPDX-License-Identifier: LicenseRef-Quor
// Value records of the X-ray patient library: cards, image entries, notes,
// adjustments and markup.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Uuid.h"
#include "core/Vec2.h"
#include "xray/XRayDisplayFilter.h"

namespace quor::xray {

/// A point in time as the library stores it: seconds since 1 January 2001 00:00:00 UTC.
/// Kept as the stored double so a record reads back exactly as written.
struct XRayDate {
    double secondsSince2001 = 0.0;
    bool operator==(const XRayDate&) const = default;
};

/// Millimetres per source pixel, horizontal then vertical.
using XRayPixelSize = std::pair<double, double>;

/// A patient card; `id` is also the name of its folder.
struct XRayPatient {
    core::Uuid id;
    std::string name; ///< as typed; saved only when not blank after trimming
    std::string chartNumber;
    std::optional<XRayDate> birthDate;
    std::optional<bool> archived;
    bool operator==(const XRayPatient&) const = default;
};

/// Teeth (FDI numbers, unique, ascending) and comment of one image.
struct XRayImageNotes {
    std::vector<int> teeth;
    std::string text;
    bool operator==(const XRayImageNotes&) const = default;

    /// The typed teeth list ("16, 17", "17;16 16") as unique ascending FDI numbers;
    /// nothing when a token is not a two-digit tooth number. Empty text gives an empty list.
    static std::optional<std::vector<int>> parseTeeth(std::string_view text);
};

class XRayRgbImage;

/// How an image is shown. `quarterTurns` are clockwise; `mirrored` flips the turned
/// picture left-right. The defaults are the identity.
struct XRayAdjustments {
    double brightness = 0.0;
    double contrast = 1.0;
    double gamma = 1.0;
    double sharpness = 0.0;
    std::optional<XRayDisplayFilter> filter;
    bool inverted = false;
    int quarterTurns = 0;
    bool mirrored = false;
    bool operator==(const XRayAdjustments&) const = default;

    /// The picture as shown, in this order: brightness and contrast, gamma, luminance
    /// sharpening (edges clamped), the display filter, inversion, the quarter turn
    /// (1, 2, 3; other values leave it unturned), the mirror. The identity gives the
    /// very same picture back.
    XRayRgbImage apply(const XRayRgbImage& image) const;
};

/// The canvas's current tool: `pan` moves the image, the others draw that mark.
enum class XRayTool { pan, ruler, rectangle, ellipse, freehand, text };

/// "pan", "ruler", "rectangle", "ellipse", "freehand", "text".
std::string_view rawValue(XRayTool tool);
std::optional<XRayTool> toolFromRawValue(std::string_view raw);

/// Mark shapes; points are normalised coordinates of the unturned, unmirrored source
/// picture (0 to 1, origin top-left, y down).
struct XRayRuler {
    core::Vec2 start;
    core::Vec2 end;
    bool operator==(const XRayRuler&) const = default;
};
struct XRayRectangle {
    core::Vec2 corner;
    core::Vec2 opposite;
    bool operator==(const XRayRectangle&) const = default;
};
struct XRayEllipse {
    core::Vec2 corner;
    core::Vec2 opposite;
    bool operator==(const XRayEllipse&) const = default;
};
struct XRayFreehand {
    std::vector<core::Vec2> points;
    bool operator==(const XRayFreehand&) const = default;
};
struct XRayCaption {
    core::Vec2 anchor;
    std::string text;
    bool operator==(const XRayCaption&) const = default;
};

struct XRayMark {
    using Shape = std::variant<XRayRuler, XRayRectangle, XRayEllipse, XRayFreehand, XRayCaption>;
    Shape shape;
    bool operator==(const XRayMark&) const = default;
};

struct XRayMarkup {
    std::vector<XRayMark> marks;
    /// When set, takes precedence over the image's own calibration.
    std::optional<XRayPixelSize> calibratedPixelSize;
    bool operator==(const XRayMarkup&) const = default;

    /// Sets the pixel size so that the last ruler reads `knownLengthMM`, measured
    /// against the image's own pixel size (or 1 x 1), never against an earlier
    /// calibration, so repeated calibrations do not compound. False, changing
    /// nothing, without a ruler or for a length or ruler that gives no finite positive size.
    bool calibrate(double knownLengthMM, int imageWidth, int imageHeight,
                   const std::optional<XRayPixelSize>& imagePixelSize);
};

/// Where a stored (unturned, unmirrored) normalised point shows after the
/// adjustments' quarter turns and mirror, still normalised.
core::Vec2 displayedPoint(core::Vec2 stored, const XRayAdjustments& adjustments);

/// A ruler's length: millimetres with the markup's or else the image's pixel size,
/// else pixels.
struct XRayRulerLength {
    double value = 0.0;
    bool millimetres = false;
};
XRayRulerLength rulerLength(const XRayRuler& ruler, int imageWidth, int imageHeight,
                            const std::optional<XRayPixelSize>& markupPixelSize,
                            const std::optional<XRayPixelSize>& imagePixelSize);
/// The label text: two fraction digits and " мм", or one and " px", with the
/// locale's decimal separator and digit grouping ("288,0 px", "14,40 мм").
std::string rulerLengthText(const XRayRulerLength& length, std::string_view decimalSeparator,
                            std::string_view groupSeparator);

/// The canvas's zoom (none: fitted) and pan offset in view points.
struct XRayViewportNavigation {
    std::optional<double> zoom;
    core::Vec2 offset;
    bool operator==(const XRayViewportNavigation&) const = default;

    /// Moves the offset by `translation`, each axis kept within +-max((content - view) / 2, 0);
    /// a translation that is not finite changes nothing.
    void pan(core::Vec2 translation, core::Vec2 contentSize, core::Vec2 viewSize);
};

/// The stored description of one image; `id` is also the name of its folder.
struct XRayLibraryEntry {
    enum class Source { pexamor, dicom, tiff, png, jpeg };

    core::Uuid id;
    std::string title;
    XRayDate date;
    Source source = Source::pexamor;
    XRayAdjustments adjustments;
    XRayMarkup markup;
    XRayImageNotes notes;
    bool operator==(const XRayLibraryEntry&) const = default;
};

/// True when a card's name is not blank after trimming white space and line breaks
/// (the card is then saved with the untrimmed text).
bool isSavableName(std::string_view name);

/// "pexamor", "dicom", "tiff", "png", "jpeg".
std::string_view rawValue(XRayLibraryEntry::Source source);
std::optional<XRayLibraryEntry::Source> sourceFromRawValue(std::string_view raw);
/// "source.u16", "source.dcm", "source.tiff", "source.png", "source.jpeg".
std::string_view sourceFileName(XRayLibraryEntry::Source source);

} // namespace quor::xray
