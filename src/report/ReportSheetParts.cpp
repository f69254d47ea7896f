// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportSheetParts.h"

#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::report::sheetparts {

namespace {

// Eight spokes placed by elapsed time and not by counting timer ticks, so late or merged repaints
// do not slow the turn.
class Spinner : public QWidget {
public:
    Spinner()
    {
        setFixedSize(20, 20);
        m_clock.start();
        auto* timer = new QTimer(this);
        timer->setInterval(33);
        // update() is overloaded, and the empty qOverload picks the form without arguments. The
        // timer is a child of the widget and stops with it.
        connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The fraction of the current second, so one turn takes one second: 2350 ms gives 0.35.
        const double phase = std::fmod(static_cast<double>(m_clock.elapsed()) / 1000.0, 1.0);
        const QPointF c = QRectF(rect()).center();
        for (int i = 0; i < 8; ++i) {
            // Spoke 2 at phase 0.25 stands at half a turn and points left. The y axis runs down,
            // so a growing angle turns clockwise.
            const double angle = (i / 8.0 + phase) * 2 * std::numbers::pi;
            QColor colour = secondaryText();
            // Opacity rises from 0.2 for spoke 0 to 1.0 for spoke 7; dividing by 7 lets the last
            // one reach full. The brightest spoke leads the turn and the fainter ones trail it.
            colour.setAlphaF(static_cast<float>(0.2 + 0.8 * i / 7.0));
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
            const QPointF d(std::cos(angle), std::sin(angle));
            painter.drawLine(c + d * 4.5, c + d * 8.0);
        }
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

QLabel* label(const QString& text, const QFont& font, const QColor& colour)
{
    // Created without a parent; the layout it is added to gives it one, and until then the caller
    // owns it.
    auto* result = new QLabel(text);
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    return result;
}

QColor secondaryText()
{
    return ui::Palette::highContrast() ? QColor(196, 204, 216) : QColor(166, 176, 190);
}

QColor tertiaryText()
{
    return ui::Palette::highContrast() ? QColor(170, 180, 195) : QColor(125, 135, 148);
}

void paintBackground(QWidget& widget, const QColor& colour)
{
    // A plain child widget does not paint its background by default, so the palette colour alone
    // would not show.
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
}

QWidget* verticalDivider()
{
    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    paintBackground(*divider, ui::Palette::white(0.07));
    return divider;
}

QLabel* symbol(const QString& name, double devicePixelRatio)
{
    auto* result = new QLabel;
    result->setPixmap(
        QPixmap::fromImage(ui::Symbols::image(name, 14, secondaryText(), QFont::Medium, devicePixelRatio)));
    return result;
}

QSize sheetSize(QSize wanted, QSize available)
{
    // With 680 available, a sheet of 720 becomes 640 high; from 760 upwards it keeps its 720.
    constexpr int kTitleBarRoom = 40;
    // A zero or negative side means there is no usable screen size, so nothing is bounded.
    if (available.isEmpty())
        return wanted;
    // Only the height is bounded: every screen a clinic draws on is wider than the widest
    // sheet, and the sheets' layouts are laid out for their own width.
    return QSize(wanted.width(), std::min(wanted.height(), available.height() - kTitleBarRoom));
}

QSize sheetSize(QSize wanted, const QWidget* parent)
{
    // The parent may be a widget deep inside a window, so the screen is asked of its top-level
    // window.
    const QScreen* screen = parent && parent->window() ? parent->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the wanted size is returned unchanged.
    return screen ? sheetSize(wanted, screen->availableSize()) : wanted;
}

QWidget* spinner()
{
    return new Spinner;
}

} // namespace quor::report::sheetparts
