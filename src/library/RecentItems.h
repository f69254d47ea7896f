// SPDX-License-Identifier: LicenseRef-Quor
// The app-wide list of recently opened items, kept in the user defaults.
#pragma once

#include "library/RecentItem.h"

#include <QtCore/QObject>

#include <filesystem>
#include <string>
#include <vector>

namespace quor::desktop {
class UserDefaults;
}

namespace quor::library {

/// Up to `maxCount` recently opened folders, files and archives, most recent
/// first, stored as JSON under the user-defaults key "recentDicomItems".
///
/// Each item keeps the absolute path it was opened by and a bookmark: the file's
/// real path with its device and inode. `resolveURL` checks the bookmark before a
/// reopen, so a reopen goes to the very file that was recorded, also after it was
/// renamed within its folder; when the bookmark no longer finds it, the stored
/// path is used as it is.
///
/// Every change is saved at once, its file written on the settings' writer thread: an
/// open records its item while its volume is built, and the window's thread must not
/// wait for the disk then. Main thread only; `itemsChanged` is emitted
/// only when the list really changed.
class RecentItems : public QObject {
    Q_OBJECT
public:
    static constexpr const char* key = "recentDicomItems";
    static constexpr std::size_t maxCount = 10;

    /// The one instance over the standard user defaults, made and loaded on first use.
    static RecentItems& shared();

    /// A list over the given store, loaded at once; for tests and the shared instance.
    explicit RecentItems(desktop::UserDefaults& defaults, QObject* parent = nullptr);
    /// Waits until the list is in the settings file.
    ~RecentItems() override;

    const std::vector<RecentItem>& items() const { return m_items; }

    /// Records that `url` was opened: drops items with the same path string,
    /// puts a new item first and keeps the first `maxCount`. Never fails.
    void add(const std::filesystem::path& url, const std::string& title);
    /// Drops every item at `url` or below it (both sides normalised).
    void remove(const std::filesystem::path& url);
    void clear();

    /// The path under which the item's file can be opened now: the bookmark's
    /// path when it still names the recorded file, the file's new name when it
    /// was renamed within its folder (the stored bookmark is then renewed), else
    /// the item's `url`.
    std::filesystem::path resolveURL(const RecentItem& item);

    /// Reads the stored list; a value that does not decode gives an empty list
    /// and stays stored until the next save.
    void load();
    void save();

    /// The stored form: a compact JSON array of the items.
    static std::string encode(const std::vector<RecentItem>& items);
    /// Nothing when the text is not a JSON array of valid items.
    static std::optional<std::vector<RecentItem>> decode(std::string_view json);

signals:
    void itemsChanged();

private:
    void setItems(std::vector<RecentItem> items);

    desktop::UserDefaults& m_defaults;
    std::vector<RecentItem> m_items;
};

} // namespace quor::library
