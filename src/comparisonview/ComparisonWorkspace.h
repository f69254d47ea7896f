// SPDX-License-Identifier: LicenseRef-Quor
// The model of the comparison mode: two sides, their shared window, linked navigation.
#pragma once

#include "comparisonview/ComparisonMPRState.h"
#include "comparisonview/ComparisonTypes.h"
#include "comparisonview/SuperimpositionState.h"
#include "dicom/DicomPatient.h"
#include "volume/SliceRenderer.h"

#include <QObject>
#include <QPointer>
#include <QUndoStack>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quor::comparisonview {

/// Two studies of one patient side by side: the series of each side, the side being opened
/// and the failed requests, the window both sides share, the active tool, the two side
/// states and the superimposition of the secondary study onto the primary one. While
/// navigation is linked a user change of either side's view is carried to the other side
/// through the superimposition; a new study, a new pane size, linking switched on and a changed
/// transform re-synchronise from the primary side (a changed transform is also saved 0.6 s
/// later for the pair of series). Main thread only.
class ComparisonWorkspace : public QObject {
    Q_OBJECT
public:
    explicit ComparisonWorkspace(QObject* parent = nullptr);

    const std::optional<std::string>& primarySeriesID() const { return m_primarySeriesID; }
    /// A different series first drops the primary side's request failure.
    void setPrimarySeries(std::optional<std::string> id);
    const std::optional<std::string>& secondarySeriesID() const { return m_secondarySeriesID; }
    void setSecondarySeriesID(std::optional<std::string> id);
    const std::optional<ComparisonSide>& loadingSide() const { return m_loadingSide; }
    void setLoadingSide(std::optional<ComparisonSide> side);
    const std::map<ComparisonSide, ComparisonRequestFailure>& requestFailures() const { return m_requestFailures; }
    void setRequestFailure(ComparisonSide side, std::optional<ComparisonRequestFailure> failure);
    const volume::SliceRenderer::Window& window() const { return m_window; }
    void setWindow(const volume::SliceRenderer::Window& window);
    const std::optional<std::string>& windowSourceSeriesID() const { return m_windowSourceSeriesID; }
    ComparisonTool tool() const { return m_tool; }
    void setTool(ComparisonTool tool);
    ComparisonMPRState& primaryMPR() const { return *m_primaryMPR; }
    ComparisonMPRState& secondaryMPR() const { return *m_secondaryMPR; }
    SuperimpositionState& superimposition() const { return *m_superimposition; }
    bool isNavigationLinked() const { return m_isNavigationLinked; }
    /// Turning linking on makes the secondary side jump to the primary side's view.
    void setNavigationLinked(bool linked);
    QUndoStack* undoStack() const { return m_undoStack.data(); }
    void setUndoStack(QUndoStack* stack) { m_undoStack = stack; }
    /// Hands the undo stack to both sides and the superimposition.
    void shareUndoManager();

    /// The superimposition of the pair of series now on the two sides (`showPair`): restoring
    /// or clearing it writes nothing; later changes of the transform, the pairs and the
    /// confirmation are saved for the pair.
    void showCurrentPair();

    ComparisonMPRState& mprState(ComparisonSide side) const;
    ComparisonMPRState& otherMPR(const ComparisonMPRState& side) const;

    /// Primary volume mm to secondary volume mm from the primary side, the inverse from the
    /// secondary side; nothing unless two different series are shown with their volumes.
    std::optional<core::Mat4> navigationTransform(const ComparisonMPRState& from) const;
    void syncNavigation(const ComparisonMPRState& source);
    void resetView(ComparisonSide side);
    /// Applies a series' suggested window once (centre 400, width 1500 for a width of 0 or less).
    void applyWindow(const std::string& seriesID, const volume::SliceRenderer::Window& window);
    /// A window drag: `widthAmount` changes the width, `centreAmount` the centre.
    void adjustWindow(double widthAmount, double centreAmount);
    /// Exchanges the sides; the new primary series, or nothing when there was no secondary one.
    std::optional<std::string> swapSides();
    /// The status texts: same study, different patients, measurements unavailable.
    std::vector<std::string> notices(const std::vector<dicom::DicomPatientPtr>& patients,
                                     bool superimpositionInUse) const;
    std::optional<std::string> measurementUnavailableMessage() const;
    std::optional<std::string> alreadyOpenMessage(const std::string& seriesID, ComparisonSide side) const;
    void dropRulerIfUnavailable();
    std::optional<std::array<float, 4>> secondaryDensityMap() const;

signals:
    void primarySeriesIDChanged();
    void secondarySeriesIDChanged();
    void loadingSideChanged();
    void requestFailuresChanged();
    void windowChanged();
    void toolChanged();
    void sidesSwapped();
    void isNavigationLinkedChanged(bool value);

private:
    void wire(ComparisonMPRState& side);

    std::optional<std::string> m_primarySeriesID;
    std::optional<std::string> m_secondarySeriesID;
    std::optional<ComparisonSide> m_loadingSide;
    std::map<ComparisonSide, ComparisonRequestFailure> m_requestFailures;
    volume::SliceRenderer::Window m_window{400.0, 1500.0};
    std::optional<std::string> m_windowSourceSeriesID;
    ComparisonTool m_tool = ComparisonTool::pan;
    ComparisonMPRState* m_primaryMPR = nullptr;
    ComparisonMPRState* m_secondaryMPR = nullptr;
    SuperimpositionState* m_superimposition = nullptr;
    bool m_isNavigationLinked = true;
    bool m_isSyncingNavigation = false;
    bool m_isShowingPair = false;
    QPointer<QUndoStack> m_undoStack;
};

} // namespace quor::comparisonview
