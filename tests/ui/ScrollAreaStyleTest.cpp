// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Palette.h"
#include "ui/ScrollAreaStyle.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quor::ui {
namespace {

/// The brightest channel of any pixel of `image` inside `rect`.
int brightestIn(const QImage& image, const QRect& rect)
{
    int brightest = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            brightest = std::max({brightest, c.red(), c.green(), c.blue()});
        }
    return brightest;
}

TEST(ScrollAreaStyleTest, TheBarsOfAClearAreaAreThinAndDarkOnTheirPanel)
{
    // Both sheets, the clear area's and the bars alone after an area rule of its own.
    const QString sheets[] = {
        clearScrollAreaStyle(),
        QStringLiteral("QScrollArea { background: rgba(255,255,255,13); }"
                       " QScrollArea > QWidget > QWidget { background: transparent; }") +
            thinScrollBarStyle(),
    };
    for (const QString& sheet : sheets) {
        QWidget panel;
        panel.setAutoFillBackground(true);
        QPalette colours = panel.palette();
        colours.setColor(QPalette::Window, Palette::quorPanel());
        panel.setPalette(colours);
        auto* layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* area = new QScrollArea(&panel);
        area->setFrameShape(QFrame::NoFrame);
        area->setStyleSheet(sheet);
        auto* tall = new QWidget;
        tall->setFixedSize(180, 600);
        area->setWidget(tall);
        layout->addWidget(area);
        panel.resize(200, 160);
        panel.show();
        QCoreApplication::processEvents();

        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_LE(bar->width(), 8);
        // The handle is a translucent white over the panel; the unstyled bar drew light outlines.
        const QImage shot = panel.grab().toImage();
        const QRect barRect(bar->mapTo(&panel, QPoint(0, 0)), bar->size());
        EXPECT_LT(brightestIn(shot, barRect), 120);
    }
}

} // namespace
} // namespace quor::ui
