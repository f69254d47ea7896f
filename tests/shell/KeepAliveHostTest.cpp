// SPDX-License-Identifier: LicenseRef-Quor
// The kept-alive host: delayed hiding, focus hand-back, click-through, the
// activation hook and the physical-key undo routing.
#include "shell/KeepAliveHost.h"
#include "ui/CommandChord.h"

#include "ShellTestSupport.h"
#include "shell/UndoKeyFilter.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace quor::shell {
namespace {

class CountCommand : public QUndoCommand {
public:
    explicit CountCommand(int& counter) : m_counter(counter) {}
    void redo() override { ++m_counter; }
    void undo() override { --m_counter; }

private:
    int& m_counter;
};

/// A window with two hosts over each other, the first active, and a field in it.
class KeepAliveHostTest : public ::testing::Test {
protected:
    KeepAliveHostTest()
    {
        m_window.resize(400, 300);
        m_first = new KeepAliveHost(&m_window);
        m_second = new KeepAliveHost(&m_window);
        for (KeepAliveHost* host : {m_first, m_second})
            host->setGeometry(0, 0, 400, 300);
        m_field = new QLineEdit;
        m_first->setContent(m_field);
        m_second->setActive(false, 0);
        m_window.show();
        m_window.activateWindow();
        QApplication::setActiveWindow(&m_window);
    }

    /// Sends a key press to the focus widget (or the window) the way the platform would.
    bool press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode)
    {
        QWidget* target = m_window.focusWidget() ? m_window.focusWidget() : &m_window;
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    QWidget m_window;
    KeepAliveHost* m_first = nullptr;
    KeepAliveHost* m_second = nullptr;
    QLineEdit* m_field = nullptr;
};

TEST_F(KeepAliveHostTest, HidesOnlyAfterTheDelayAndNeverWhenReactivatedInTime)
{
    m_first->setActive(false, 100);
    EXPECT_TRUE(m_first->isVisible());
    EXPECT_TRUE(m_first->testAttribute(Qt::WA_TransparentForMouseEvents)); // clicks go behind at once
    EXPECT_EQ(m_first->property(ui::rendererActiveProperty), QVariant(false)); // and chords do not reach it
    test::spin(40);
    m_first->setActive(true, 100);
    test::spin(150);
    EXPECT_TRUE(m_first->isVisible());
    EXPECT_FALSE(m_first->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(m_first->property(ui::rendererActiveProperty), QVariant(true));

    m_first->setActive(false, 100);
    test::spin(150);
    EXPECT_FALSE(m_first->isVisible());
    EXPECT_EQ(m_field->parentWidget(), m_first); // hidden, never rebuilt
}

TEST_F(KeepAliveHostTest, ClicksDuringTheHideDelayReachTheViewBehind)
{
    auto* behind = new QPushButton(&m_window);
    behind->setGeometry(0, 0, 400, 300);
    behind->lower();
    behind->show();
    m_second->hide();
    EXPECT_EQ(m_window.childAt(10, 10), m_field);
    m_first->setActive(false, 1000);
    EXPECT_EQ(m_window.childAt(10, 10), behind);
}

TEST_F(KeepAliveHostTest, FocusIsReleasedOnDeactivationAndReturnedUnlessTakenMeanwhile)
{
    auto* outside = new QLineEdit(&m_window);
    outside->show();
    m_field->setFocus();
    ASSERT_EQ(m_window.focusWidget(), m_field);
    m_first->setActive(false, 0);
    EXPECT_FALSE(m_field->hasFocus());
    m_first->setActive(true, 0);
    EXPECT_EQ(m_window.focusWidget(), m_field);

    m_first->setActive(false, 0);
    outside->setFocus();
    m_first->setActive(true, 0);
    EXPECT_EQ(m_window.focusWidget(), outside);
}

TEST_F(KeepAliveHostTest, ActivationHookRunsOnEachReturnButNotAtFirst)
{
    int runs = 0;
    onViewerActivation(m_first, m_first, [&runs] { ++runs; });
    onViewerActivation(nullptr, m_first, [&runs] { runs += 100; }); // outside a host: never
    EXPECT_EQ(runs, 0);
    m_first->setActive(false, 0);
    EXPECT_EQ(runs, 0);
    m_first->setActive(true, 0);
    m_first->setActive(true, 0);
    EXPECT_EQ(runs, 1);
    m_first->setActive(false, 0);
    m_first->setActive(true, 0);
    EXPECT_EQ(runs, 2);
}

TEST_F(KeepAliveHostTest, UndoKeysGoToTheVisibleModeByPhysicalKey)
{
    int first = 0;
    int second = 0;
    m_first->undoStack()->push(new CountCommand(first));
    m_first->undoStack()->push(new CountCommand(first));
    m_second->undoStack()->push(new CountCommand(second));
    m_window.setFocus();
    constexpr quint32 z = UndoKeyFilter::physicalZScanCode;

    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        int firstAfter;
    } presses[] = {
        {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, z, 2},   // Alt disqualifies
        {Qt::Key_Z, Qt::ControlModifier | Qt::MetaModifier, z, 2},  // so does Meta
        {Qt::Key_X, Qt::ControlModifier, 53, 2},                    // another key
        {0x42f /* Я */, Qt::ControlModifier, z, 1},                 // Russian layout: the same key
        {Qt::Key_Z, Qt::ControlModifier, 0, 0},                     // no scan code: the key itself
        {Qt::Key_Z, Qt::ControlModifier, z, 0},                     // nothing left: passes on
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, z, 1}, // redo
    };
    for (const auto& p : presses) {
        press(p.key, p.modifiers, p.scanCode);
        EXPECT_EQ(first, p.firstAfter) << p.key << " " << p.modifiers.toInt();
    }
    EXPECT_EQ(second, 1); // the inactive mode is never touched

    // A focused text field keeps Ctrl+Z for its own typing.
    m_field->setFocus();
    m_field->setText(QString());
    {
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(m_field, &typed);
    }
    EXPECT_EQ(m_field->text(), QStringLiteral("a"));
    press(Qt::Key_Z, Qt::ControlModifier, z);
    EXPECT_EQ(m_field->text(), QString());
    EXPECT_EQ(first, 1);
}

} // namespace
} // namespace quor::shell
