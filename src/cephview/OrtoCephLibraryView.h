// SPDX-License-Identifier: LicenseRef-Quor
// The browser of the ceph image library: search, open, add, rename and delete.
#pragma once

#include "cephview/OrtoCephLibrary.h"
#include "cephview/OrtoCephSheet.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtGui/QImage>

#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QStackedLayout;

namespace quor::ui {
class QuorPanelButton;
class QuorSearchField;
class QuorTextField;
} // namespace quor::ui

namespace quor::cephview {

/// The small picture of a library entry: its stored PNG read (never the full picture
/// kept) and shrunk to 240 pixels on the longer side with the file's orientation
/// applied, as PNG bytes. Nothing for an id that is no library id, a missing or
/// unreadable record, a record that is not an imported picture, or a missing PNG.
/// Touches only files: safe off the main thread.
struct OrtoCephLibraryThumbnail {
    static constexpr int maxPixelSize = 240;
    static std::optional<QByteArray> thumbnailPNGData(const std::filesystem::path& sourcesFolder, const std::string& id);
};

/// The rename sheet: "Название ТРГ", the title field, "Отмена" (Escape) and "Сохранить"
/// (Return, off while the trimmed title is empty), which hands the trimmed title on.
class OrtoCephLibraryRenameView : public OrtoCephSheet {
    Q_OBJECT
public:
    OrtoCephLibraryRenameView(const QString& title, std::function<void(const QString&)> onSave,
                              std::function<void()> onCancel, QWidget* parent = nullptr);
    QString title() const;
    void setTitle(const QString& title);
    bool canSave() const;
    void saveTitle();

private:
    std::function<void(const QString&)> m_onSave;
    ui::QuorTextField* m_field = nullptr;
    ui::QuorPanelButton* m_save = nullptr;
};

/// "Библиотека ТРГ", 760 × 590. Lists `library.entries` (its order, filtered by the
/// search over title and original file name), selects the entry open in the calling
/// screen (`currentID`, marked "Открыт") or the first one, keeps the selection on a
/// visible row, and asks the caller to open (double click, context menu, Return),
/// import or close (Escape). Renames and deletions go to the library; their failures
/// show in red under the search field. Thumbnails are made in the background, and a
/// late one for a view that reloaded or went away is dropped. Main thread.
class OrtoCephLibraryView : public OrtoCephSheet {
    Q_OBJECT
public:
    using Entry = ceph::OrtoCephLibraryEntry;
    struct Actions {
        std::function<void(const Entry&)> onOpen;
        std::function<void()> onImport;
        std::function<void()> onClose;
    };

    OrtoCephLibraryView(OrtoCephLibrary& library, std::optional<std::string> currentID, Actions actions,
                        std::filesystem::path sourcesFolder, QWidget* parent = nullptr);
    ~OrtoCephLibraryView() override;

    QString searchText() const { return m_search; }
    void setSearchText(const QString& text);
    std::vector<Entry> filteredEntries() const;
    std::optional<Entry> selectedEntry() const;
    const std::optional<std::string>& selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<std::string> id);
    const std::optional<QString>& errorMessage() const { return m_error; }
    /// The empty state on show: none while the list shows entries.
    std::optional<QString> emptyTitle() const;
    QString countText() const;
    bool hasThumbnail(const std::string& id) const { return m_thumbnails.contains(QString::fromStdString(id)); }

    void reloadAndSelect();
    void keepSelectionVisible();
    void open(const Entry& entry);
    void openSelected();
    void applyRename(const Entry& entry, const QString& title);
    void confirmDelete(const Entry& entry);
    void askRename(const Entry& entry);
    void askDelete(const Entry& entry);

signals:
    /// A thumbnail arrived (for tests and the list's repaint).
    void thumbnailReady(const QString& id);

private:
    void refresh();
    void loadThumbnails();

    OrtoCephLibrary& m_library;
    std::optional<std::string> m_currentID;
    Actions m_actions;
    std::filesystem::path m_sourcesFolder;
    QString m_search;
    std::optional<std::string> m_selectedID;
    std::optional<QString> m_error;
    QHash<QString, QImage> m_thumbnails;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);

    ui::QuorSearchField* m_searchField = nullptr;
    QLabel* m_errorLabel = nullptr;
    QStackedLayout* m_area = nullptr;
    QWidget* m_emptyLibrary = nullptr;
    QWidget* m_noMatch = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    ui::QuorPanelButton* m_add = nullptr;
    ui::QuorPanelButton* m_rename = nullptr;
    ui::QuorPanelButton* m_delete = nullptr;
    ui::QuorPanelButton* m_open = nullptr;
    bool m_filling = false;
};

} // namespace quor::cephview
