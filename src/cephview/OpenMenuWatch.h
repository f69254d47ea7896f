// SPDX-License-Identifier: LicenseRef-Quor
// Whether a menu of the program is open, for what should step aside while one is.
#pragma once

#include <QtCore/QObject>

namespace quor::cephview {

/// Follows the program's popup windows (the kit's popover menus, context and menu-bar
/// menus): `isOpen` while one is shown, `openChanged` when that turns. Tooltips do not
/// count. One watcher for the run, made on first use; main thread only.
class OpenMenuWatch final : public QObject {
    Q_OBJECT
public:
    static OpenMenuWatch& shared();
    bool isOpen() const { return m_open; }

signals:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OpenMenuWatch();
    void update(const QWidget* hiding);

    bool m_open = false;
};

} // namespace quor::cephview
