// SPDX-License-Identifier: LicenseRef-Quor
// The centred waiting notes of the anatomy screens: a progress bar or a spinner over a line.
#pragma once

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <optional>

namespace quor::anatomymode {

/// Black, with a centred column: a 260-point determinate bar in the accent blue (or a small
/// spinner when there is no fraction) and 12 points below it the text at 13 points in the
/// muted grey.
class WaitNote : public QWidget {
    Q_OBJECT
public:
    /// `fraction` none shows the spinner.
    WaitNote(QString text, std::optional<double> fraction, QWidget* parent = nullptr);
    void setFraction(double fraction);
    std::optional<double> fraction() const { return m_fraction; }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_text;
    std::optional<double> m_fraction;
    QTimer m_spin;
    double m_phase = 0.0;
};

} // namespace quor::anatomymode
