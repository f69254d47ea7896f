// SPDX-License-Identifier: LicenseRef-Quor
// The branded horizontal slider and the geometry and drag rules behind it.
#pragma once

#include <QtWidgets/QWidget>

#include <optional>

namespace quor::ui {

/// The slider's rules without a window: geometry for a width, the drag with its
/// grab offset, accessibility value and steps. The value is the caller's; the model
/// only computes what to write.
struct SliderModel {
    double lower = 0;
    double upper = 1;

    double span() const;
    /// The fraction of the track the value fills, clamped to 0...1.
    double fraction(double value) const;
    /// End of the fill and centre of the thumb for a track `width` wide.
    double thumbX(double value, double width) const;
    /// Left edge of the 2 pt zero mark, when the range runs from negative to positive.
    std::optional<double> zeroMarkX(double width) const;
    /// The value under a pointer at `x` with grab offset `grab`, clamped to the range.
    double valueAt(double x, double grab, double width) const;
    /// The grab offset for a drag that starts at `startX`: keeps the thumb where it is
    /// when the press lands within 8 pt of its centre, else 0.
    double grabOffset(double startX, double value, double width) const;
    /// The accessible value: the truncated percentage and "%", "—" for a value that is
    /// not a finite number.
    QString accessibleValue(double value) const;
    /// One accessibility step (5 % of the span), capped at the ends.
    double stepped(double value, bool increment) const;
};

/// A 16 pt tall slider: a 4 pt track, an accent fill, a zero mark for ranges that
/// cross 0 and a white 16 pt thumb. The whole strip takes the pointer. A drag that
/// starts on the thumb moves the value by the pointer's travel; elsewhere the thumb
/// jumps under the pointer. Signals follow the drag: `begin` once at the first move,
/// `editingChanged(true)` on every move and `editingChanged(false)` at the end.
class QuorSlider : public QWidget {
    Q_OBJECT
public:
    QuorSlider(double lower, double upper, double value, QWidget* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    /// A new closed range (callers whose range follows their value); the value stays.
    void setRange(double lower, double upper);
    const SliderModel& model() const { return m_model; }
    QSize sizeHint() const override { return {86, 16}; }

    /// Accessibility adjustment (also bound to the arrow keys).
    void adjust(bool increment);

signals:
    void valueChanged(double value);
    void begin();
    void editingChanged(bool editing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dragTo(double x);
    void writeValue(double value);

    SliderModel m_model;
    double m_value;
    std::optional<double> m_pressX;
    std::optional<double> m_grabOffset;
};

} // namespace quor::ui
