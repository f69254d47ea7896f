// SPDX-License-Identifier: LicenseRef-Quor
// A termination signal asks the windows to close, as the menu's quit does; a window
// that refuses (a question was answered "Отмена") leaves the next signal heard.
#include "shell/TerminationSignals.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

namespace quor::shell {
namespace {

/// A window that hands each close request to `onClose`, which accepts or refuses it.
class ClosingWindow : public QWidget {
public:
    std::function<bool()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override { event->setAccepted(onClose()); }
};

TEST(TerminationSignalsTest, ARefusedQuitLeavesTheNextSignalHeard)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    quitOnTerminationSignals(*application);
    ASSERT_FALSE(terminationSignalled());

    std::vector<bool> signalledAtClose;
    ClosingWindow window;
    window.onClose = [&signalledAtClose] {
        signalledAtClose.push_back(terminationSignalled());
        if (signalledAtClose.size() == 1) {
            // Refused: the second signal comes once this close request has ended.
            QTimer::singleShot(50, [] { ::raise(SIGTERM); });
            return false;
        }
        return true;
    };
    window.show();
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    // Without the second close the loop ends here, not by the signal's quit.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(signalledAtClose, (std::vector<bool>{true, true}));
    EXPECT_FALSE(terminationSignalled()); // outside a signal's quit, questions are asked as usual
}

} // namespace
} // namespace quor::shell
