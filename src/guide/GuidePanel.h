// SPDX-License-Identifier: LicenseRef-Quor
// The in-app guide: one floating window with the reference of controls.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

namespace quor::guide {

/// Owns the single guide window. `show` raises the window when it is open, else
/// builds and shows it (880 x 640, "Инструкция — Quor"). Esc or Ctrl+W closes it;
/// closing deletes it and the next `show` builds it again. Main thread.
class GuidePanel : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 880;
    static constexpr int kHeight = 640;

    static GuidePanel& shared();
    explicit GuidePanel(QObject* parent = nullptr);
    ~GuidePanel() override;

    void show();
    /// The open window; null while none is open.
    QWidget* window() const { return m_window; }

    /// The window's content (the reference table), for the guide and the screens renderer.
    static QWidget* makeContent();

private:
    QPointer<QWidget> m_window;
};

} // namespace quor::guide
