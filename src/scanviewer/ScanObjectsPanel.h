// SPDX-License-Identifier: LicenseRef-Quor
// The objects panel: one card per model (visibility, role, show alone, opacity), the restore
// of the import positions and the section plane's axis, position and side.
#pragma once

#include "ui/Glass.h"

namespace quor::scanviewer {

class ScanViewerView;

class ScanObjectsPanel : public ui::QuorGlass {
    Q_OBJECT
public:
    explicit ScanObjectsPanel(ScanViewerView& window, QWidget* parent = nullptr);
    /// Rebuilds the content when what it lists changed (not for a moved slider).
    void sync();

private:
    QString stateKey() const;
    void rebuild();
    QWidget* modelCard(std::size_t index, QWidget* host);
    QWidget* sectionBlock(QWidget* host);

    ScanViewerView& m_window;
    QWidget* m_content = nullptr;
    QString m_key;
};

} // namespace quor::scanviewer
