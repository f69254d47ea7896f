// SPDX-License-Identifier: LicenseRef-Quor
// The CT shown with the scan: the 3-D volume pane over the prepared CT with the scan's
// models drawn in at their places in the CT, the registration models and markers.
#pragma once

#include <QtWidgets/QWidget>

namespace quor::view3d {
class Volume3DView;
}

namespace quor::scanviewer {

class ScanViewerView;

/// Built by the window for one prepared CT (its identity); `sync` hands the pane the
/// window's current inputs. Main thread.
class ScanCTView : public QWidget {
    Q_OBJECT
public:
    ScanCTView(ScanViewerView& window, QWidget* parent = nullptr);
    void sync();
    view3d::Volume3DView& pane() const { return *m_pane; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ScanViewerView& m_window;
    view3d::Volume3DView* m_pane;
    QString m_key;
};

} // namespace quor::scanviewer
