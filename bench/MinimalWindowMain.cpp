// SPDX-License-Identifier: LicenseRef-Quor
// The peer of the start-up benchmark: the least a Qt Widgets program does to show
// one 1200 x 800 window, saying "painted" once its first frame has been painted and
// then ending. Like the program it is compared with, it reports one event-loop turn
// after the first paint event, when the frame has been handed to the display.
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (m_painted)
            return;
        m_painted = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("Quor"));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
