// SPDX-License-Identifier: LicenseRef-Quor
// The modal sheet in which the user prepares a report on one tooth and browses its slices.
#pragma once

#include "report/ToothReportBuilder.h"
#include "report/ToothReportData.h"
#include "teeth/ReportTeeth.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QLabel;

namespace quor::desktop {
class UserDefaults;
}
namespace quor::ui {
class QuorButton;
class QuorMenuButton;
class QuorSectionLabel;
class QuorSlider;
} // namespace quor::ui

namespace quor::report {

class ToothReportBrowser;
class ToothReportPDFSheet;

/// The tooth report sheet (1000 x 760, dark). On coming on screen it asks for the teeth
/// of the series, picks the tooth under the crosshair (or stays with the crosshair) and
/// builds the first report; every pick, "Перекрестие" and released range slider cancels
/// the running build and starts another while the previous report stays browsable. A
/// build's result is applied only when it was not cancelled, and closing cancels the
/// running build. "Экспорт в PDF…" opens the export sheet over it.
class ToothReportSheet : public QDialog {
    Q_OBJECT
public:
    /// Delivers the study's teeth (asynchronously, on the main thread).
    using TeethLoader = std::function<void(std::function<void(teeth::ReportTeeth)> done)>;
    /// Builds a report for a request (asynchronously, on the main thread); stops
    /// without calling `done` once the token is cancelled.
    using BuildService = std::function<void(const ToothReportRequest& request,
                                            std::shared_ptr<const ToothReportCancel> cancel,
                                            std::function<void(ToothReportData)> done)>;
    /// Makes the tooth grid of the menu: the numbers found, the selected one, the pick
    /// and the menu's dismiss action.
    using ToothGrid = std::function<QWidget*(std::set<int> found, int selected, std::function<void(int)> onPick,
                                             std::function<void()> dismissMenu)>;

    ToothReportSheet(core::Vec3 center, TeethLoader loadTeeth, BuildService build, ToothGrid toothGrid,
                     desktop::UserDefaults& defaults, QWidget* parent = nullptr);
    ~ToothReportSheet() override;

    // State (read by the browser and by tests).
    double spanMM() const { return m_spanMM; }
    double fovMM() const { return m_fovMM; }
    const std::optional<ToothReportData>& data() const { return m_data; }
    bool building() const { return m_building; }
    const std::optional<teeth::ReportTeeth>& teeth() const { return m_teeth; }
    int selectedFDI() const { return m_selectedFDI; }
    int seriesIndex() const { return m_seriesIndex; }
    int sliceIndex() const { return m_sliceIndex; }
    bool showsPDF() const { return m_pdfSheet != nullptr; }
    /// Counts the reports applied, so views know when to rebuild.
    int dataGeneration() const { return m_dataGeneration; }

    /// The frame of the selected number; none in crosshair mode.
    std::optional<teeth::ToothFrame> selectedFrame() const;
    /// "Текущая точка (перекрестие)" or "Зуб 36".
    QString reportLabel() const;
    const ToothReportData::PlaneSeries* currentSeries() const;
    const ToothReportData::Thumb* currentThumb() const;
    ToothReportRequest request() const;

    /// Picks a tooth (0: the crosshair); a tooth sets the span from its width and the
    /// window from its length; then rebuilds.
    void selectTooth(int fdi);
    /// Cancels the running build and starts one for the current request.
    void rebuild();
    /// The slice through the centre of series `s` (|offset| < 0.5), else the middle one.
    int defaultSliceIndex(int s) const;
    /// One slice back or forward within the current series.
    void stepSlice(int step);
    /// The series picker: the series and its default slice.
    void chooseSeries(int index);
    /// The slider, a thumbnail: an index clamped into the current series.
    void setSliceIndex(double value);
    /// A range slider delivering a value (snapped to even millimetres); `released`
    /// ends the drag and rebuilds.
    void setSpanFromSlider(double value, bool released);
    void setFovFromSlider(double value, bool released);
    /// Opens the export sheet (when there is a report and no build runs).
    void openExport();

    /// min(max(n - 1, 0), max(round(v), 0)), halves away from zero.
    static int clampSliceIndex(double value, int count);
    /// min(hi, max(lo, 2 x round(v / 2))), halves away from zero.
    static double snapEvenMM(double value, double lower, double upper);
    /// "Диапазон · 11 срезов" through the crosshair, "Корональные и сагиттальные" along a tooth.
    QString rangeCaption() const;

    ToothReportBrowser& browser() const { return *m_browser; }
    ui::QuorButton& exportButton() const { return *m_export; }
    ToothReportPDFSheet* pdfSheet() const { return m_pdfSheet; }

signals:
    /// The report, the teeth, the building flag or an index changed.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QWidget* makeHeader();
    QWidget* makeSettings();
    void loadTeeth();
    void apply(ToothReportData result);
    void cancelBuild();
    void refresh();


    core::Vec3 m_center;
    TeethLoader m_loadTeeth;
    BuildService m_build;
    ToothGrid m_toothGrid;
    desktop::UserDefaults& m_defaults;
    double m_spanMM = 10;
    double m_fovMM = 36;
    std::optional<ToothReportData> m_data;
    bool m_building = false;
    std::shared_ptr<ToothReportCancel> m_cancel;
    std::optional<teeth::ReportTeeth> m_teeth;
    int m_selectedFDI = 0;
    int m_seriesIndex = 0;
    int m_sliceIndex = 0;
    bool m_teethRequested = false;
    int m_dataGeneration = 0;

    QLabel* m_label = nullptr;
    QWidget* m_headerSpinner = nullptr;
    ui::QuorButton* m_export = nullptr;
    QWidget* m_aiBadge = nullptr;
    QWidget* m_loadingRow = nullptr;
    ui::QuorMenuButton* m_toothMenu = nullptr;
    QLabel* m_pickerNote = nullptr;
    QWidget* m_locator = nullptr;
    ui::QuorSectionLabel* m_rangeCaption = nullptr;
    ui::QuorSlider* m_spanSlider = nullptr;
    QLabel* m_spanReadout = nullptr;
    ui::QuorSlider* m_fovSlider = nullptr;
    QLabel* m_fovReadout = nullptr;
    QLabel* m_methodNote = nullptr;
    ToothReportBrowser* m_browser = nullptr;
    ToothReportPDFSheet* m_pdfSheet = nullptr;
};

} // namespace quor::report
