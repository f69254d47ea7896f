// SPDX-License-Identifier: LicenseRef-Quor
// The guide window: one window however often it is shown, and its gesture drawings.
#include "guide/GuideBindings.h"
#include "guide/GuideGestureDrawing.h"
#include "guide/GuidePanel.h"
#include "ui/Accessibility.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace quor::guide {
namespace {

// Drives the guide window from outside: through the panel's show and window calls, through key
// presses, and through the content and drawing widgets on their own. Closing leads to a deferred
// delete, so the tests deliver those events by hand before they look at the window again. The
// content test compares the labels with the binding table, so a new binding is covered without an
// edit here. The animation test changes a setting on a shared instance and leaves it switched off.
TEST(GuidePanelTest, ShownTwiceItIsOneWindowAndClosedItIsBuiltAgain)
{
    GuidePanel panel;
    panel.show();
    QWidget* first = panel.window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Инструкция — Quor"));
    EXPECT_EQ(first->size(), QSize(GuidePanel::kWidth, GuidePanel::kHeight));
    EXPECT_TRUE(first->isVisible());
    panel.show();
    EXPECT_EQ(panel.window(), first);
    int guides = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        guides += top->windowTitle() == QStringLiteral("Инструкция — Quor") ? 1 : 0;
    EXPECT_EQ(guides, 1);
    first->close();
    // No event loop runs in this test, so a deleteLater stays pending until the DeferredDelete
    // events are sent; without this line the window would still exist at the next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel.window(), nullptr);
    panel.show();
    EXPECT_NE(panel.window(), nullptr);
}

TEST(GuidePanelTest, EscAndCtrlWCloseTheWindow)
{
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        GuidePanel panel;
        panel.show();
        // QPointer turns null when the widget is destroyed, so the comparison after the key press
        // tests real destruction; a raw pointer would keep its old value.
        QPointer<QWidget> window = panel.window();
        // Qt fires window shortcuts only in the active window, so the key press has to wait for
        // activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, key, modifiers);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window, nullptr) << static_cast<int>(key);
        EXPECT_EQ(panel.window(), nullptr);
    }
}

TEST(GuidePanelTest, EveryBindingIsARowAndGesturesHaveADrawing)
{
    // The content is built without a parent, so the unique_ptr owns it and its children.
    std::unique_ptr<QWidget> content(GuidePanel::makeContent());
    QStringList texts;
    for (const QLabel* label : content->findChildren<QLabel*>())
        texts << label->text();
    int gestures = 0;
    for (const GuideBinding& binding : guideBindings()) {
        EXPECT_TRUE(texts.contains(binding.keys)) << binding.keys.toStdString();
        EXPECT_TRUE(texts.contains(binding.action)) << binding.action.toStdString();
        gestures += binding.gesture ? 1 : 0;
    }
    // Guards the next check, which would also hold with no gestures and no drawings.
    EXPECT_GT(gestures, 0);
    EXPECT_EQ(content->findChildren<GuideGestureDrawing*>().size(), static_cast<qsizetype>(gestures));
}

TEST(GuidePanelTest, TheDrawingLoopsWhileShownAndStandsStillUnderReducedMotion)
{
    ui::Accessibility& access = ui::Accessibility::instance();
    access.setReduceMotion(false);
    GuideGestureDrawing drawing(GuideGesture::wheel);
    EXPECT_FALSE(drawing.isAnimating());
    drawing.show();
    EXPECT_TRUE(drawing.isAnimating());
    // The setting changes while the drawing is visible, so it has to react without another show or
    // hide.
    access.setReduceMotion(true);
    EXPECT_FALSE(drawing.isAnimating());
    access.setReduceMotion(false);
    EXPECT_TRUE(drawing.isAnimating());
    drawing.hide();
    EXPECT_FALSE(drawing.isAnimating());
}

} // namespace
} // namespace quor::guide
