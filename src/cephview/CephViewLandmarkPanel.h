// SPDX-License-Identifier: LicenseRef-Quor
// The landmark list of the points tool: counts and tools, the placement mode and one
// row per landmark of the analysis in three groups.
#pragma once

#include "ceph/CephLandmark.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <map>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quor::ui {
class QuorLinkButton;
class QuorSegmented;
} // namespace quor::ui

namespace quor::cephview {

class CephView;
class OrtoCephPointTools;

/// The list's groups in order with their landmarks in catalogue order; every
/// landmark is in exactly one.
struct CephLandmarkGroup {
    const char* title;
    std::vector<ceph::CephLandmark> landmarks;
};
const std::vector<CephLandmarkGroup>& cephLandmarkGroups();

/// The hover help of a row: why an unavailable landmark cannot be placed, the AI
/// sentence before the hint of a point still at its proposal, else the hint.
QString cephLandmarkRowHelp(const CephView& view, ceph::CephLandmark landmark);
/// The eye button's hover help.
QString cephLandmarkEyeHelp(ceph::CephLandmark landmark, bool hidden);

/// The panel shown while the points tool is on (on a lateral image). It rebuilds its
/// rows when the analysis changes and otherwise updates them in place. Main thread.
class CephViewLandmarkPanel : public QWidget {
    Q_OBJECT
public:
    explicit CephViewLandmarkPanel(CephView& view, QWidget* parent = nullptr);

    void refresh();
    OrtoCephPointTools* tools() const { return m_tools; }
    /// The row of a landmark of the analysis, none for another.
    QWidget* row(ceph::CephLandmark landmark) const;
    QSize sizeHint() const override;

private:
    void rebuild();

    CephView& m_view;
    OrtoCephPointTools* m_tools = nullptr;
    ui::QuorSegmented* m_mode = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_aiNote = nullptr;
    QLabel* m_aiText = nullptr;
    ui::QuorLinkButton* m_showAll = nullptr;
    std::vector<ceph::CephLandmark> m_built;
    std::map<ceph::CephLandmark, QWidget*> m_rowWidgets;
};

} // namespace quor::cephview
