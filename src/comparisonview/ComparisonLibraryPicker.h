// SPDX-License-Identifier: LicenseRef-Quor
// The library picker of one comparison side: the library as rows, the other patient first.
#pragma once

#include "comparisonview/ComparisonTypes.h"
#include "dicom/DicomPatient.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quor::library {
class LibraryStore;
}

namespace quor::comparisonview {

class PickerList;

/// One row of the picker's list. `id` is the hover identity: a kind prefix ("s-" single
/// series, "p-" patient header, "t-" study header, "d-" single-series study, "r-" series of an
/// open study) and the patient, study or series id. Section rows carry only their title.
struct PickerRow {
    enum class Kind { section, single, patient, studyHeader, study, series };
    Kind kind = Kind::single;
    std::string id;
    std::string seriesID;  ///< what a selectable row chooses
    std::string patientID; ///< a patient header's patient
    std::string studyID;   ///< a study header's study
    std::string name;      ///< the raw DICOM name of "s-" and "p-" rows
    std::string title;     ///< section title; "d-" date; "r-" description
    std::string caption;   ///< "s-" caption; "p-" count; "t-" line; "d-" series line; "r-" slice count
    std::string number;    ///< "r-" series number, "%03lld"
    std::string modality;  ///< the thumbnail's text of "s-" and "d-" rows
    bool open = false;     ///< headers: the entry or study shows its rows
    bool openElsewhere = false;
    bool operator==(const PickerRow&) const = default;
};

/// What the rows are made from: the library, the search, the open entries and the other side.
struct PickerRowInput {
    std::vector<dicom::DicomPatientPtr> patients;
    std::string search;
    std::set<std::string> expandedPatientIDs;
    std::set<std::string> expandedStudyIDs;
    std::optional<std::string> otherSeriesID;
    ComparisonSide side = ComparisonSide::secondary;
};

/// The ordered entries: the library filtered by the search, the other side's patient first.
/// `thisPatientCount` gets how many leading entries belong to it.
std::vector<std::pair<dicom::DicomPatientPtr, std::vector<dicom::DicomStudyPtr>>>
pickerOrderedEntries(const PickerRowInput& input, std::size_t* thisPatientCount);
/// The rows shown, in order, with the section headers.
std::vector<PickerRow> pickerRows(const PickerRowInput& input);
/// "Открыто справа" in a picker of the primary side, "Открыто слева" of the secondary side.
std::string openElsewhereMark(ComparisonSide side);

/// The picker panel over a side (backdrop, header with the library's patient count, search,
/// rows). It calls `onSelect` for a click on an enabled selectable row and `onClose` for the
/// close button or a click on the backdrop; neither while loading. Main thread only.
class ComparisonLibraryPicker : public QWidget {
    Q_OBJECT
public:
    ComparisonLibraryPicker(library::LibraryStore& store, ComparisonSide side, bool isLoading,
                            std::optional<std::string> otherSeriesID, QWidget* parent = nullptr);

    void setLoading(bool loading);
    void setOtherSeriesID(std::optional<std::string> id);
    void setSearch(const std::string& text);
    const std::vector<PickerRow>& rows() const { return m_rows; }
    ComparisonSide side() const { return m_side; }
    /// Acts as a click on the row (tests and keyboard).
    void activateRow(std::size_t index);

    std::function<void(const std::string& seriesID, ComparisonSide side)> onSelect;
    std::function<void()> onClose;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void layoutPanel();
    void expandThisPatient();

    library::LibraryStore& m_store;
    ComparisonSide m_side;
    bool m_isLoading;
    std::optional<std::string> m_otherSeriesID;
    std::set<std::string> m_expandedPatientIDs;
    std::set<std::string> m_expandedStudyIDs;
    std::string m_search;
    std::vector<PickerRow> m_rows;
    bool m_listShown = false;
    QWidget* m_panel = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_close = nullptr;
    QWidget* m_searchField = nullptr;
    QScrollArea* m_scroll = nullptr;
    PickerList* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

} // namespace quor::comparisonview
