// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen's floating toolbar pill.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <map>
#include <string>
#include <vector>

namespace quor::ui {
class QuorMenuButton;
class QuorSegmented;
class QuorToolButton;
} // namespace quor::ui

namespace quor::cephview {

class CephView;

/// One element of the pill as the state decides it.
struct CephToolbarItem {
    std::string id; ///< "source", "library", "axis", "mirror", "analysis", "points", "length", "silhouette",
                    ///< "clearLengths", "ai", "metrics", "constructions", "exportImage", "exportReport", "busy"
    QString icon;
    QString label; ///< the full variant's label (or the menu's title)
    QString help;
    bool shown = true;
    bool enabled = true;
    bool active = false;
    bool busy = false;
};

/// The pill's elements in order, from the screen's state.
std::vector<CephToolbarItem> cephToolbarItems(const CephView& view, bool compact);
/// The analysis menu's title: the short title in the compact pill, else the title,
/// cut to 23 characters and "…" from 24 characters on.
QString cephAnalysisMenuTitle(const CephView& view, bool compact);

/// The pill (full or compact variant) over a screen's state: the source and analysis
/// menus, the axis control, the tool toggles and the exports. It re-reads the state on
/// every change of the view.
class CephViewToolbar : public QWidget {
    Q_OBJECT
public:
    CephViewToolbar(CephView& view, bool compact, QWidget* parent = nullptr);

    bool compact() const { return m_compact; }
    /// Reads the state again.
    void refresh();
    /// The element's widget, for tests and the screens.
    QWidget* element(const std::string& id) const;

signals:
    void exportImageRequested();
    void exportReportRequested();

private:
    void build();

    CephView& m_view;
    bool m_compact;
    std::map<std::string, QPointer<QWidget>> m_elements;
    ui::QuorMenuButton* m_sourceMenu = nullptr;
    ui::QuorMenuButton* m_analysisMenu = nullptr;
    ui::QuorSegmented* m_axis = nullptr;
};

} // namespace quor::cephview
