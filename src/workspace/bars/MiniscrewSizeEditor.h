// SPDX-License-Identifier: LicenseRef-Quor
// The small form that edits a miniscrew's outer diameter and working length.
#pragma once

#include "planning/OrthodonticMiniscrew.h"

#include <QtCore/QLocale>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quor::ui {
class QuorButton;
class QuorTextField;
} // namespace quor::ui

namespace quor::workspace {

/// "Размер минивинта": a diameter and a length field, the schematic note, a hint while
/// the texts are no valid size and "Применить" (the default action, disabled meanwhile),
/// which hands the typed size to `apply`. The fields open with the given size in the
/// locale's number format; they are read in any locale, a comma standing for the point.
/// 290 pt wide. Main thread.
class MiniscrewSizeEditor : public QWidget {
    Q_OBJECT
public:
    using Size = planning::OrthodonticMiniscrew::Size;

    MiniscrewSizeEditor(Size size, std::function<void(Size)> apply, const QLocale& locale = QLocale(),
                        QWidget* parent = nullptr);

    /// One typed value: whitespace at the ends dropped, every "," read as ".", then the
    /// whole text one decimal number (optional sign and exponent); none otherwise.
    static std::optional<double> parseNumber(const QString& text);
    /// The typed size when both texts are numbers within 0.1–10 mm (diameter) and
    /// 0.1–40 mm (length), bounds included; none otherwise.
    static std::optional<Size> parsedSize(const QString& diameter, const QString& length);
    std::optional<Size> parsedSize() const;

    ui::QuorTextField* diameterField() const { return m_diameter; }
    ui::QuorTextField* lengthField() const { return m_length; }
    ui::QuorButton* applyButton() const { return m_apply; }
    QLabel* hint() const { return m_hint; }
    /// Applies the typed size; false (and nothing done) when it is not valid.
    bool applyTyped();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    std::function<void(Size)> m_applyAction;
    ui::QuorTextField* m_diameter;
    ui::QuorTextField* m_length;
    QLabel* m_hint;
    ui::QuorButton* m_apply;
};

} // namespace quor::workspace
