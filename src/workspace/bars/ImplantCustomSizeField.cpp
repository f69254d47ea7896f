// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ImplantCustomSizeField.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorPanelButton.h"
#include "workspace/bars/ToolbarLabel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <charconv>
#include <cmath>

namespace quor::workspace {

namespace {

// Strips only spaces and tabs. Other white space, such as a line break, stays in the text and
// makes parse reject it. Text made of blanks alone comes back empty.
QString trimBlanksAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QLabel* dimmedLabel(const QString& text, double size, QWidget* parent)
{
    return toolbarLabel(text, size, ui::Palette::quorTextSecondary(), parent);
}

} // namespace

std::optional<double> ImplantCustomSizeField::parse(const QString& text, Range range)
{
    // The bytes need a named variable because the two pointers below point into them. Every comma
    // becomes a point, so "4,2" reads as 4.2, while "1,234.5" turns into "1.234.5" and is refused
    // at its second point.
    const QByteArray bytes = trimBlanksAndTabs(text).replace(u',', u'.').toUtf8();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    // std::from_chars does not accept a leading plus, so one is skipped here.
    if (first != last && *first == '+')
        ++first;
    double value = 0;
    // This conversion ignores the user's locale. The general format also takes exponents, so "1e1"
    // is 10, while "1e999" is reported as out of range and refused rather than clamped.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be the number; infinities and not-a-number are no size.
    if (first == last || error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    // Requires lower not to exceed upper. With a range of 2 to 10, typing 12 gives 10 and -3 gives
    // 2.
    return std::clamp(value, range.lower, range.upper);
}

QString ImplantCustomSizeField::caption(const QString& title, Range range)
{
    return QStringLiteral("%1 · %2–%3 мм")
        .arg(title, QString::number(range.lower, 'f', 1), QString::number(range.upper, 'f', 1));
}

ImplantCustomSizeField::ImplantCustomSizeField(QString title, Range range, std::function<void(double)> onApply,
                                               const QString& text, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_range(range), m_onApply(std::move(onApply)),
      m_edit(new QLineEdit(text, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 2, 10, 6);
    column->setSpacing(6);
    // Uses the member, since the title parameter has already been moved from.
    column->addWidget(dimmedLabel(caption(m_title, m_range), 12, this));

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_edit->setFixedSize(64, 30);
    m_edit->setFont(ui::uiFont(14));
    m_edit->setAccessibleName(m_title);
    m_edit->setTextMargins(8, 0, 8, 0);
    m_edit->setFrame(false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,23); color: rgb(242,244,248);"
                                         " border: 1px solid rgba(255,255,255,31); border-radius: 9px; }"));
    // Enter and the button below share apply(), and both ignore its result, so refused text simply
    // stays in the field.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { apply(); });
    row->addWidget(m_edit);
    row->addWidget(dimmedLabel(QStringLiteral("мм"), 13, this));
    auto* button = new ui::QuorPanelButton(QStringLiteral("Применить"), {}, this);
    connect(button, &ui::QuorControl::clicked, this, [this] { apply(); });
    row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);
}

// Parsing comes first so that refused text leaves the menu open. After that the menu is closed
// before the value is handed on.
bool ImplantCustomSizeField::apply()
{
    const auto value = parse(m_edit->text(), m_range);
    if (!value)
        return false;
    // Closing the menu may take this field with it: keep what is needed first.
    const auto onApply = m_onApply;
    // The dismiss action is copied as well, because destroying the field while its own member
    // function object runs would pull that object away. From here on only locals are used.
    if (const auto dismiss = m_dismissMenu)
        dismiss();
    if (onApply)
        onApply(*value);
    return true;
}

QString ImplantCustomSizeField::text() const
{
    return m_edit->text();
}

void ImplantCustomSizeField::setText(const QString& text)
{
    // Nothing is parsed or clamped here; that waits for apply().
    m_edit->setText(text);
}

} // namespace quor::workspace
