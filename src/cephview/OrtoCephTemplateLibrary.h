// SPDX-License-Identifier: LicenseRef-Quor
// The store of the user's analysis templates, "orto-ceph-templates.json".
#pragma once

#include "ceph/CephTracingRecords.h"

#include <QtCore/QObject>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::cephview {

/// Why a template could not be read, saved or removed, with the user's sentence.
struct OrtoCephTemplateFailure {
    enum class Kind { read, write, changed, incomplete, duplicateTitle };
    Kind kind = Kind::read;
    std::string message() const;
    bool operator==(const OrtoCephTemplateFailure&) const = default;
};

/// All templates of the user, shared by every ceph screen, templates sheet and editor.
/// `templates` is the list as last read (at creation) or written, sorted by title the
/// way a file browser sorts names (case-insensitive, digits by value). `save` and
/// `remove` read the file again under a lock on its folder (two running copies of
/// the program lose no change) and refuse a template that another window created,
/// changed or deleted meanwhile (`changed`). Writes copy the old file to ".backup"
/// and replace it atomically. A file that does not read is never overwritten: every
/// change fails with `read` until it reads again. Main thread.
class OrtoCephTemplateLibrary : public QObject {
    Q_OBJECT
public:
    using Template = ceph::OrtoCephTemplate;
    template <typename T> using Result = std::expected<T, OrtoCephTemplateFailure>;

    static constexpr std::size_t maxTitleLength = 64;

    /// Reads the file at once; a failure leaves the list empty with `loadError`.
    explicit OrtoCephTemplateLibrary(std::filesystem::path file, QObject* parent = nullptr);
    /// "<Application Support>/orto-ceph-templates.json".
    static OrtoCephTemplateLibrary& shared();

    const std::vector<Template>& templates() const { return m_templates; }
    const std::optional<std::string>& loadError() const { return m_loadError; }
    const std::filesystem::path& file() const { return m_file; }

    /// The file's templates; an empty list when there is no file.
    Result<std::vector<Template>> readFile() const;
    /// Adds or replaces `templ`; `original` is the stored version the editor opened
    /// (none for a new template). Checks, in order: read, changed, incomplete (blank or
    /// over 64 characters, or no landmark at all), duplicateTitle (case-insensitive).
    Result<void> save(const Template& templ, const std::optional<Template>& original);
    /// Removes every template of this id, provided the file still holds exactly it.
    Result<void> remove(const Template& templ);
    /// Sorts and writes a whole list.
    Result<void> writeFile(std::vector<Template> templates);

    /// File-browser order of titles: case-insensitive, digits by numeric value, stable.
    static void sortByTitle(std::vector<Template>& templates);

signals:
    void templatesChanged();
    void loadErrorChanged();

private:
    template <typename Operation> auto underLock(Operation&& operation) const -> decltype(operation());

    std::filesystem::path m_file;
    std::vector<Template> m_templates;
    std::optional<std::string> m_loadError;
};

} // namespace quor::cephview
