// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/SettingsForm.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace quor::shell {

// Builds a scrolling column of wrapped labels and check boxes that draw their own indicator. A
// caller constructs the form, adds headers, rows and footers from top to bottom, and calls
// finish() last to hand the filled body to the scroll area. Text lines are made by
// settingsLabel(), and switchRow() sends its check box through styleSettingsToggle(), which gives
// them all one shared style object.
QLabel* settingsLabel(const QString& text, double size, const QColor& colour, QWidget* parent, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(size, bold ? QFont::DemiBold : QFont::Normal));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QIcon settingsSymbol(const QString& name)
{
    return QIcon(QPixmap::fromImage(ui::Symbols::image(name, 13, ui::Palette::quorText())));
}

namespace {

/// The check box indicator of the Settings window, drawn over whatever style is in use.
class SettingsToggleStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // Only the indicator is replaced; everything else goes to the base style, so the title
        // text keeps its usual look.
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool on = option->state & State_On;
        const bool enabled = option->state & State_Enabled;
        // The inset leaves room for the 1.5-wide outline, half of which falls outside the path. A
        // 16 by 16 indicator gives a 13 by 13 box.
        const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        // The painter belongs to the caller, so its pen, brush, opacity and hints are put back at
        // the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(enabled ? 1.0 : 0.45);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ui::Palette::quorAccent());
        } else {
            painter->setPen(QPen(ui::Palette::white(0.55), 1.5));
            painter->setBrush(ui::Palette::white(0.06));
        }
        painter->drawRoundedRect(box, 4, 4);
        if (on) {
            QPainterPath check;
            // The points are fractions of the box, so the check scales with it. In a 13 by 13 box
            // it runs from (3.12, 6.76) through (5.59, 9.36) to (10.14, 3.9), measured from the
            // box corner.
            check.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
            check.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
            check.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
            painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(check);
        }
        painter->restore();
    }
};

} // namespace

void styleSettingsToggle(QCheckBox* toggle)
{
    // One style for every toggle of the run, owned by the application.
    static QPointer<SettingsToggleStyle> style;
    // The pointer turns null when the application deletes the style, so a later call makes a new
    // one instead of using a dead object.
    if (!style) {
        style = new SettingsToggleStyle;
        style->setParent(QCoreApplication::instance());
    }
    // QWidget::setStyle() does not take ownership, which is why the style needs a parent of its
    // own.
    toggle->setStyle(style);
}

// m_body has to stay declared before m_column, because members are initialised in declaration
// order and the layout is installed on the body.
SettingsForm::SettingsForm() : m_scroll(new QScrollArea), m_body(new QWidget), m_column(new QVBoxLayout(m_body))
{
    // Makes the body follow the viewport's width, so the wrapping labels rewrap when the window is
    // resized.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(6);
}

void SettingsForm::header(const QString& text)
{
    m_column->addSpacing(6);
    m_column->addWidget(settingsLabel(text, 12, ui::QuorPalette::textSecondary(), m_body, true));
}

QLabel* SettingsForm::footer(const QString& text)
{
    QLabel* label = settingsLabel(text, 12, ui::QuorPalette::textTertiary(), m_body);
    m_column->addWidget(label);
    return label;
}

QCheckBox* SettingsForm::switchRow(const QString& title, const QString& help)
{
    auto* toggle = new QCheckBox(title, m_body);
    styleSettingsToggle(toggle);
    m_column->addWidget(toggle);
    QLabel* helpLine = settingsLabel(help, 12, ui::QuorPalette::textSecondary(), m_body);
    // Indents the help text by 24 below its check box.
    helpLine->setContentsMargins(24, 0, 0, 2);
    m_column->addWidget(helpLine);
    return toggle;
}

void SettingsForm::finish()
{
    // The stretch takes the spare height and keeps the rows at the top; anything added to the
    // column afterwards would land below it.
    m_column->addStretch(1);
    // The scroll area takes ownership of the body here; until this call the body has no parent.
    m_scroll->setWidget(m_body);
}

} // namespace quor::shell
