// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorSlider.h"

#include "ui/Palette.h"

#include <QtGui/QAccessible>
#include <QtGui/QAccessibleValueInterface>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAccessibleWidget>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace quor::ui {

// Maps between a value range and pixels for a horizontal slider, and turns drags, arrow keys and
// assistive actions into value changes. SliderModel does the arithmetic and holds no current
// value; QuorSlider keeps the value, asks the model what to write and emits the signals. A drag
// lives in two optionals: the press position opens it, its first step fixes the grab offset, and
// the release clears both. Drags and steps go through writeValue, which emits valueChanged;
// setValue alone only repaints and informs accessibility.
double SliderModel::span() const
{
    // The floor keeps divisions by the span defined when the range is empty or reversed.
    return std::max(upper - lower, 1e-9);
}

double SliderModel::fraction(double value) const
{
    const double f = (value - lower) / span();
    // std::clamp would let NaN through, so anything not finite counts as an empty track. In
    // 0...200 a value of 50 gives 0.25.
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

double SliderModel::thumbX(double value, double width) const
{
    return std::max(width, 1.0) * fraction(value);
}

std::optional<double> SliderModel::zeroMarkX(double width) const
{
    // Zero has to lie strictly inside the range, which also makes the divisor below positive.
    if (!(lower < 0 && upper > 0))
        return std::nullopt;
    // The - 1 centres the 2 wide mark on zero: for -50...150 at width 200, zero is at 50 and the
    // mark starts at 49.
    return std::max(width, 1.0) * (-lower) / (upper - lower) - 1;
}

double SliderModel::valueAt(double x, double grab, double width) const
{
    // The grab offset turns the pointer position into the thumb centre. In 0...100 at width 200
    // with the thumb at 100, a press at 104 has offset -4, so moving to 124 gives 120 / 200 and
    // the value 60.
    const double t = (grab + x) / std::max(width, 1.0);
    const double clamped = t > 0 ? std::min(t, 1.0) : 0.0; // also catches NaN
    return lower + span() * clamped;
}

double SliderModel::grabOffset(double startX, double value, double width) const
{
    const double x = thumbX(value, width);
    // Within 8 of the centre the signed distance is kept, so the press alone does not move the
    // thumb. Farther away, 0 makes valueAt jump to the pointer.
    return std::abs(startX - x) <= 8 ? x - startX : 0.0;
}

QString SliderModel::accessibleValue(double value) const
{
    // Not clamped, unlike fraction: 150 in a range of 0...100 reads as 150%.
    const double percent = (value - lower) / span() * 100;
    // The limit stays below the largest long long, since casting a larger double is undefined.
    if (!std::isfinite(percent) || std::abs(percent) > 9e18)
        return QStringLiteral("—");
    return QString::number(static_cast<long long>(std::trunc(percent))) + QLatin1Char('%');
}

double SliderModel::stepped(double value, bool increment) const
{
    const double step = span() / 20;
    // The last step may be shorter: in 0...40 the step is 2, but 39 goes up to 40.
    return increment ? std::min(value + step, upper) : std::max(value - step, lower);
}

namespace {

/// What assistive technology reads of the slider: a slider whose value text is the
/// percentage, and whose increase and decrease are the slider's own steps.
class AccessibleSlider : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleSlider(QuorSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return slider()->model().accessibleValue(slider()->value());
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The caller gets a void pointer, so it has to be cast to the exact interface first: with
        // two base classes their addresses can differ.
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override
    {
        return {increaseAction(), decreaseAction()};
    }
    void doAction(const QString& name) override
    {
        // Runs the same path as the arrow keys, so listeners get the same signals.
        if (name == increaseAction() || name == decreaseAction())
            slider()->adjust(name == increaseAction());
        else
            QAccessibleWidget::doAction(name);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toDouble()); }
    QVariant maximumValue() const override { return slider()->model().upper; }
    QVariant minimumValue() const override { return slider()->model().lower; }
    // Has to match the step that SliderModel::stepped takes.
    QVariant minimumStepSize() const override { return slider()->model().span() / 20; }

private:
    // The cast holds because the factory below creates this object only for a QuorSlider.
    QuorSlider* slider() const { return static_cast<QuorSlider*>(widget()); }
};

QAccessibleInterface* accessibleSlider(const QString& className, QObject* object)
{
    // Qt asks with the fully qualified class name; a null answer lets it try other factories.
    if (className == QLatin1String("quor::ui::QuorSlider") && object && object->isWidgetType())
        return new AccessibleSlider(static_cast<QuorSlider*>(object));
    return nullptr;
}

} // namespace

