// SPDX-License-Identifier: LicenseRef-Quor
// The sheet that lists, applies, edits, deletes and creates analysis templates.
#pragma once

#include "cephview/OrtoCephSheet.h"
#include "cephview/OrtoCephTemplateLibrary.h"

#include <QtCore/QPointer>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QStackedLayout;

namespace quor::ui {
class QuorPanelButton;
}

namespace quor::cephview {

class OrtoCephTemplateEditor;

/// Route `create` shows the editor for a new template (saving applies it and closes);
/// route `library` lists the stored templates: "Удалить…" (with a confirmation),
/// "Изменить…" (the editor in place of the list), "Закрыть" (Escape) and "Применить"
/// (Return, while a template other than `current` is selected). The sheet never
/// changes the analysis itself: it hands the template to `onApply` at most once, just
/// before it closes (`onClose`, which the host uses to dismiss it). 540 × 512 with a
/// margin of 20. Main thread.
class OrtoCephTemplatesView : public OrtoCephSheet {
    Q_OBJECT
public:
    using Template = ceph::OrtoCephTemplate;
    enum class Route { create, library };

    OrtoCephTemplatesView(Route route, OrtoCephTemplateLibrary& library, std::optional<Template> current,
                          std::function<void(const Template&)> onApply, std::function<void()> onClose,
                          QWidget* parent = nullptr);

    Route route() const { return m_route; }
    const std::optional<Template>& editing() const { return m_editing; }
    const std::optional<core::Uuid>& selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<core::Uuid> id);
    std::optional<Template> selectedTemplate() const;
    const std::optional<QString>& error() const { return m_error; }
    /// The message line of the list page: the last delete failure, else the store's.
    std::optional<QString> message() const;
    /// The note shown when the image uses a version the store no longer holds.
    std::optional<QString> staleNote() const;
    bool canApply() const;
    /// The text of the second line of a row.
    static QString rowCounts(const Template& templ);
    OrtoCephTemplateEditor* editor() const { return m_editor; }
    bool showsEditor() const { return m_editor != nullptr; }

    void apply();
    void edit();
    /// Asks for the confirmation, then deletes (tests call `confirmRemoval` directly).
    void askRemoval();
    void confirmRemoval(const Template& templ);
    void close();

private:
    void showList();
    void showEditor(std::optional<Template> original);
    void refreshList();

    Route m_route;
    OrtoCephTemplateLibrary& m_library;
    std::optional<Template> m_current;
    std::function<void(const Template&)> m_onApply;
    std::function<void()> m_onClose;
    std::optional<Template> m_editing;
    std::optional<core::Uuid> m_selectedID;
    std::optional<QString> m_error;
    bool m_applied = false;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    QPointer<OrtoCephTemplateEditor> m_editor;
    QLabel* m_note = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_message = nullptr;
    ui::QuorPanelButton* m_remove = nullptr;
    ui::QuorPanelButton* m_edit = nullptr;
    ui::QuorPanelButton* m_apply = nullptr;
    bool m_filling = false;
};

} // namespace quor::cephview
