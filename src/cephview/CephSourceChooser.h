// SPDX-License-Identifier: LicenseRef-Quor
// The card that asks where the cephalogram comes from.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>

namespace quor::ui {
class QuorButton;
}

namespace quor::cephview {

/// The source chooser: "Создать из КЛКТ" (primary while a CT study is open, else a
/// disabled ghost with its reason), "Открыть ТРГ", and "Библиотека ТРГ" when
/// `onLibrary` is given; the close button calls `onCancel`. No state of its own.
class CephSourceChooser : public QWidget {
    Q_OBJECT
public:
    CephSourceChooser(bool canCreateFromCBCT, std::function<void()> onCBCT, std::function<void()> onOpenTRG,
                      std::function<void()> onCancel, std::function<void()> onLibrary, QWidget* parent = nullptr);

    ui::QuorButton* cbctButton() const { return m_cbct; }
    ui::QuorButton* openButton() const { return m_open; }
    ui::QuorButton* libraryButton() const { return m_library; }

private:
    ui::QuorButton* m_cbct = nullptr;
    ui::QuorButton* m_open = nullptr;
    ui::QuorButton* m_library = nullptr;
};

} // namespace quor::cephview
