// SPDX-License-Identifier: LicenseRef-Quor
// The peer of the start-up benchmark: the least a Qt Widgets program does to show
// one 1200 x 800 window, saying "painted" at its first paint and then ending.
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
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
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
