// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/LazyIconStyle.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>


namespace quor::shell {
namespace {

// Checks that LazyIconStyle makes no visible difference: its two extension icons, another standard
// icon and a menu bar's overflow button must look as they do under the base style. The comparisons
// are made on 16 by 16 images, because QIcon has no equality operator. The second test replaces
// the application-wide style, so it has to install the earlier one again for whatever runs after
// it.
TEST(LazyIconStyleTest, ExtensionIconsDrawAsTheBaseStylesAndOthersPassThrough)
{
    LazyIconStyle style;
    QStyle* base = style.baseStyle();
    ASSERT_NE(base, nullptr);
    QWidget widget;
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        SCOPED_TRACE(static_cast<int>(which));
        const QIcon lazy = style.standardIcon(which, nullptr, &widget);
        const QIcon direct = base->standardIcon(which, nullptr, &widget);
        ASSERT_FALSE(lazy.isNull());
        EXPECT_EQ(lazy.actualSize(QSize(16, 16)), direct.actualSize(QSize(16, 16)));
        const QImage drawn = lazy.pixmap(QSize(16, 16)).toImage();
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn, direct.pixmap(QSize(16, 16)).toImage());
        // A copy draws the same (Qt clones engines on detach).
        QIcon copy = lazy;
        copy.detach();
        EXPECT_EQ(copy.pixmap(QSize(16, 16)).toImage(), drawn);
    }
    const QIcon other = style.standardIcon(QStyle::SP_DialogOkButton);
    // A cache key is 0 for a null icon, and otherwise differs between separate icons, so only the
    // nullness of the two is compared.
    EXPECT_EQ(other.cacheKey() == 0, base->standardIcon(QStyle::SP_DialogOkButton).cacheKey() == 0);
    EXPECT_EQ(other.pixmap(QSize(16, 16)).toImage(),
              base->standardIcon(QStyle::SP_DialogOkButton).pixmap(QSize(16, 16)).toImage());
}

TEST(LazyIconStyleTest, MenuBarOverflowButtonShowsTheBaseStylesIcon)
{
    // Only the name is kept, because setStyle deletes the style it replaces; a new object is made
    // from the name at the end.
    const QString previous = QApplication::style()->name();
    QImage plainIcon;
    {
        QMenuBar plain;
        const auto* button = plain.findChild<QToolButton*>();
        ASSERT_NE(button, nullptr);
        plainIcon = button->icon().pixmap(QSize(16, 16)).toImage();
    }
    QApplication::setStyle(new LazyIconStyle);
    {
        QMenuBar bar;
        const auto* button = bar.findChild<QToolButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->icon().pixmap(QSize(16, 16)).toImage(), plainIcon);
    }
    QApplication::setStyle(QStyleFactory::create(previous));
}

} // namespace
} // namespace quor::shell
