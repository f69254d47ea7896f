// SPDX-License-Identifier: LicenseRef-Quor
// The scan viewer's two sheets: the scan library (search, open, delete, import) and the
// CT series list that a scan is attached to; and the hoverable row both use.
#pragma once

#include <QtWidgets/QDialog>

#include <functional>

namespace quor::scanviewer {

class ScanViewerView;

/// A full-width row that highlights under the pointer (white at 9 %, radius 9) and runs its
/// action on a click anywhere on it; the content is padded 10 by 6, the row inset 4.
class ScanSheetRow : public QWidget {
    Q_OBJECT
public:
    ScanSheetRow(QWidget* content, std::function<void()> action, QWidget* parent = nullptr);
    bool hovered() const { return m_hover; }

signals:
    void contextMenuAsked(QPoint global);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_hover = false;
};

/// The library sheet (at least 620 x 520): "Сканы", the count of all records, "Открыть
/// скан…", the search over patient, title and stored date, and the rows.
QDialog* makeLibrarySheet(ScanViewerView& window);
/// The CT series sheet (at least 560 x 440): every series of every study, grouped by patient.
QDialog* makeAttachSheet(ScanViewerView& window);

} // namespace quor::scanviewer
