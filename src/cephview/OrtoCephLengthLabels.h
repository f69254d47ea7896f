// SPDX-License-Identifier: LicenseRef-Quor
// The labels of the length segments with their remove buttons, while the tool is on.
#pragma once

#include "ceph/CephTracingRecords.h"
#include "cephview/OrtoCephOverlay.h"

#include <QtCore/QStringList>

#include <functional>
#include <vector>

namespace quor::cephview {

/// One glass label per segment that has a text, centred on the segment's label place,
/// with a remove button that calls `onRemove(index)`. Lay it in the overlay above the
/// length layer: only the labels take the pointer, the rest of the layer lets it
/// through. Main thread.
class OrtoCephLengthLabels : public OrtoCephTracingLayer {
    Q_OBJECT
public:
    explicit OrtoCephLengthLabels(QWidget* parent = nullptr);

    void setSegments(std::vector<ceph::CephLengthSegment> segments, QStringList labels);
    void setOnRemove(std::function<void(std::size_t index)> onRemove) { m_onRemove = std::move(onRemove); }
    /// The rows on show (for tests and screens): one per segment with a label.
    const std::vector<QWidget*>& rows() const { return m_rows; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeRows();

    std::vector<ceph::CephLengthSegment> m_segments;
    QStringList m_labels;
    std::function<void(std::size_t)> m_onRemove;
    std::vector<QWidget*> m_rows;
};

} // namespace quor::cephview
