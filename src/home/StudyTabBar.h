// SPDX-License-Identifier: LicenseRef-Quor
// The pill that lists the open studies and switches between them.
#pragma once

#include "ui/QuorMenuHost.h"

#include <functional>

namespace quor::library {
class LibraryStore;
}

namespace quor::home {

/// A glass capsule naming the selected study's patient and the number of open
/// studies; its menu lists every open study (the selected one checked, each
/// with a close button that keeps the menu open) and "Библиотека…". A display
/// of the store's tabs and selection, kept in step with them. Main thread.
class StudyTabBar : public ui::QuorMenuHost {
    Q_OBJECT
public:
    StudyTabBar(library::LibraryStore& store, std::function<void()> openLibrary, QWidget* parent = nullptr);

    /// The pill's name: the selected study's short patient name, "—" without one.
    QString patientName() const;
    /// The hover text: the name and " — открытые исследования".
    QString helpText() const;
    QSize sizeHint() const override;

protected:
    void paintHostFace(QPainter& painter, bool open) override;

private:
    void fillMenu(ui::QuorMenuList& list);
    void refresh();

    library::LibraryStore& m_store;
    std::function<void()> m_openLibrary;
};

} // namespace quor::home
