// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace quor::ui {
namespace {

QColor centreOfPlate(const GlassLook& look)
{
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintGlass(painter, QRectF(0, 0, 60, 40), 14, look);
    painter.end();
    return image.pixelColor(30, 20);
}

TEST(GlassTest, LooksByWeightAndSettings)
{
    struct Case {
        QuorGlassWeight weight;
        double opacity, blur, offset;
    };
    for (const Case& c : {Case{QuorGlassWeight::small, 0.36, 7, 4}, Case{QuorGlassWeight::medium, 0.45, 20, 12},
                          Case{QuorGlassWeight::large, 0.5, 32, 24}}) {
        for (const bool opaque : {false, true}) {
            // The shadow is the weight's in every mode.
            const GlassLook look = glassLook(c.weight, opaque, false);
            EXPECT_DOUBLE_EQ(look.shadowOpacity, c.opacity);
            EXPECT_DOUBLE_EQ(look.shadowBlur, c.blur);
            EXPECT_DOUBLE_EQ(look.shadowOffsetY, c.offset);
        }
    }
    // Reduced transparency: solid fill, border unchanged; increased contrast: solid
    // fill and a brighter border.
    const GlassLook reduced = glassLook(QuorGlassWeight::medium, true, false);
    EXPECT_TRUE(reduced.opaque);
    EXPECT_EQ(reduced.fill, Palette::quorGlassBase());
    EXPECT_EQ(reduced.border.rgba(), Palette::quorStroke().rgba());
    const GlassLook contrast = glassLook(QuorGlassWeight::medium, false, true);
    EXPECT_TRUE(contrast.opaque);
    EXPECT_EQ(contrast.border.rgba(), Palette::white(0.42).rgba());
    // The large plate's material is heavier than the small one's.
    EXPECT_GT(glassLook(QuorGlassWeight::large, false, false).fill.alphaF(),
              glassLook(QuorGlassWeight::small, false, false).fill.alphaF());
}

TEST(GlassTest, OpaquePlateIsTheGlassBaseTranslucentIsNot)
{
    const QColor solid = centreOfPlate(glassLook(QuorGlassWeight::medium, true, false));
    EXPECT_EQ(solid.rgb(), Palette::quorGlassBase().rgb());
    EXPECT_EQ(solid.alpha(), 255);
    const QColor glass = centreOfPlate(glassLook(QuorGlassWeight::medium, false, false));
    EXPECT_LT(glass.alpha(), 255);
    EXPECT_GT(glass.alpha(), 160); // 0.66 under-layer plus the material
}

TEST(GlassTest, GroupDividerSize)
{
    QuorGroupDivider divider;
    EXPECT_EQ(divider.size(), QSize(17, 26));
}

TEST(HoverTooltipTest, ClickBeforeTheTooltipAbandonsIt)
{
    QWidget control;
    control.resize(40, 30);
    auto* tooltip = hoverTooltip(&control, QStringLiteral("Линейка"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&control, &enter);
    EXPECT_TRUE(tooltip->pending());
    // A click anywhere counts as a dismissal (the application filter sees it).
    control.show();
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const int before = HoverTooltipPresenter::shared().dismissals();
    QApplication::sendEvent(&control, &click);
    EXPECT_EQ(HoverTooltipPresenter::shared().dismissals(), before + 1);
    tooltip->scheduleShow(); // restart the wait from here: no longer abandoned
    EXPECT_TRUE(tooltip->pending());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&control, &leave);
    EXPECT_FALSE(tooltip->pending());
    EXPECT_FALSE(tooltip->shown());
}

} // namespace
} // namespace quor::ui
