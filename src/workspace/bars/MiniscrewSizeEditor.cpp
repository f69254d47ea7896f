// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/MiniscrewSizeEditor.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorTextField.h"
#include "workspace/bars/MiniscrewPanelRules.h"
#include "workspace/bars/ToolbarLabel.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <charconv>
#include <cmath>

namespace quor::workspace {

// Turns two typed texts into a miniscrew size and hands it to the caller's action. Each edit runs
// refresh, which parses both fields and sets the hint and the button to match. The button and the
// Enter keys both end in applyTyped, which parses once more, so the action receives valid sizes
// only. The fields' texts are the only record of the size being edited.
std::optional<double> MiniscrewSizeEditor::parseNumber(const QString& text)
{
    // The array must outlive the parse, because first and last point into it. " 1,6 " becomes
    // "1.6", while "1,234.5" becomes "1.234.5" and is refused below, since parsing stops at the
    // second point.
    const QByteArray bytes = text.trimmed().replace(u',', u'.').toUtf8();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    // from_chars takes a minus but not a plus sign.
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first == '+')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Requiring the parse to end at last refuses trailing text: "8 mm" yields 8 but stops at the
    // space. A number too large for a double, such as "1e999", comes back as an error.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

std::optional<MiniscrewSizeEditor::Size> MiniscrewSizeEditor::parsedSize(const QString& diameter, const QString& length)
{
    const auto d = parseNumber(diameter);
    const auto l = parseNumber(length);
    if (!d || !l)
        return std::nullopt;
    const Size size{*d, *l};
    // Not-a-number fails the range test.
    if (!size.isValid())
        return std::nullopt;
    return size;
}

// The given size serves just as the starting text and is not stored. The child widgets get this
// form as parent, so Qt deletes them with it.
MiniscrewSizeEditor::MiniscrewSizeEditor(Size size, std::function<void(Size)> apply, const QLocale& locale,
                                         QWidget* parent)
    : QWidget(parent), m_applyAction(std::move(apply)),
      m_diameter(new ui::QuorTextField(QStringLiteral("Наружный диаметр, мм"), this)),
      m_length(new ui::QuorTextField(QStringLiteral("Рабочая длина, мм"), this)),
      m_hint(toolbarLabel(QStringLiteral("Введите диаметр 0,1–10 мм и длину 0,1–40 мм."), 10,
                          ui::Palette::quorWarning(), this)),
      m_apply(new ui::QuorButton(QStringLiteral("Применить"), ui::QuorButtonKind::primary, this))
{
    setFixedWidth(290);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(toolbarLabel(QStringLiteral("Размер минивинта"), 13, ui::Palette::quorText(), this,
                                   QFont::DemiBold));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(toolbarLabel(QStringLiteral("Диаметр, мм"), 13, ui::Palette::quorText(), this), 0, 0);
    grid->addWidget(m_diameter, 0, 1);
    grid->addWidget(toolbarLabel(QStringLiteral("Рабочая длина, мм"), 13, ui::Palette::quorText(), this), 1, 0);
    grid->addWidget(m_length, 1, 1);
    column->addLayout(grid);

    auto* note = toolbarLabel(QStringLiteral("Резьба, головка и шейка показаны схематически."), 10,
                              ui::Palette::quorTextTertiary(), this);
    note->setWordWrap(true);
    column->addWidget(note);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    m_apply->setCompact(true);
    column->addWidget(m_apply, 0, Qt::AlignLeft);

    // The texts are set before textChanged is connected, so filling the first field does not run a
    // check against a still empty second one. The refresh at the end sets the hint and button once
    // for both.
    m_diameter->setText(MiniscrewPanelRules::number(size.diameter, locale));
    m_length->setText(MiniscrewPanelRules::number(size.length, locale));
    m_diameter->setAccessibleName(QStringLiteral("Наружный диаметр, мм"));
    m_length->setAccessibleName(QStringLiteral("Рабочая длина, мм"));
    connect(m_diameter, &ui::QuorTextField::textChanged, this, [this] { refresh(); });
    connect(m_length, &ui::QuorTextField::textChanged, this, [this] { refresh(); });
    connect(m_apply, &ui::QuorControl::clicked, this, [this] { applyTyped(); });
    refresh();
}

std::optional<MiniscrewSizeEditor::Size> MiniscrewSizeEditor::parsedSize() const
{
    return parsedSize(m_diameter->text(), m_length->text());
}

bool MiniscrewSizeEditor::applyTyped()
{
    // Parsed again here because the Enter keys arrive without passing through the button, whose
    // disabled state would not stop them.
    const auto size = parsedSize();
    if (!size)
        return false;
    // Applying may close the popover that holds this editor: keep the action first.
    const auto action = m_applyAction;
    // Calling an empty std::function would throw, so a missing action is skipped and the result is
    // still true. No member may be touched after the call, as this object may be gone.
    if (action)
        action(*size);
    return true;
}

void MiniscrewSizeEditor::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. The event is accepted even
    // when the size is not valid, so the key press does not travel on to the parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        applyTyped();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MiniscrewSizeEditor::refresh()
{
    const bool valid = parsedSize().has_value();
    m_hint->setVisible(!valid);
    m_apply->setEnabled(valid);
    // Showing or hiding the hint changes the height the layout needs; the width stays fixed.
    adjustSize();
}

} // namespace quor::workspace
