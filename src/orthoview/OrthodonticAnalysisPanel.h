// SPDX-License-Identifier: LicenseRef-Quor
// The floating panel of the orthodontic model analysis over an open scan.
#pragma once

#include "ortho/OrthodonticAnnotationTarget.h"
#include "orthoview/OrthodonticPanelRules.h"
#include "ui/Glass.h"

#include <cstdint>
#include <functional>
#include <optional>

class QScrollArea;
namespace quor::ui {
class QuorSegmented;
}
class QVBoxLayout;

namespace quor::scanlibrary {
class ScanSession;
}

namespace quor::orthoview {

/// What the host does for each action of the panel: the panel never edits the record.
struct OrthodonticPanelCallbacks {
    std::function<void(std::int64_t fdi)> onSelectTooth;
    std::function<void(std::int64_t fdi)> onClearTooth;
    std::function<void(std::int64_t fdi)> onMarkMissing;
    std::function<void(OrthodonticJaw)> onBeginSpacePath;
    std::function<void(OrthodonticJaw)> onUndoSpacePoint;
    std::function<void(OrthodonticJaw)> onFinishSpacePath;
    std::function<void(OrthodonticJaw)> onClearSpacePath;
    std::function<void(OrthodonticJaw, OrthodonticArchLandmarkKind)> onSelectArchLandmark;
    std::function<void(OrthodonticJaw)> onClearArchLandmarks;
    std::function<void()> onToggleReviewed;
    std::function<void()> onClearAll;
    std::function<void()> onClose;
};

/// The analysis panel, 350 points wide, drawn as large glass: header, section switch ("Зубы",
/// "Место", "Дуга"), the section in a scroll area and "Очистить весь анализ". It reads the
/// session's record and loaded models and redraws when either changes; the host hands in the
/// active target. Main thread.
class OrthodonticAnalysisPanel : public ui::QuorGlass {
    Q_OBJECT
public:
    OrthodonticAnalysisPanel(scanlibrary::ScanSession& session, OrthodonticPanelCallbacks callbacks,
                             QWidget* parent = nullptr);

    void setActiveTarget(std::optional<OrthodonticAnnotationTarget> target);
    const std::optional<OrthodonticAnnotationTarget>& activeTarget() const { return m_target; }
    OrthodonticPanelSection section() const { return m_section; }
    void setSection(OrthodonticPanelSection section);
    /// The section's content, rebuilt on every change.
    QWidget* sectionContent() const;

private:
    void rebuild();
    void addTeethSection(QVBoxLayout* column, QWidget* host);
    void addSpaceSection(QVBoxLayout* column, QWidget* host);
    void addArchSection(QVBoxLayout* column, QWidget* host);
    QWidget* jawTeethGroup(OrthodonticJaw jaw, QWidget* host);
    QWidget* activeToothCard(std::int64_t fdi, QWidget* host);
    QWidget* boltonBlock(QWidget* host);
    QWidget* spaceCard(OrthodonticJaw jaw, QWidget* host);
    QWidget* archCard(OrthodonticJaw jaw, QWidget* host);
    QWidget* reviewBlock(QWidget* host);

    scanlibrary::ScanSession& m_session;
    OrthodonticPanelCallbacks m_callbacks;
    std::optional<OrthodonticAnnotationTarget> m_target;
    OrthodonticPanelSection m_section = OrthodonticPanelSection::teeth;
    ui::QuorSegmented* m_switcher;
    QScrollArea* m_scroll;
};

} // namespace quor::orthoview
