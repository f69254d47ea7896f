// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorIconButton.h"

#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QHBoxLayout>

namespace quor::ui {

namespace {

/// What assistive technology reads of an icon button: a button (its label is the
/// accessible name the caller sets) that can be pressed and that carries the
/// selected trait while active.
class AccessibleIconButton : public QAccessibleWidget {
public:
    // Derives an icon button's colours from its flags, paints the plate and icon, and exposes the
    // button to assistive technology. Setters store a value and request a repaint; the active flag
    // also drives a tween, and painting blends the active and inactive looks by its value. The
    // accessible interface reads the live active flag and turns a press action into the button's
    // own clicked signal. The floating form wraps one such button in a glass plate and forwards
    // its clicks.
    explicit AccessibleIconButton(QuorIconButton* button) : QAccessibleWidget(button, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selected = button()->active();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Emitting clicked here bypasses the mouse and key handlers, so the enabled check they
        // make is repeated.
        if (name == pressAction() && button()->isEnabled())
            emit button()->clicked();
    }

private:
    QuorIconButton* button() const { return static_cast<QuorIconButton*>(widget()); }
};

QAccessibleInterface* accessibleIconButton(const QString& className, QObject* object)
{
    // Null for another class lets Qt go on looking for a suitable interface.
    if (className == QLatin1String("quor::ui::QuorIconButton") && object && object->isWidgetType())
        return new AccessibleIconButton(static_cast<QuorIconButton*>(object));
    return nullptr;
}

} // namespace

// Each property has its own precedence: with amber and active both set, the icon and the 0.2 fill
// take the warning colour while the border is the accent at 0.55. Danger changes just the icon
// colour, and the hover fill shows when neither amber nor active is set.
IconButtonLook iconButtonLook(bool active, bool danger, bool amber, bool enabled, double hover)
{
    IconButtonLook look;
    look.foreground = amber    ? Palette::quorWarning()
                      : active ? Palette::quorAccent()
                      : danger ? Palette::quorDanger()
                               : Palette::quorTextSecondary();
    const QColor hoverFill = Palette::white(0.06 * (enabled ? hover : 0.0));
    look.fill = amber    ? Palette::withOpacity(Palette::quorWarning(), 0.2)
                : active ? Palette::withOpacity(Palette::quorAccent(), 0.26)
                         : hoverFill;
    look.border = active ? Palette::withOpacity(Palette::quorAccent(), 0.55) : QColor(Qt::transparent);
    look.opacity = active || enabled ? 1.0 : 0.38;
    return look;
}

void paintIconButtonFace(QPainter& painter, const QRectF& box, const IconButtonLook& look, const QString& symbol,
                         const QuorIconButton::IconPainter& iconPainter)
{
    const QRectF plate = box.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(roundedRect(plate, 10), look.fill);
    painter.setPen(QPen(look.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(plate, 10));
    // A caller's painter takes precedence over the symbol; with neither, the plate is drawn alone.
    if (iconPainter)
        iconPainter(painter, box, look.foreground);
    else if (!symbol.isEmpty())
        Symbols::paint(painter, box, symbol, 16, look.foreground, QFont::Medium);
}

QuorIconButton::QuorIconButton(QString symbol, QWidget* parent) : QuorControl(parent), m_symbol(std::move(symbol))
{
    // A function-local static runs its initialiser once, so the first button installs the factory
    // for the process and later ones do not add it again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleIconButton);
        return true;
    }();
    (void)factoryInstalled;
    setFixedSize(40, 30);
    connect(&m_activeProgress, &Tween::changed, this, qOverload<>(&QWidget::update));
}

void QuorIconButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void QuorIconButton::setIconPainter(IconPainter painter)
{
    m_iconPainter = std::move(painter);
    update();
}

void QuorIconButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    m_activeProgress.animateTo(active ? 1.0 : 0.0, curves::hover());
    // The event marks which state bit changed, not its new value; m_active is already set, so a
    // reader that then asks the interface gets the new one.
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void QuorIconButton::setDanger(bool danger)
{
    // Bars set their buttons' states on every refresh: an unchanged button keeps its pixels.
    if (m_danger == danger)
        return;
    m_danger = danger;
    update();
}

void QuorIconButton::setAmber(bool amber)
{
    if (m_amber == amber)
        return;
    m_amber = amber;
    update();
}

double QuorIconButton::faceOpacity() const
{
    return iconButtonLook(m_active, m_danger, m_amber, isEnabled(), 0).opacity;
}

void QuorIconButton::paintFace(QPainter& painter)
{
    const double p = m_activeProgress.value();
    const IconButtonLook off = iconButtonLook(false, m_danger, m_amber, isEnabled(), hoverProgress());
    const IconButtonLook on = iconButtonLook(true, m_danger, m_amber, isEnabled(), hoverProgress());
    // Halfway through the glide, p = 0.5, the border has half of the active 0.55 alpha, 0.275.
    // Opacity is left at 1 because the base has already put faceOpacity on the painter.
    const IconButtonLook look{mix(off.foreground, on.foreground, p), mix(off.fill, on.fill, p),
                              mix(off.border, on.border, p), 1.0};
    paintIconButtonFace(painter, QRectF(rect()), look, m_symbol, m_iconPainter);
}

QuorFloatingIconButton::QuorFloatingIconButton(const QString& symbol, const QString& help, bool alwaysAbove,
                                               QWidget* parent)
    : QWidget(parent), m_button(new QuorIconButton(symbol))
{
    // The plate's rounded corners leave part of the rectangle unpainted, and what lies behind has
    // to show there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_button);
    // The button's 40 x 30 plus the 4-point margin on each side.
    setFixedSize(48, 38);
    m_button->setPreferAbove(alwaysAbove);
    m_button->setHelp(help);
    m_button->setAccessibleName(help);
    applyGlassShadow(this, QuorGlassWeight::medium);
    connect(m_button, &QuorControl::clicked, this, &QuorFloatingIconButton::clicked);
}

void QuorFloatingIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlass(painter, QRectF(rect()), 14, glassLook(QuorGlassWeight::medium));
}

} // namespace quor::ui
