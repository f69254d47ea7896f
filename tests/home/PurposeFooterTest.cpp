// SPDX-License-Identifier: LicenseRef-Quor
#include "home/PurposeFooter.h"

#include "ui/HoverTooltip.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace quor::home {
namespace {

TEST(PurposeFooterTest, TheShortLineWrapsInANarrowSidebarAndTheWholeFooterCarriesTheStatementAbove)
{
    QWidget sidebar;
    auto* footer = new PurposeFooter(&sidebar);
    auto* line = footer->findChild<QLabel*>(QStringLiteral("purposeLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Только для ознакомления, демонстрации и обучения"));
    EXPECT_TRUE(line->wordWrap()); // wraps instead of being cut with an ellipsis
    const int wide = footer->heightForWidth(600);
    const int narrow = footer->heightForWidth(140);
    EXPECT_GT(narrow, wide); // grows in height when narrow

    const auto* tooltip = footer->findChild<ui::HoverTooltipModifier*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(tooltip, nullptr); // on the footer itself, so its empty sides react too
    EXPECT_TRUE(tooltip->preferAbove());
    EXPECT_TRUE(tooltip->text().startsWith(QStringLiteral("Quor предназначена для ознакомительной визуализации")));
    EXPECT_TRUE(tooltip->text().endsWith(QStringLiteral("используются только для демонстрации.")));
}

} // namespace
} // namespace quor::home
