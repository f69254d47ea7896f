// SPDX-License-Identifier: LicenseRef-Quor
// The sheet in which the user finishes, previews, saves and prints a study report.
#pragma once

#include "report/ReportData.h"
#include "report/ReportPageView.h"

#include <QtWidgets/QDialog>

class QPlainTextEdit;
class QTimer;

namespace quor::desktop {
class UserDefaults;
}
namespace quor::ui {
class QuorButton;
class QuorTextField;
} // namespace quor::ui

namespace quor::report {

class ReportPagesPreview;

/// The study report's modal sheet (940 x 720, dark): a toolbar with "Печать",
/// "Сохранить PDF…" (Ctrl+S) and "Закрыть" (Escape); the organisation and author
/// (remembered under "reportClinic" and "reportDoctor", shared with the tooth report)
/// and the notes of this report only; and every page as a live preview. The data
/// the workspace built is never changed: each preview, save and print works on a
/// copy with the three fields filled in. Print and save leave the sheet open.
class ReportSheet : public QDialog {
    Q_OBJECT
public:
    ReportSheet(ReportData content, desktop::UserDefaults& defaults, QWidget* parent = nullptr);

    /// The data with the organisation, author and notes as typed now.
    ReportData effectiveData() const;
    QString clinic() const { return m_clinic; }
    QString doctor() const { return m_doctor; }
    QString notes() const { return m_notes; }
    ReportPagesPreview& preview() const { return *m_preview; }

    /// "Отчёт_<short series id>_<UTC date yyyy-MM-dd>" (the extension is added on save).
    static QString suggestedFileName(const QString& seriesShortID, const QDateTime& now);

    void printReport();
    void saveReport();

    static constexpr const char* kClinicKey = "reportClinic";
    static constexpr const char* kDoctorKey = "reportDoctor";

private:
    QWidget* makeToolbar();
    QWidget* makeForm();
    void schedulePreview();
    void refreshPreview();

    ReportData m_data;
    desktop::UserDefaults& m_defaults;
    QString m_clinic;
    QString m_doctor;
    QString m_notes;
    ReportPagesPreview* m_preview = nullptr;
    QTimer* m_previewTimer = nullptr;
};

} // namespace quor::report
