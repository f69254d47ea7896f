// SPDX-License-Identifier: LicenseRef-Quor
// The screen of the comparison mode: two studies side by side, or the second laid over the first.
#pragma once

#include "comparisonview/ComparisonTexts.h"
#include "comparisonview/ComparisonTypes.h"
#include "comparisonview/SuperimpositionState.h"
#include "dicom/DicomSeries.h"
#include "render/MprRequest.h"
#include "volume/SliceRenderer.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class QUndoStack;
class QVBoxLayout;

namespace quor::library {
class LibraryStore;
}

namespace quor::comparisonview {

class ComparisonMPRGrid;
class ComparisonSideColumn;
class ComparisonWorkspace;
class ComparisonToolbar;
class SuperimpositionPanel;

/// The comparison screen over the app's library store and the workspace the main window keeps
/// for the run. It holds only view state (which picker, popover or panel is open, a pending
/// confirmation) and keeps the workspace in step with the library: the first side follows the
/// current study tab, series that leave the library leave the sides, the superimposition of
/// each pair of series is restored when the pair is shown. Side requests (open from disk, from
/// the library) run here, one at a time for the whole screen. Main thread only.
class ComparisonView : public QWidget {
    Q_OBJECT
public:
    ComparisonView(library::LibraryStore& store, ComparisonWorkspace& workspace, QWidget* parent = nullptr);
    ~ComparisonView() override;

    library::LibraryStore& store() const { return m_store; }
    ComparisonWorkspace& workspace() const { return m_workspace; }
    ComparisonVolumeSource volumeSource() const;

    /// Superimposition on, both sides loaded with their series and volumes.
    bool isSuperimposedLayout() const;
    /// (primary, secondary) when both sides have a series.
    std::optional<SuperimpositionState::PairKey> superimpositionKey() const;
    /// While a request of either side runs, or while the side loads.
    bool isSideBusy(ComparisonSide side) const;
    bool bothSidesLoaded() const;
    std::optional<std::string> seriesID(ComparisonSide side) const;

    const std::optional<ComparisonSide>& pickerSide() const { return m_pickerSide; }
    bool showsSuperimpositionControls() const { return m_showSuperimpositionControls; }
    void setShowSuperimpositionControls(bool show);
    bool showsWindowControls() const { return m_showWindowControls; }
    void setShowWindowControls(bool show);
    const std::optional<ComparisonSide>& pendingMeasurementClear() const { return m_pendingMeasurementClear; }
    /// Asks to clear all rulers of a side (the confirmation dialog follows).
    void requestMeasurementClear(ComparisonSide side);
    /// The confirmation's answer: clears the side's rulers when `confirmed`.
    void answerMeasurementClear(bool confirmed);
    std::int32_t filterMode() const { return m_filterMode; }
    float filterStrength() const { return m_filterStrength; }

    // Side requests.
    void loadSideFromLibrary(const std::string& seriesID, ComparisonSide side);
    void openSideFromDisk(ComparisonSide side);
    void finishOpenFromDisk(ComparisonSide side, const dicom::DicomSeriesPtr& series);
    void retrySideRequest(const ComparisonRetryRequest& request, ComparisonSide side);
    void dismissSideFailure(ComparisonSide side);
    void showLibraryPicker(ComparisonSide side);
    void closeLibraryPicker();

    /// Series ids that left the library leave the sides.
    void pruneMissingSeries();
    /// Exchanges the two studies: a waiting save of the pair is written, the superimposition
    /// is stored for the swapped pair (also a blank one, so an older record of that pair cannot
    /// come back), the sides swap and the new first study becomes the current tab.
    void swapComparisonSides();
    /// Saves the comparison picture (1600 x 1000) through the save panel; a window snapshot
    /// when it cannot be drawn. Nothing unless both sides show their series.
    void exportComparison();
    /// The window/level popover under the toolbar (none while closed).
    QWidget* windowPopover() const { return m_windowPopover; }
    /// The clear-rulers question (none while no clear is pending).
    QWidget* clearDialog() const { return m_clearDialog; }

    /// The superimposed grid (none in the side-by-side layout).
    ComparisonMPRGrid* superimposedGrid() const { return m_superimposed; }
    ComparisonSideColumn* column(ComparisonSide side) const;
    ComparisonToolbar* toolbar() const { return m_toolbar; }
    SuperimpositionPanel* superimpositionPanel() const { return m_panel; }
    /// The notice texts shown at the bottom, top to bottom.
    std::vector<std::string> bottomTexts() const;
    /// The stack of notices, brightness note and superimposition status line at the bottom.
    QWidget* noticesStack() const { return m_notices; }
    /// The toolbar with the 12-point gap above it, in this screen's coordinates.
    const QRectF& toolbarFrame() const { return m_toolbarFrame; }

    /// Runs pending refreshes now (tests, export).
    void refreshNow();

signals:
    void viewStateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void scheduleRefresh();

private:
    void wireReactions();
    void followSelectedSeries();
    void applySuggestedWindow();
    void watchSuggestedWindow();
    void refresh();
    void rebuildBody();
    void rebuildNotices();
    /// The legend of the superimposed studies as the status line shows it (none side by side).
    std::vector<ComparisonLegendItem> shownLegend() const;
    void layoutOverlays();
    void showClearConfirmation();
    void syncWindowPopover();
    void syncSuperimpositionPanel();

    library::LibraryStore& m_store;
    ComparisonWorkspace& m_workspace;
    std::optional<ComparisonSide> m_pickerSide;
    bool m_showWindowControls = false;
    bool m_showSuperimpositionControls = false;
    std::optional<ComparisonSide> m_pendingMeasurementClear;
    std::int32_t m_filterMode = 0;
    float m_filterStrength = 0.5F;

    bool m_refreshPending = false;
    std::optional<std::string> m_lastPairKey;
    std::optional<std::string> m_lastUnavailable;
    std::vector<std::string> m_librarySeriesIDs;
    std::array<ComparisonSideColumn*, 2> m_columns{};
    ComparisonMPRGrid* m_superimposed = nullptr;
    std::string m_superimposedKey;
    QWidget* m_notices = nullptr;
    QVBoxLayout* m_noticeLayout = nullptr;
    std::vector<std::string> m_noticeTexts;
    std::vector<ComparisonLegendItem> m_noticeLegend;
    ComparisonToolbar* m_toolbar = nullptr;
    QWidget* m_toolbarBar = nullptr;
    QRectF m_toolbarFrame;
    SuperimpositionPanel* m_panel = nullptr;
    QWidget* m_panelHost = nullptr;
    QWidget* m_windowPopover = nullptr;
    QPointer<QWidget> m_clearDialog;
};

/// A slider's whole-number value: rounded half away from zero, no grouping.
std::string windowValueText(double value);
/// The popover's header: "W <width> · L <centre>".
std::string windowHeaderText(const volume::SliceRenderer::Window& window);

/// The comparison's pair key text: the first id or "-", "|", the second id or "-".
std::string comparisonPairKey(const std::optional<std::string>& first, const std::optional<std::string>& second);

} // namespace quor::comparisonview
