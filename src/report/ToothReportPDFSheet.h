// SPDX-License-Identifier: LicenseRef-Quor
// The tooth report's export sheet: which series go in, the header details, the pages, save and print.
#pragma once

#include "report/ToothReportData.h"

#include <QtWidgets/QDialog>

#include <set>

namespace quor::desktop {
class UserDefaults;
}
namespace quor::ui {
class QuorButton;
class QuorStatusNote;
} // namespace quor::ui

namespace quor::report {

class ReportPagesPreview;

/// The export sheet (960 x 740, dark) over the tooth report sheet: a tick per series
/// (all ticked on opening), the organisation and author shared with the study report
/// ("reportClinic", "reportDoctor", stored at each keystroke), and every page of the
/// export as a live preview. "Печать" and "Сохранить PDF…" (Ctrl+S) work on the
/// series ticked at that moment and are off while none is; "Назад к срезам" (Escape)
/// closes it. The report itself is never changed.
class ToothReportPDFSheet : public QDialog {
    Q_OBJECT
public:
    ToothReportPDFSheet(ToothReportData report, desktop::UserDefaults& defaults, QWidget* parent = nullptr);

    /// The report with the organisation and author as typed and only the ticked series.
    ToothReportData exportData() const;
    const std::set<std::size_t>& included() const { return m_included; }
    /// Ticks or unticks series `index`; the preview and the buttons follow at once.
    void setIncluded(std::size_t index, bool on);

    /// "Отчёт_зуб_<label, blanks as _>_<UTC date yyyy-MM-dd>" (the extension is added on save).
    static QString suggestedFileName(const QString& toothLabel, const QDateTime& now);

    void printReport();
    void saveReport();

    ReportPagesPreview& preview() const { return *m_preview; }
    ui::QuorButton& printButton() const { return *m_print; }
    ui::QuorButton& saveButton() const { return *m_save; }
    /// Shown while no series is ticked.
    ui::QuorStatusNote& emptyNote() const { return *m_emptyNote; }

private:
    QWidget* makeTopBar();
    QWidget* makeSettings();
    void refresh();

    ToothReportData m_data;
    desktop::UserDefaults& m_defaults;
    QString m_clinic;
    QString m_doctor;
    std::set<std::size_t> m_included;
    ReportPagesPreview* m_preview = nullptr;
    ui::QuorButton* m_print = nullptr;
    ui::QuorButton* m_save = nullptr;
    ui::QuorStatusNote* m_emptyNote = nullptr;
};

} // namespace quor::report