QuorSlider::QuorSlider(double lower, double upper, double value, QWidget* parent)
    : QWidget(parent), m_model{lower, upper}, m_value(value)
{
    // The static's initialiser runs once, so the first slider registers the factory for all later
    // ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleSlider);
        return true;
    }();
    (void)factoryInstalled;
    // paintEvent draws at fixed heights within these 16.
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The slider takes focus by Tab but not by a click.
    setFocusPolicy(Qt::TabFocus);
}

void QuorSlider::setRange(double lower, double upper)
{
    if (m_model.lower == lower && m_model.upper == upper)
        return;
    // The value may now lie outside the range; painting copes because fraction clamps.
    m_model.lower = lower;
    m_model.upper = upper;
    update();
}

void QuorSlider::setValue(double value)
{
    if (value == m_value)
        return;
    // Stored before the accessibility event, so a client that reads the value back gets the new
    // one.
    m_value = value;
    QAccessibleValueChangeEvent changed(this, value);
    QAccessible::updateAccessibility(&changed);
    update();
}

void QuorSlider::writeValue(double value)
{
    setValue(value);
    // Emitted even when setValue found nothing to change, so each drag step reports a value.
    emit valueChanged(value);
}

void QuorSlider::adjust(bool increment)
{
    // A step is a complete edit of its own: begin, one value, then the end, with no
    // editingChanged(true).
    emit begin();
    writeValue(m_model.stepped(m_value, increment));
    emit editingChanged(false);
}

void QuorSlider::dragTo(double x)
{
    // Without a press there is no drag, so stray moves are ignored.
    if (!m_pressX)
        return;
    if (!m_grabOffset) {
        // Taken once, from the value before the first write; computing it again later would lose
        // the pointer's distance from the thumb. begin also comes before that write, so a listener
        // can still read the old value.
        m_grabOffset = m_model.grabOffset(*m_pressX, m_value, width());
        emit begin();
    }
    writeValue(m_model.valueAt(x, *m_grabOffset, width()));
    emit editingChanged(true);
}

void QuorSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // Has to be set first, or dragTo returns without doing anything.
    m_pressX = event->position().x();
    // A drag with no minimum distance: the press itself is its first change.
    dragTo(event->position().x());
}

void QuorSlider::mouseMoveEvent(QMouseEvent* event)
{
    dragTo(event->position().x());
}

void QuorSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressX)
        return;
    m_pressX.reset();
    // A leftover offset would make the next drag skip begin and reuse the old distance.
    m_grabOffset.reset();
    emit editingChanged(false);
}

void QuorSlider::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        adjust(true);
    else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        adjust(false);
    else
        QWidget::keyPressEvent(event);
}

void QuorSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = std::max(1.0, static_cast<double>(width()));
    const double x = m_model.thumbX(m_value, w);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::quorTrack());
    painter.drawRoundedRect(QRectF(0, 6, w, 4), 2, 2);
    painter.setBrush(Palette::quorAccent());
    painter.drawRoundedRect(QRectF(0, 6, x, 4), 2, 2);
    // Drawn over the fill so that it stays visible there, and under the thumb.
    if (const auto mark = m_model.zeroMarkX(w)) {
        painter.setBrush(Palette::white(0.5));
        painter.drawRoundedRect(QRectF(*mark, 1, 2, 14), 1, 1);
    }
    const double thumbLeft = std::min(w - 8, std::max(x - 8, -8.0));
    // The thumb may overhang the track ends by half its width; keep it inside the
    // widget's own rectangle, which cannot be drawn outside of.
    const QRectF thumb(std::clamp(thumbLeft, 0.0, w - 16), 0, 16, 16);
    // The shadow goes first and sits 1.5 lower; the white disc ends a little short at the bottom
    // so that it shows.
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawEllipse(thumb.translated(0, 1.5).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(thumb.adjusted(0.5, 0.5, -0.5, -1.5));
}

} // namespace quor::ui
