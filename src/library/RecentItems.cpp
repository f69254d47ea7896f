// SPDX-License-Identifier: LicenseRef-Quor
#include "library/RecentItems.h"

#include "desktop/UserDefaults.h"
#include "library/FileUrl.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quor::library {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// openedAt is stored as seconds since 2001-01-01 00:00:00 UTC.
constexpr double referenceDateUnixSeconds = 978307200.0;

// A renamed file is looked for among this many entries of its old folder at most,
// so a huge folder cannot stall the menu.
constexpr std::size_t maxSiblingsSearched = 100000;

// Relies on system_clock counting from the Unix epoch: Unix second 978307260 gives 60, and times
// before 2001 come out negative.
double secondsSinceReference(core::SystemTime time)
{
    const std::chrono::duration<double> sinceEpoch = time.time_since_epoch();
    return sinceEpoch.count() - referenceDateUnixSeconds;
}

// The inverse of secondsSinceReference. The cast cuts off what is finer than a clock tick, and a
// double cannot hold every tick, so a time may come back slightly different; the comparison in
// setItems would then see a changed item.
core::SystemTime timeFromReference(double seconds)
{
    const std::chrono::duration<double> sinceEpoch(seconds + referenceDateUnixSeconds);
    return core::SystemTime(std::chrono::duration_cast<core::SystemTime::duration>(sinceEpoch));
}

// Normalised for the prefix comparison of `remove`: absolute, "." and ".."
// resolved lexically, no trailing separator.
std::string standardisedPath(const fs::path& path)
{
    std::error_code ec;
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
    std::string text = absolute.lexically_normal().native();
    // lexically_normal keeps a trailing separator, so "/data/ct/" would not equal "/data/ct"
    // without this. The size test leaves the root "/" whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Compares device and inode, not names, and looks only at the direct entries of the old parent
// folder. A file moved elsewhere, an unreadable folder or the search limit being reached all end
// in nothing found.
std::optional<fs::path> findRenamed(const FileBookmark& bookmark)
{
    std::error_code ec;
    fs::directory_iterator it(bookmark.path.parent_path(), ec);
    std::size_t seen = 0;
    for (; !ec && it != fs::directory_iterator() && seen < maxSiblingsSearched; it.increment(ec), ++seen) {
        if (FileIdentity::of(it->path()) == bookmark.identity)
            return it->path();
    }
    return std::nullopt;
}

json bookmarkToJson(const FileBookmark& bookmark)
{
    return json{{"path", fileUrlFromPath(bookmark.path)},
                {"device", bookmark.identity.device},
                {"inode", bookmark.identity.inode}};
}

std::optional<FileBookmark> bookmarkFromJson(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto path = value.find("path");
    const auto device = value.find("device");
    const auto inode = value.find("inode");
    // Device and inode must be unsigned integers; a negative or fractional number makes the
    // bookmark invalid instead of being converted to some other file's identity.
    if (path == value.end() || device == value.end() || inode == value.end() || !path->is_string() ||
        !device->is_number_unsigned() || !inode->is_number_unsigned())
        return std::nullopt;
    auto location = pathFromFileUrl(path->get<std::string>());
    if (!location)
        return std::nullopt;
    return FileBookmark{*location, FileIdentity{device->get<std::uint64_t>(), inode->get<std::uint64_t>()}};
}

// Types are checked before any get<>, which would throw on a mismatch. Unknown extra members are
// ignored.
std::optional<RecentItem> itemFromJson(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = value.find("id");
    const auto url = value.find("url");
    const auto title = value.find("title");
    const auto openedAt = value.find("openedAt");
    if (id == value.end() || url == value.end() || title == value.end() || openedAt == value.end())
        return std::nullopt;
    if (!id->is_string() || !url->is_string() || !title->is_string() || !openedAt->is_number())
        return std::nullopt;
    RecentItem item;
    const auto uuid = core::Uuid::parse(id->get<std::string>());
    const auto path = pathFromFileUrl(url->get<std::string>());
    const double seconds = openedAt->get<double>();
    if (!uuid || !path || !std::isfinite(seconds) || std::abs(seconds) > 1e12)
        return std::nullopt;
    item.id = *uuid;
    item.url = *path;
    item.title = title->get<std::string>();
    item.openedAt = timeFromReference(seconds);
    // A missing bookmark is allowed, since add records items whose file could not be examined. One
    // that is present but malformed rejects the item, and through decode the whole list.
    if (const auto bookmark = value.find("bookmark"); bookmark != value.end()) {
        item.bookmark = bookmarkFromJson(*bookmark);
        if (!item.bookmark)
            return std::nullopt;
    }
    return item;
}

} // namespace

RecentItems& RecentItems::shared()
{
    // Allocated once and never deleted, so references to it stay valid while other static objects
    // are destroyed.
    static RecentItems* instance = new RecentItems(desktop::UserDefaults::standard());
    return *instance;
}

