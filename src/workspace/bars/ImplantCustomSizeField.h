// SPDX-License-Identifier: LicenseRef-Quor
// The typed implant size at the foot of the diameter and length menus.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace quor::workspace {

/// A caption ("Свой диаметр · 2.0–10.0 мм"), a small text field with the unit and an
/// "Применить" button. Applying accepts a decimal number in the C locale (a comma is
/// taken as the decimal point, blanks and tabs at the ends are ignored), clamps it
/// into the range, closes the hosting menu and hands the value on. Anything else
/// changes nothing: the menu stays open and the text stays as typed. Main thread.
class ImplantCustomSizeField : public QWidget {
    Q_OBJECT
public:
    struct Range {
        double lower = 0;
        double upper = 0;
    };

    ImplantCustomSizeField(QString title, Range range, std::function<void(double)> onApply, const QString& text,
                           QWidget* parent = nullptr);

    /// The number the text stands for, clamped into `range`; nothing when it is no number.
    static std::optional<double> parse(const QString& text, Range range);
    /// "%@ · %.1f–%.1f мм".
    static QString caption(const QString& title, Range range);

    /// Applies the current text; false (and nothing done) when it is no number.
    bool apply();
    /// The action that closes the hosting menu; none outside a menu.
    void setDismissMenu(std::function<void()> dismiss) { m_dismissMenu = std::move(dismiss); }
    QString text() const;
    void setText(const QString& text);
    QLineEdit* editor() const { return m_edit; }

private:
    QString m_title;
    Range m_range;
    std::function<void(double)> m_onApply;
    std::function<void()> m_dismissMenu;
    QLineEdit* m_edit;
};

} // namespace quor::workspace
