// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephPointTools.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace quor::cephview {

// Draws the small icon buttons and lays out the bar that shows the point count with undo,
// show/hide and clear. State flows one way: the owner passes a whole State to setState, which
// copies it and pushes it into the count label and the buttons. Clicks flow the other way, through
// the stored callbacks, and change nothing in the bar itself. The bar therefore shows a new count
// or eye only after the owner calls setState again.
OrtoCephSmallIconButton::OrtoCephSmallIconButton(QString icon, QString help, QWidget* parent)
    : ui::QuorControl(parent), m_icon(std::move(icon))
{
    setHelp(help);
    setPreferAbove(false);
    setAccessibleName(help);
    setFixedSize(sizeHint());
}

void OrtoCephSmallIconButton::setIcon(const QString& icon)
{
    // An unchanged icon ends here, so setState can run after each change without repainting a
    // button that looks the same.
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void OrtoCephSmallIconButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

double OrtoCephSmallIconButton::faceOpacity() const { return isEnabled() || m_active ? 1.0 : 0.38; }

void OrtoCephSmallIconButton::paintFace(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QColor fill = Qt::transparent;
    // The active fill wins over hover, and a disabled button that is not active gets no fill.
    // Hover fades in with its progress: at 0.5 the white has opacity 0.03.
    if (m_active)
        fill = ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.26);
    else if (isEnabled() && hoverProgress() > 0)
        fill = ui::Palette::white(0.06 * hoverProgress());
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(ui::roundedRect(box, 9));
    }
    const QColor foreground = m_active ? ui::Palette::quorAccent() : ui::Palette::quorTextSecondary();
    ui::Symbols::paint(painter, box, m_icon, 12, foreground);
}

OrtoCephPointTools::OrtoCephPointTools(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* caption = new QLabel(QStringLiteral("ТОЧКИ"), this);
    QFont captionFont = ui::uiFont(11, QFont::DemiBold, true);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    caption->setFont(captionFont);
    QPalette secondary = caption->palette();
    secondary.setColor(QPalette::WindowText, ui::Palette::quorTextSecondary());
    caption->setPalette(secondary);
    m_count = new QLabel(this);
    m_count->setFont(ui::uiFont(11, QFont::Normal, true));
    QPalette light = m_count->palette();
    light.setColor(QPalette::WindowText, ui::Palette::quorText());
    m_count->setPalette(light);
    row->addWidget(caption);
    row->addWidget(m_count);
    row->addSpacing(4);
    row->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    m_undo = new OrtoCephSmallIconButton(QStringLiteral("arrow.uturn.backward"),
                                         QStringLiteral("Отменить последнее изменение (Ctrl+Z)"), this);
    m_points = new OrtoCephSmallIconButton(QStringLiteral("eye"), {}, this);
    m_clear = new OrtoCephSmallIconButton(QStringLiteral("xmark.circle"), QStringLiteral("Убрать точки этого анализа"),
                                          this);
    for (OrtoCephSmallIconButton* button : {m_undo, m_points, m_clear})
        buttons->addWidget(button);
    row->addLayout(buttons);

    // The callbacks are looked up at the moment of the click, so setCallbacks may be called after
    // construction or again later. An empty callback makes the click do nothing.
    connect(m_undo, &ui::QuorControl::clicked, this, [this] {
        if (m_callbacks.onUndo)
            m_callbacks.onUndo();
    });
    connect(m_points, &ui::QuorControl::clicked, this, [this] {
        if (m_callbacks.onToggleVisible)
            m_callbacks.onToggleVisible();
    });
    connect(m_clear, &ui::QuorControl::clicked, this, [this] {
        if (m_callbacks.onClear)
            m_callbacks.onClear();
    });
    // This must come last, because setState uses the label and all three buttons without a null
    // check. The default state shows "0/0" with undo and clear disabled, and gives the eye button
    // its first help text.
    setState({});
}

QString OrtoCephPointTools::countText() const
{
    return QStringLiteral("%1/%2").arg(m_state.placed).arg(m_state.total);
}

void OrtoCephPointTools::setState(const State& state)
{
    m_state = state;
    m_count->setText(countText());
    m_undo->setEnabled(state.canUndo);
    m_points->setIcon(state.pointsVisible ? QStringLiteral("eye") : QStringLiteral("eye.slash"));
    const QString pointsHelp = state.pointsVisible ? QStringLiteral("Скрыть все точки и построения (Ctrl+Alt)")
                                                   : QStringLiteral("Показать точки и построения (Ctrl+Alt)");
    m_points->setHelp(pointsHelp);
    m_points->setAccessibleName(pointsHelp);
    // The accent marks the unusual state: the button is active while the points are hidden,
    // together with the crossed-out eye.
    m_points->setActive(!state.pointsVisible);
    m_clear->setEnabled(state.canClear);
}

} // namespace quor::cephview
