// SPDX-License-Identifier: LicenseRef-Quor
// The form in which the user composes a custom analysis template.
#pragma once

#include "ceph/OrtoCephAnalysis.h"
#include "cephview/OrtoCephTemplateLibrary.h"

#include <QtWidgets/QWidget>

#include <expected>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace quor::ui {
class QuorCheckbox;
class QuorPanelButton;
class QuorSearchField;
class QuorSegmented;
class QuorTextField;
} // namespace quor::ui

namespace quor::cephview {

/// Title, points and metric rows of a template, on a working copy. Rows are always
/// ones a built-in analysis offers (`methodTemplateRows`), stored as offered, at most
/// one per metric (another author's variant replaces it in place). Landmarks that a
/// chosen metric needs show as chosen and locked, and are never written into the
/// hand-picked points. Saving trims the title and hands the template to `onSave`,
/// whose failure shows under the list; the editor checks nothing itself. Return saves,
/// Escape cancels (the sheet routes both keys here). Main thread.
class OrtoCephTemplateEditor : public QWidget {
    Q_OBJECT
public:
    using Template = ceph::OrtoCephTemplate;
    using Row = ceph::OrtoCephTemplate::Row;
    using OnSave = std::function<std::expected<void, OrtoCephTemplateFailure>(const Template&)>;
    enum class Section { points, metrics };

    struct PointItem {
        ceph::CephLandmark landmark;
        QString label; ///< "Pog' · Pogonion кожный"
        bool on = false;
        bool needed = false; ///< locked on: a chosen metric needs it
    };
    struct PointSection {
        QString header;
        std::vector<PointItem> items;
    };
    struct MetricItem {
        Row row;
        QString title;
        std::optional<QString> secondLine;
        bool on = false;
    };

    OrtoCephTemplateEditor(std::optional<Template> original, OnSave onSave, std::function<void()> onCancel,
                           QWidget* parent = nullptr);

    const std::optional<Template>& original() const { return m_original; }
    QString heading() const;
    QString saveTitle() const;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    const std::set<std::string>& pointIDs() const { return m_pointIDs; }
    const std::vector<Row>& rows() const { return m_rows; }
    Section section() const { return m_section; }
    void setSection(Section section);
    ceph::OrtoCephMethod author() const { return m_author; }
    void setAuthor(ceph::OrtoCephMethod author);
    bool selectedMetricsOnly() const { return m_selectedOnly; }
    void setSelectedMetricsOnly(bool on);
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    const std::optional<QString>& error() const { return m_error; }

    ceph::CephLandmarkSet neededLandmarks() const;
    std::size_t pointCount() const;
    QString countsText() const;
    std::vector<PointSection> pointSections() const;
    std::vector<MetricItem> metricItems() const;
    static QString metricTitle(const std::string& metricID);

    void setPointOn(ceph::CephLandmark landmark, bool on);
    void setMetricOn(const Row& row, bool on);
    /// Trims the title and calls `onSave`; a failure becomes `error`.
    void save();
    void cancel();

private:
    void buildForm();
    void refresh();
    void fillList();

    std::optional<Template> m_original;
    OnSave m_onSave;
    std::function<void()> m_onCancel;
    QString m_title;
    std::set<std::string> m_pointIDs;
    std::vector<Row> m_rows;
    Section m_section = Section::points;
    ceph::OrtoCephMethod m_author = ceph::OrtoCephMethod::base;
    bool m_selectedOnly = false;
    QString m_query;
    std::optional<QString> m_error;

    ui::QuorTextField* m_titleField = nullptr;
    ui::QuorSegmented* m_sections = nullptr;
    QWidget* m_filterBar = nullptr;
    QComboBox* m_authorPicker = nullptr;
    QLabel* m_authorCaption = nullptr;
    ui::QuorCheckbox* m_selectedOnlyBox = nullptr;
    ui::QuorSearchField* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_counts = nullptr;
    bool m_filling = false;
};

} // namespace quor::cephview
