// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorCheckbox.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace quor::ui {

// Draws a check glyph beside a caption widget and turns a click anywhere on the row into a flipped
// value. Clicks come from the base control; the handler here changes the state, repaints and then
// emits toggled. setOn changes the same state from outside without that signal. The caption must
// let the mouse through, or presses on it would not fall to the row.
QuorCheckbox::QuorCheckbox(bool on, QWidget* label, QWidget* parent) : QuorControl(parent), m_on(on)
{
    setMinimumHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 0, 0, 0); // the 20 pt glyph and 8 pt of spacing
    row->addWidget(label);
    row->addStretch(1);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto* text = qobject_cast<QLabel*>(label))
        setAccessibleName(text->text());
    // The value flips before the signal, so a slot that calls isOn reads the new one.
    connect(this, &QuorControl::clicked, this, [this] {
        m_on = !m_on;
        update();
        emit toggled(m_on);
    });
}

QuorCheckbox::QuorCheckbox(bool on, const QString& caption, QWidget* parent)
    : QuorCheckbox(on,
                   [&caption] {
                       auto* label = new QLabel(caption);
                       label->setFont(uiFont(13));
                       QPalette palette = label->palette();
                       palette.setColor(QPalette::WindowText, Palette::quorText());
                       label->setPalette(palette);
                       return label;
                   }(),
                   parent)
{
}

void QuorCheckbox::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void QuorCheckbox::paintFace(QPainter& painter)
{
    // In a row 30 tall the glyph starts at y = 5; a taller caption moves it down to stay centred.
    const QRectF glyph(0, (height() - 20) / 2.0, 20, 20);
    if (m_on)
        Symbols::paint(painter, glyph, QStringLiteral("checkmark.square.fill"), 16, Palette::quorAccent());
    else
        Symbols::paint(painter, glyph, QStringLiteral("square"), 16, Palette::quorTextTertiary());
}

} // namespace quor::ui
