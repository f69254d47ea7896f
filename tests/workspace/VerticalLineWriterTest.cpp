// SPDX-License-Identifier: LicenseRef-Quor
// The directly written vertical and horizontal lines against the painter's own antialiased drawLine.
#include "workspace/panes/VerticalLineWriter.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>

namespace quor::workspace {
namespace {

// Holds the line writers to two promises. When a writer returns true, its pixels must equal those
// of `QPainter::drawLine` exactly, which the first test checks on two copies of one noisy picture.
// When it returns false, it must have left the picture alone, so that the caller can still draw
// with the painter; the second test feeds it such cases. Both tests describe a vertical line and
// obtain the horizontal one by swapping coordinates, while the pane itself stays 61 by 53.
constexpr QRect kArea(0, 0, 61, 53); // the pane, in the painter's points

/// A picture of uneven pixels (premultiplied where it has alpha), so that every blend shows.
QImage noise(QImage::Format format)
{
    QImage image(90, 70, format);
    // The fixed seed makes repeated calls in one build give the same picture.
    std::mt19937 random(17);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = format == QImage::Format_RGB32 ? 255 : static_cast<int>(random() % 256);
            // A premultiplied channel may not exceed its alpha, so the colour is multiplied before
            // it is stored; with alpha 255 this changes nothing. The order in which the arguments
            // draw their random numbers is left to the compiler, so pictures may differ between
            // builds, and the tests compare only pictures made in the same run.
            image.setPixel(x, y, qPremultiply(qRgba(static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                                   static_cast<int>(random() % 256), alpha)));
        }
    return image;
}

QPen linePen(QColor colour)
{
    // The baseline pen: solid, one point wide, with flat caps. The second test changes one of its
    // properties at a time.
    QPen pen(colour, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

/// The painter state of a pane layer: its offset in the picture, clipped to the pane (as the
/// window clips a widget's painter) or to a part of it.
struct Layer {
    QPoint offset;
    // Empty means the whole pane.
    std::optional<QRect> clip;

    void begin(QPainter& painter) const
    {
        painter.translate(offset);
        // Set after the translation, so the clip is given in the pane's points and moves with the
        // offset.
        painter.setClipRect(clip.value_or(kArea));
        painter.setRenderHint(QPainter::Antialiasing);
    }
};

/// `line` across: its coordinates swapped (a vertical line becomes a horizontal one).
QLineF transposed(const QLineF& line) { return {line.y1(), line.x1(), line.y2(), line.x2()}; }
QRect transposed(const QRect& rect) { return {rect.y(), rect.x(), rect.height(), rect.width()}; }

/// Writes `line` with the writer of its direction.
bool writeLine(QPainter& painter, const QLineF& line, const QPen& pen, bool vertical)
{
    return vertical ? writeVerticalLine(painter, line, pen, kArea) : writeHorizontalLine(painter, line, pen, kArea);
}

TEST(VerticalLineWriterTest, WritesThePixelsThePainterDraws)
{
    struct Case {
        std::string name;
        double x;
        QColor colour;
        Layer layer;
    };
    // The positions vary how a line one point wide falls on the pixels. At 20.37 it spans 19.87 to
    // 20.87 and covers 13% of column 19 and 87% of column 20. At 31.0 it covers two columns by
    // half, at 12.5 exactly one. At 0.3 it starts at -0.2, so the part left of the pane has to be
    // clipped away.
    const Case cases[] = {
        {"between pixels, the cross line's colour", 20.37, withAlpha(Qt::white, 0.45), {{0, 0}, {}}},
        {"on a pixel edge", 31.0, withAlpha(Qt::white, 0.45), {{0, 0}, {}}},
        {"on a pixel centre", 12.5, withAlpha(QColor(40, 200, 90), 0.3), {{0, 0}, {}}},
        {"almost a pixel on", 44.999, withAlpha(QColor(250, 20, 60), 0.8), {{0, 0}, {}}},
        {"opaque", 7.61, QColor(255, 180, 0), {{0, 0}, {}}},
        {"moved in the picture", 20.37, withAlpha(Qt::white, 0.45), {{23, 11}, {}}},
        {"clipped to part of the pane", 18.2, withAlpha(QColor(90, 160, 255), 0.45), {{23, 11}, QRect(5, 3, 30, 20)}},
        {"at the pane's first column", 0.3, withAlpha(Qt::white, 0.45), {{23, 11}, {}}},
    };
    for (const bool vertical : {true, false})
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
            for (const Case& c : cases)
                for (const bool downwards : {true, false}) {
                    SCOPED_TRACE(c.name + (vertical ? ", vertical" : ", horizontal") +
                                 (format == QImage::Format_RGB32 ? ", opaque picture" : ", premultiplied") +
                                 (downwards ? ", drawn forwards" : ", drawn backwards"));
                    // The reach of a cross line: far past the pane at both ends, at uneven points.
                    const Layer layer = vertical ? c.layer
                                                 : Layer{transposed(QRect(c.layer.offset, QSize(1, 1))).topLeft(),
                                                         c.layer.clip ? std::optional(transposed(*c.layer.clip))
                                                                      : std::nullopt};
                    // Subtracting the offset makes the line start 700.3 points before the
                    // picture's edge wherever the layer lies: with offset 11 it starts at -711.3,
                    // and the translation adds the 11 back. The far end is 52 + 650.7 = 702.7.
                    QLineF line(c.x, -700.3 - c.layer.offset.y(), c.x, kArea.bottom() + 650.7);
                    if (!vertical)
                        line = transposed(line);
                    // The same line with its ends swapped: the writer must not rely on the first
                    // point being the upper or left one.
                    if (!downwards)
                        line = QLineF(line.p2(), line.p1());
                    QImage expected = noise(format);
                    // A deep copy, so that both ways of drawing blend with the same background.
                    QImage written = expected.copy();
                    {
                        // The inner scope ends the painter before the pictures are compared.
                        QPainter painter(&expected);
                        layer.begin(painter);
                        painter.setPen(linePen(c.colour));
                        painter.drawLine(line);
                    }
                    {
                        QPainter painter(&written);
                        layer.begin(painter);
                        ASSERT_TRUE(writeLine(painter, line, linePen(c.colour), vertical));
                    }
                    // No tolerance: a rounding difference of one step in a single channel fails.
                    EXPECT_EQ(written, expected);
                }
}

TEST(VerticalLineWriterTest, LeavesToThePainterWhatItCannotWriteAlike)
{
    // Runs past the pane at both ends, like the lines the first test accepts. Each case below
    // departs from such an accepted setup in one respect, so a refusal can be traced to it.
    const QLineF line(20.37, -700.3, 20.37, 700.7);
    const QPen pen = linePen(withAlpha(Qt::white, 0.45));
    /// The painter's state for a vertical line, or its transpose for a horizontal one.
    using State = std::function<void(QPainter&, bool vertical)>;
    struct Case {
        std::string name;
        QImage::Format format;
        QLineF line;
        QPen pen;
        State state;
    };
    QPen dashed = pen;
    dashed.setStyle(Qt::DashLine);
    QPen cosmetic = pen;
    cosmetic.setCosmetic(true);
    QPen square = pen;
    square.setCapStyle(Qt::SquareCap);
    QPen wide = pen;
    wide.setWidthF(1.5);
    // The state the first test accepts, without an offset. Cases about the line, the pen or the
    // picture format use it unchanged.
    const State antialiased = [](QPainter& p, bool) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(kArea);
    };
    const Case cases[] = {
        {"a slanted line", QImage::Format_RGB32, QLineF(20.37, -700.3, 21.0, 700.7), pen, antialiased},
        {"a line ending inside the pane", QImage::Format_RGB32, QLineF(20.37, 10.0, 20.37, 700.7), pen, antialiased},
        {"a line starting inside the pane", QImage::Format_RGB32, QLineF(20.37, -700.3, 20.37, 30.0), pen,
         antialiased},
        {"no antialiasing", QImage::Format_RGB32, line, pen, [](QPainter& p, bool) { p.setClipRect(kArea); }},
        {"a dashed pen", QImage::Format_RGB32, line, dashed, antialiased},
        {"a cosmetic pen", QImage::Format_RGB32, line, cosmetic, antialiased},
        {"a square cap", QImage::Format_RGB32, line, square, antialiased},
        {"a wider pen", QImage::Format_RGB32, line, wide, antialiased},
        {"a scaled painter", QImage::Format_RGB32, line, pen,
         [](QPainter& p, bool) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setClipRect(kArea);
             // Scaling after the clip is set leaves the clip on the pane's pixels, so only the
             // transformation differs.
             p.scale(2, 2);
         }},
        {"half a pixel off", QImage::Format_RGB32, line, pen,
         [](QPainter& p, bool vertical) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setClipRect(kArea);
             // Moves the line across its own direction, hence the swap. Offsets of whole pixels,
             // such as (23, 11) in the first test, are accepted.
             p.translate(vertical ? 0.5 : 0.0, vertical ? 0.0 : 0.5);
         }},
        {"blended", QImage::Format_RGB32, line, pen,
         [](QPainter& p, bool) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setClipRect(kArea);
             // A translucent pen colour is accepted, as the first test shows; opacity set on the
             // painter is not.
             p.setOpacity(0.5);
         }},
        {"another composition", QImage::Format_RGB32, line, pen,
         [](QPainter& p, bool) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setClipRect(kArea);
             p.setCompositionMode(QPainter::CompositionMode_Plus);
         }},
        {"no clip on a larger picture", QImage::Format_RGB32, line, pen,
         [](QPainter& p, bool) { p.setRenderHint(QPainter::Antialiasing); }},
        {"a clip reaching past the pane", QImage::Format_RGB32, line, pen,
         [](QPainter& p, bool vertical) {
             p.setRenderHint(QPainter::Antialiasing);
             // 70 points reach past the pane's 61 columns or 53 rows. The line at 20.37 lies well
             // inside either way, yet the writer must refuse because the clip is not contained in
             // the pane.
             p.setClipRect(vertical ? QRect(0, 0, 70, 20) : QRect(0, 0, 20, 70));
         }},
        {"an unpremultiplied picture", QImage::Format_ARGB32, line, pen, antialiased},
        {"a picture of another depth", QImage::Format_RGB16, line, pen, antialiased},
    };
    for (const bool vertical : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (vertical ? ", vertical" : ", horizontal"));
            // Drawn as RGB32 first and then converted, because `noise` computes 32-bit
            // premultiplied values that would not suit the other formats.
            QImage image = noise(QImage::Format_RGB32).convertToFormat(c.format);
            const QImage before = image.copy();
            {
                QPainter painter(&image);
                c.state(painter, vertical);
                EXPECT_FALSE(writeLine(painter, vertical ? c.line : transposed(c.line), c.pen, vertical));
                // The state still belongs to the tested direction; only the line is turned, so
                // each writer also has to refuse a line that runs the other way.
                EXPECT_FALSE(writeLine(painter, vertical ? transposed(c.line) : c.line, c.pen, vertical))
                    << "a line of the other direction";
            }
            // Checked after both calls, so neither refusal may leave even a partly written line
            // behind.
            EXPECT_EQ(image, before);
        }
}

} // namespace
} // namespace quor::workspace
