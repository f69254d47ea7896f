// SPDX-License-Identifier: LicenseRef-Quor
// Ctrl+Q quits from the sheets over the main window too.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QKeyEvent;
class QWidget;

namespace quor::shell {

/// An application-wide key filter owned by the main window. A window-modal sheet
/// (the study report, the tooth report) blocks the window's own shortcuts, so the
/// "Выход" item's Ctrl+Q never reached it while a sheet was open. The filter takes a
/// key press of the physical Q key (X11 key code 24, so a Russian layout works too; the
/// key Q when the platform gives no scan code) with exactly Ctrl, sent to the main
/// window or a window it owns, and closes the main window: the quit questions are asked
/// as for the menu item. An open menu keeps its keys; anything else passes on unchanged.
class QuitKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit QuitKeyFilter(QWidget& mainWindow);

    static bool isQuitChord(const QKeyEvent& event);
    static constexpr quint32 physicalQScanCode = 24;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ownsWindow(const QWidget* window) const;

    QPointer<QWidget> m_mainWindow;
    bool m_closing = false;
};

} // namespace quor::shell
