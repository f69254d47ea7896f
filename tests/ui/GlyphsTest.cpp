// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Glyphs.h"
#include "ui/Symbols.h"

#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace quor::ui {
namespace {

TEST(GlyphsTest, GeometryIsRelativeToTheRectangle)
{
    const QRectF square(0, 0, 100, 100);
    const QRectF tall(10, 20, 50, 200);
    const QRectF a = toothShape(square).boundingRect();
    const QRectF b = toothShape(tall).boundingRect();
    EXPECT_NEAR(a.top(), 6, 0.01);
    EXPECT_NEAR(b.top(), 20 + 0.06 * 200, 0.01);
    EXPECT_NEAR((b.left() - 10) / 50, a.left() / 100, 1e-6);
    EXPECT_NEAR(b.height() / 200, a.height() / 100, 1e-6);
}

TEST(GlyphsTest, SolidAndOutlinedTooth)
{
    const QRectF box(0, 0, 100, 100);
    const QPainterPath solid = toothShape(box, false);
    const QPainterPath outline = toothShape(box, true);
    // The middle of the crown is inside the solid tooth and not on the 1.6 pt contour.
    EXPECT_TRUE(solid.contains(QPointF(50, 30)));
    EXPECT_FALSE(outline.contains(QPointF(50, 30)));
    EXPECT_TRUE(outline.contains(QPointF(50, 6.3)));
}

TEST(GlyphsTest, ImplantThreadsSitInsideTheBody)
{
    const QRectF box(0, 0, 100, 100);
    const QRectF bounds = implantShape(box).boundingRect();
    EXPECT_NEAR(bounds.top(), 5, 0.01);
    EXPECT_NEAR(bounds.left(), 34, 0.01);
    EXPECT_NEAR(bounds.right(), 66, 0.01);
    // The apex curve reaches below the last thread (0.87 + 0.016) and the sides (0.86).
    EXPECT_GT(bounds.bottom(), 88.6);
    EXPECT_LT(bounds.bottom(), 92.1);
}

TEST(GlyphsTest, ToolIconsHaveSymbolsExceptTheImplant)
{
    for (const auto tool : planning::kAllMeasurementTools) {
        const QString symbol = toolSymbol(tool);
        if (tool == planning::MeasurementTool::implant) {
            EXPECT_TRUE(symbol.isEmpty());
            continue;
        }
        EXPECT_TRUE(Symbols::has(symbol)) << symbol.toStdString();
    }
    // The implant icon is 16 x 19 pt whatever the box.
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintToolIcon(painter, QRectF(0, 0, 60, 60), planning::MeasurementTool::implant, 16, Qt::white);
    painter.end();
    QRect drawn;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                drawn |= QRect(x, y, 1, 1);
    EXPECT_LE(drawn.width(), 16 * 0.32 + 3);
    EXPECT_LE(drawn.height(), 19 + 2);
    EXPECT_GE(drawn.height(), 19 * 0.85);
}

TEST(SymbolsTest, EveryMappedSymbolDraws)
{
    const QStringList names = Symbols::names();
    ASSERT_GT(names.size(), 60);
    for (const QString& name : names) {
        const QImage image = Symbols::image(name, 16, Qt::white);
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        EXPECT_GT(lit, 8) << name.toStdString();
    }
    // The colour is the caller's.
    const QImage red = Symbols::image(QStringLiteral("xmark"), 24, QColor(220, 50, 50));
    bool found = false;
    for (int y = 0; y < red.height() && !found; ++y)
        for (int x = 0; x < red.width() && !found; ++x)
            if (red.pixelColor(x, y).alpha() == 255) {
                EXPECT_EQ(red.pixelColor(x, y).rgb(), QColor(220, 50, 50).rgb());
                found = true;
            }
    EXPECT_TRUE(found);
}

// Shapes prepared on workers while the GUI thread draws the same icons: every icon
// draws, and later drawings are the very first one (a worker's and the GUI thread's
// drawings of one icon never both stay in use).
TEST(SymbolsTest, IconsPreparedOnWorkersDrawLikeIconsDrawnOnDemand)
{
    const QStringList names = Symbols::names().mid(0, 24);
    for (const QString& name : names)
        Symbols::prepare(name, 17, QFont::Medium);
    std::vector<QImage> during;
    for (const QString& name : names)
        during.push_back(Symbols::image(name, 17, Qt::white, QFont::Medium));
    QThreadPool::globalInstance()->waitForDone();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QImage after = Symbols::image(names[i], 17, Qt::white, QFont::Medium);
        EXPECT_EQ(after, during[static_cast<std::size_t>(i)]) << names[i].toStdString();
        EXPECT_FALSE(after.isNull());
    }
    // A shape prepared ahead still takes the caller's colour and size.
    Symbols::prepare(QStringLiteral("xmark"), 29, QFont::DemiBold);
    QThreadPool::globalInstance()->waitForDone();
    const QImage red = Symbols::image(QStringLiteral("xmark"), 29, QColor(220, 50, 50), QFont::DemiBold);
    EXPECT_EQ(red.size(), QSize(33, 33));
    EXPECT_EQ(red.pixelColor(16, 16).rgb(), QColor(220, 50, 50).rgb()); // the cross's centre
}

// Every symbol the kit's own views name is mapped; a missing one would draw the
// question-mark placeholder.
TEST(SymbolsTest, KitSymbolsAreMapped)
{
    for (const char* name : {"chevron.down", "xmark", "xmark.circle.fill", "magnifyingglass", "checkmark",
                             "checkmark.square.fill", "square", "exclamationmark.triangle", "gearshape", "book",
                             "hand.draw", "ruler", "angle", "point.topleft.down.curvedto.point.bottomright.up",
                             "slider.horizontal.3", "cube", "ellipsis.circle", "pill"})
        EXPECT_TRUE(Symbols::has(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(Symbols::has(QStringLiteral("no.such.symbol")));
}

} // namespace
} // namespace quor::ui
