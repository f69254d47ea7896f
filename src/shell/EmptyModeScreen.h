// SPDX-License-Identifier: LicenseRef-Quor
// What the detail area shows for a screen whose module is not part of the program.
#pragma once

#include <QtWidgets/QWidget>

namespace quor::shell {

/// A dark, empty screen with one quiet title in its middle.
class EmptyModeScreen : public QWidget {
public:
    /// `none` leaves the background to what lies behind (a glass panel).
    enum class Backdrop { window, none };
    explicit EmptyModeScreen(QString title, Backdrop backdrop = Backdrop::window, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    Backdrop m_backdrop;
};

} // namespace quor::shell
