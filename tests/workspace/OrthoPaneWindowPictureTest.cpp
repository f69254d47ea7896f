// SPDX-License-Identifier: LicenseRef-Quor
// A still pane painted by the window into pictures where it writes its grey slice and its
// vertical cross line itself, against pictures where Qt draws them.
#include "workspace/panes/OrthoPane.h"

#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <string>

namespace quor::workspace {
namespace {

/// A pane 200 points high with both cross lines (one vertical) and its chrome over a grey
/// slice of every level, on lines whose length is no multiple of four.
OrthoPaneInputs greyPane()
{
    OrthoPaneInputs in;
    in.title = "Sagittal";
    in.sliceLabel = "0.0 мм";
    in.pixelMMperPt = 0.2;
    in.crosshair = {0.437, 0.61};
    in.showCrosshair = true;
    in.lines = {{DentalPlane::axial, {1, 0}, QColor(140, 191, 255)},
                {DentalPlane::coronal, {0, 1}, QColor(120, 230, 140)}};
    in.hasOrientation = true;
    in.anatomyTop = "S";
    in.anatomyBottom = "I";
    in.renderImage = [](QSizeF size, double) {
        QImage grey(size.toSize(), QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                grey.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 3) % 256);
        return std::optional<QImage>(grey);
    };
    return in;
}

TEST(OrthoPaneWindowPicture, TheWindowShowsTheGreyStillAndItsLinesAsQtDrawsThem)
{
    // The narrow pane's slice is written row by row on this thread; the wide one's, a
    // larger part, on the task pool.
    for (const int paneWidth : {301, 431}) {
        QWidget window;
        window.resize(paneWidth + 39, 240);
        auto* pane = new OrthoPane(&window);
        pane->setGeometry(QRect(QPoint(19, 23), QSize(paneWidth, 200)));
        pane->setInputs(greyPane());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        struct Case {
            std::string name;
            QRegion region; ///< the part of the window repainted (window points); empty: all of it
            QPoint probe;   ///< a window point in it, on the slice away from the lines and chrome
        };
        const int lineX = 19 + static_cast<int>(0.437 * paneWidth);
        const Case cases[] = {
            {"the whole window", {}, {50, 50}},
            {"a strip across the vertical line and a corner of the pane",
             QRegion(QRect(lineX - 30, 0, 60, 240)) + QRegion(QRect(paneWidth - 1, 200, 40, 40)), {lineX - 25, 50}},
            {"a part of the pane away from the lines", QRegion(QRect(30, 30, 50, 40)), {50, 50}},
        };
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name + (format == QImage::Format_RGB32 ? ", opaque picture" : ", premultiplied") +
                             ", pane " + std::to_string(paneWidth) + " points wide");
                // Qt draws everything into an unpremultiplied picture, where the pane writes nothing.
                const auto painted = [&](QImage::Format into) {
                    QImage image(paneWidth + 79, 270, into);
                    image.fill(Qt::red);
                    window.render(&image, QPoint(13, 7), c.region, QWidget::DrawChildren);
                    return image.convertToFormat(format);
                };
                const QImage expected = painted(QImage::Format_ARGB32);
                const QImage written = painted(format);
                EXPECT_EQ(written, expected);
                // The region's corner lands on the offset; the probe shows the slice's grey there.
                const QPoint inPane = c.probe - QPoint(19, 23);
                const int grey = (inPane.x() * 7 + inPane.y() * 3) % 256;
                const QPoint corner = c.region.isEmpty() ? QPoint() : c.region.boundingRect().topLeft();
                EXPECT_EQ(written.pixel(QPoint(13, 7) + c.probe - corner), qRgb(grey, grey, grey));
            }
    }
}

} // namespace
} // namespace quor::workspace
