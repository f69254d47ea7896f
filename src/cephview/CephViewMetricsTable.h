// SPDX-License-Identifier: LicenseRef-Quor
// The metrics table of the chosen analysis: notes, the sex row and one row per metric.
#pragma once

#include "ceph/CephMetric.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quor::cephview {

class CephView;

/// How far a value lies from its norm: 0 within one SD, 1 within two, 2 beyond; none
/// without a value, a norm or a positive SD.
std::optional<int> cephMetricBand(const ceph::CephMetric& metric);
/// Green, amber, red; transparent without a band.
QColor cephMetricBandColour(std::optional<int> band);
/// "—" without a value; "%+.1f" for millimetres, "%.1f" otherwise.
QString cephMetricValueText(const ceph::CephMetric& metric);
/// The row's hover help and accessible name.
QString cephMetricStatusText(const ceph::CephMetric& metric);

/// What the table shows, computed from the screen's state.
struct CephMetricsContent {
    std::vector<std::string> notes;        ///< amber-dot rows, in order
    bool showsSex = false;
    std::vector<std::string> groups;       ///< section names in order of first appearance
    std::vector<ceph::CephMetric> rows;    ///< the analysis's rows
};
CephMetricsContent cephMetricsContent(const CephView& view);

/// The table in its glass panel (300 points wide, at most 520 high). A click on a row
/// that lacks points opens the points tool at its first missing landmark. It rebuilds
/// its rows only when their list changes and updates them in place otherwise.
class CephViewMetricsTable : public QWidget {
    Q_OBJECT
public:
    explicit CephViewMetricsTable(CephView& view, QWidget* parent = nullptr);

    void refresh();
    QSize sizeHint() const override;

private:
    void rebuild(const CephMetricsContent& content);

    CephView& m_view;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::vector<std::string> m_builtNotes;
    std::vector<std::string> m_builtIDs;
    bool m_builtSex = false;
    std::vector<QWidget*> m_rowWidgets;
    QWidget* m_sexRow = nullptr;
};

} // namespace quor::cephview
