// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray mode's patient list, patient card editor and image notes editor.
#pragma once

#include "xray/XRayRecords.h"
#include "xraymode/XRayWorkspace.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QDateEdit;

namespace quor::ui {
class QuorButton;
class QuorCheckbox;
class QuorStatusNote;
class QuorTextField;
}

namespace quor::xraymode {

/// The cards the patient list shows for `query` in the current or the archive view,
/// sorted by name as a file browser orders them (stable).
std::vector<xray::XRayPatient> filteredPatients(const std::vector<xray::XRayPatient>& patients, const QString& query,
                                                bool showArchive);

/// Names in file-browser order: case-insensitive, runs of digits by their value.
int compareNames(const QString& a, const QString& b);

/// The patients popover's panel: search, archive switch, attach choice, the no-patient
/// row, the cards, and the library's backup and restore.
class XRayPatientLibraryView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onCreate;
        std::function<void(const xray::XRayPatient&)> onEdit;
        std::function<void(std::optional<xray::XRayPatient>, bool attach)> onSelect;
        std::function<void()> onBackup;
        std::function<void()> onRestore;
    };
    XRayPatientLibraryView(std::vector<xray::XRayPatient> patients, std::optional<xray::XRayPatient> activePatient,
                           bool canAttach, Callbacks callbacks, QWidget* parent = nullptr);
    void setQuery(const QString& query);
    /// The names of the rows shown (for tests).
    QStringList shownNames() const;

private:
    void rebuild();

    std::vector<xray::XRayPatient> m_patients;
    std::optional<xray::XRayPatient> m_active;
    bool m_canAttach;
    Callbacks m_callbacks;
    QString m_query;
    bool m_attach = false;
    bool m_showArchive = false;
    QWidget* m_attachBox = nullptr;
    QWidget* m_list = nullptr;
    QStringList m_shown;
};

/// The card sheet: name, chart number, birth date, archive, attach; saving waits for
/// the caller and keeps the sheet open with the failure when it fails.
class XRayPatientEditor : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<void(const xray::XRayPatient&, bool attach, XRayWorkspace::Done done)>;
    XRayPatientEditor(xray::XRayPatient patient, bool isNew, bool canAttach, Save onSave, QWidget* parent = nullptr);
    ui::QuorTextField* nameField() const { return m_name; }
    ui::QuorTextField* chartField() const { return m_chart; }
    /// "Сохранить" (also for tests).
    void save();
    bool saving() const { return m_saving; }
    std::optional<QString> failure() const { return m_failure; }

protected:
    void reject() override;

private:
    void refresh();

    xray::XRayPatient m_patient;
    bool m_isNew;
    bool m_canAttach;
    Save m_onSave;
    bool m_saving = false;
    std::optional<QString> m_failure;
    ui::QuorTextField* m_name = nullptr;
    ui::QuorTextField* m_chart = nullptr;
    ui::QuorCheckbox* m_includeBirthDate = nullptr;
    QDateEdit* m_birthDate = nullptr;
    ui::QuorCheckbox* m_attach = nullptr;
    ui::QuorCheckbox* m_archive = nullptr;
    ui::QuorStatusNote* m_failureNote = nullptr;
    ui::QuorButton* m_cancel = nullptr;
    ui::QuorButton* m_saveButton = nullptr;
};

/// Teeth in FDI numbers (typed or picked on the jaw chart) and a comment.
class XRayImageNotesEditor : public QDialog {
    Q_OBJECT
public:
    XRayImageNotesEditor(const xray::XRayImageNotes& notes, std::function<void(xray::XRayImageNotes)> save,
                         QWidget* parent = nullptr);
    ui::QuorTextField* teethField() const { return m_teeth; }
    ui::QuorTextField* commentField() const { return m_comment; }
    /// The chart's click on tooth `number`.
    void toggleTooth(int number);
    void save();

private:
    void refresh();
    void buildChart(QWidget* chart);

    std::function<void(xray::XRayImageNotes)> m_save;
    ui::QuorTextField* m_teeth = nullptr;
    ui::QuorTextField* m_comment = nullptr;
    ui::QuorStatusNote* m_hint = nullptr;
    ui::QuorButton* m_saveButton = nullptr;
    QWidget* m_permanent = nullptr;
    QWidget* m_temporary = nullptr;
    std::vector<std::pair<int, QWidget*>> m_toothButtons;
};

/// "16, 17": the numbers in decimal joined by ", ".
QString teethText(const std::vector<int>& teeth);

} // namespace quor::xraymode