RecentItems::RecentItems(desktop::UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    load();
}

RecentItems::~RecentItems()
{
    m_defaults.waitForBackgroundWrites();
}

void RecentItems::add(const fs::path& url, const std::string& title)
{
    std::error_code ec;
    const fs::path absolute = url.is_absolute() ? url : fs::absolute(url, ec);
    // Changes are made on a copy, because setItems compares the new list with m_items to decide
    // whether to emit.
    std::vector<RecentItem> items = m_items;
    // Compares the path text exactly: "/a/b" and "/a/./b" stay two items, unlike in remove, which
    // normalises both.
    std::erase_if(items, [&](const RecentItem& item) { return item.url.native() == absolute.native(); });
    RecentItem item;
    item.id = core::Uuid::random();
    item.url = absolute;
    item.title = title;
    item.openedAt = std::chrono::system_clock::now();
    // May be empty; the item is recorded regardless, and resolveURL then returns its plain path.
    item.bookmark = FileBookmark::make(absolute);
    items.insert(items.begin(), std::move(item));
    if (items.size() > maxCount)
        items.resize(maxCount);
    setItems(std::move(items));
    save();
}

void RecentItems::remove(const fs::path& url)
{
    const std::string root = standardisedPath(url);
    std::vector<RecentItem> items = m_items;
    std::erase_if(items, [&](const RecentItem& item) {
        const std::string path = standardisedPath(item.url);
        // The character after the prefix must be a separator: for root "/data/ct", "/data/ct/1" is
        // dropped but "/data/ct2" stays. The root "/" is a special case because its separator is
        // already part of the prefix.
        return path == root || (path.size() > root.size() && path.starts_with(root) &&
                                (root == "/" || path[root.size()] == '/'));
    });
    setItems(std::move(items));
    save();
}

void RecentItems::clear()
{
    setItems({});
    save();
}

fs::path RecentItems::resolveURL(const RecentItem& item)
{
    if (!item.bookmark)
        return item.url;
    const FileBookmark& bookmark = *item.bookmark;
    // Tested before the folder search, so an unmoved file costs one lookup. A different file that
    // has taken over the old name fails this test, even though the path exists.
    if (FileIdentity::of(bookmark.path) == bookmark.identity)
        return bookmark.path;
    const auto renamed = findRenamed(bookmark);
    if (!renamed)
        return item.url;
    // The bookmark is stale: renew it in place, keeping the item's path, title,
    // time and place in the list.
    auto items = m_items;
    // Looked up by id because `item` may be a caller's copy whose entry has since been dropped;
    // the new path is still returned, but nothing is saved.
    const auto stored = std::ranges::find(items, item.id, &RecentItem::id);
    if (stored != items.end()) {
        if (auto fresh = FileBookmark::make(*renamed)) {
            stored->bookmark = std::move(fresh);
            setItems(std::move(items));
            save();
        }
    }
    // `item` and `bookmark` are not read after setItems: if the caller passed an element of
    // items(), that call has replaced the storage they refer to.
    return *renamed;
}

void RecentItems::load()
{
    const QByteArray stored = m_defaults.value(QString::fromUtf8(key)).toByteArray();
    if (stored.isEmpty()) {
        setItems({});
        return;
    }
    auto items = decode(std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())));
    // Text that does not decode gives an empty list here without a save, so loading by itself does
    // not overwrite the stored value.
    setItems(items ? std::move(*items) : std::vector<RecentItem>{});
}

void RecentItems::save()
{
    const std::string text = encode(m_items);
    // The QByteArray holds its own copy of the text, which the background write needs because
    // `text` ends with this method.
    m_defaults.setValueInBackground(QString::fromUtf8(key), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

std::string RecentItems::encode(const std::vector<RecentItem>& items)
{
    json array = json::array();
    for (const RecentItem& item : items) {
        json value{{"id", item.id.toString()},
                   {"url", fileUrlFromPath(item.url)},
                   {"title", item.title},
                   {"openedAt", secondsSinceReference(item.openedAt)}};
        if (item.bookmark)
            value["bookmark"] = bookmarkToJson(*item.bookmark);
        array.push_back(std::move(value));
    }
    // A title that is not valid UTF-8 (made from a file name) is stored with
    // U+FFFD in place of the bad bytes rather than not at all.
    return array.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::vector<RecentItem>> RecentItems::decode(std::string_view text)
{
    const json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_array())
        return std::nullopt;
    std::vector<RecentItem> items;
    items.reserve(value.size());
    // All or nothing: one invalid element discards the whole list rather than leaving a partial
    // one that the next save would make permanent.
    for (const json& element : value) {
        auto item = itemFromJson(element);
        if (!item)
            return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

void RecentItems::setItems(std::vector<RecentItem> items)
{
    if (items == m_items)
        return;
    // Stored before the signal, so a listener that calls items() already sees the new list.
    m_items = std::move(items);
    emit itemsChanged();
}

} // namespace quor::library
