// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephTemplateLibrary.h"

#include "ceph/OrtoCephAnalysis.h"
#include "ceph/OrtoCephTemplateList.h"
#include "core/JsonStore.h"
#include "desktop/QtText.h"
#include "planning/SessionSnapshot.h"
#include "platform/AppPaths.h"
#include "platform/FolderLock.h"


#include <algorithm>
#include <fstream>
#include <sstream>

namespace quor::cephview {
namespace fs = std::filesystem;
namespace {

using TemplateKind = OrtoCephTemplateFailure::Kind;
// 16 × 2^20 = 16,777,216 bytes. A file of exactly this size is still read; one byte more fails
// with `read` before its contents are loaded.
constexpr std::uintmax_t kFileSizeLimit = 16ULL << 20;

std::unexpected<OrtoCephTemplateFailure> templateFailure(TemplateKind kind) { return std::unexpected(OrtoCephTemplateFailure{kind}); }

using desktop::qText;

} // namespace

std::string OrtoCephTemplateFailure::message() const
{
    switch (kind) {
    case TemplateKind::read:
        return "Не удалось прочитать список шаблонов.";
    case TemplateKind::write:
        return "Не удалось сохранить список шаблонов.";
    case TemplateKind::changed:
        return "Шаблон изменился в другом окне. Откройте его заново.";
    case TemplateKind::incomplete:
        return "Введите название до 64 знаков и выберите точки или показатели.";
    case TemplateKind::duplicateTitle:
        return "Шаблон с таким названием уже есть.";
    }
    return {};
}

// The constructor never throws a read failure at the caller. It keeps the sentence in
// `m_loadError` instead, and a later successful `writeFile` clears it.
OrtoCephTemplateLibrary::OrtoCephTemplateLibrary(fs::path file, QObject* parent)
    : QObject(parent), m_file(std::move(file))
{
    if (auto read = readFile())
        m_templates = std::move(*read);
    else
        m_loadError = read.error().message();
}

OrtoCephTemplateLibrary& OrtoCephTemplateLibrary::shared()
{
    // Created on first use and never deleted, so references to it stay valid while other static
    // objects are being destroyed at exit.
    static OrtoCephTemplateLibrary* library =
        new OrtoCephTemplateLibrary(platform::AppPaths::applicationSupportFolder() / "orto-ceph-templates.json");
    return *library;
}

void OrtoCephTemplateLibrary::sortByTitle(std::vector<Template>& templates)
{
    std::ranges::stable_sort(templates, [](const Template& a, const Template& b) {
        return ceph::cephCompareTitles(a.title, b.title) < 0;
    });
}

// Runs `operation` while the folder lock is held and passes its result through. The lock covers
// the whole read, check and write, so a second process cannot write between them. Not getting the
// lock within 10 seconds counts as a `write` failure, and `operation` is then not run.
template <typename Operation> auto OrtoCephTemplateLibrary::underLock(Operation&& operation) const -> decltype(operation())
{
    const fs::path folder = m_file.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    auto lock = platform::FolderLock::acquire(folder, std::chrono::seconds(10));
    if (!lock)
        return templateFailure(TemplateKind::write);
    return operation();
}

auto OrtoCephTemplateLibrary::readFile() const -> Result<std::vector<Template>>
{
    std::error_code error;
    // Only a certain "does not exist" gives an empty list. If the check itself fails, `error` is
    // set and the code falls through to the size query, so an unreachable file is not mistaken for
    // a new, empty store.
    if (!fs::exists(m_file, error) && !error)
        return std::vector<Template>{};
    const auto size = fs::file_size(m_file, error);
    if (error || size > kFileSizeLimit || !fs::is_regular_file(m_file, error))
        return templateFailure(TemplateKind::read);
    std::ifstream in(m_file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A stream that failed to open is neither good nor at its end, so it is caught here and not
    // decoded as empty text.
    if (!in.good() && !in.eof())
        return templateFailure(TemplateKind::read);
    auto templates = ceph::decodeOrtoCephTemplateList(bytes.str());
    if (!templates)
        return templateFailure(TemplateKind::read);
    return std::move(*templates);
}

auto OrtoCephTemplateLibrary::save(const Template& templ, const std::optional<Template>& original) -> Result<void>
{
    return underLock([&]() -> Result<void> {
        auto stored = readFile();
        if (!stored)
            return std::unexpected(stored.error());
        const auto current = std::ranges::find(*stored, templ.id, &Template::id);
        const bool isNew = current == stored->end();
        // An unknown id must come without `original`, and a known id must come with an `original`
        // equal to the stored template. So editing a template that was deleted elsewhere fails,
        // and so does editing one whose stored title has since become different.
        if (isNew ? original.has_value() : (!original || !(*current == *original)))
            return templateFailure(TemplateKind::changed);
        const std::size_t length = ceph::cephTitleLength(templ.title);
        // `requiredLandmarks` is asked of the analysis built from the template, so a template
        // without hand-picked points passes if its metrics need landmarks.
        if (length == 0 || length > maxTitleLength || ceph::OrtoCephAnalysis(templ).requiredLandmarks().empty())
            return templateFailure(TemplateKind::incomplete);
        const QString title = qText(templ.title);
        // The template's own id is skipped, otherwise saving it under an unchanged title would
        // collide with itself.
        for (const Template& other : *stored)
            if (other.id != templ.id && QString::compare(qText(other.title), title, Qt::CaseInsensitive) == 0)
                return templateFailure(TemplateKind::duplicateTitle);
        std::vector<Template> next;
        for (Template& other : *stored)
            if (other.id != templ.id)
                next.push_back(std::move(other));
        next.push_back(templ);
        return writeFile(std::move(next));
    });
}

auto OrtoCephTemplateLibrary::remove(const Template& templ) -> Result<void>
{
    return underLock([&]() -> Result<void> {
        auto stored = readFile();
        if (!stored)
            return std::unexpected(stored.error());
        // The search compares whole templates while the erase below goes by id, so a version that
        // differs from the stored one removes nothing.
        if (std::ranges::find(*stored, templ) == stored->end())
            return templateFailure(TemplateKind::changed);
        std::erase_if(*stored, [&](const Template& other) { return other.id == templ.id; });
        return writeFile(std::move(*stored));
    });
}

// Takes no lock itself; `save` and `remove` call it from inside `underLock`. The members change
// only after the file is written, so a failure leaves `templates()` as it was.
auto OrtoCephTemplateLibrary::writeFile(std::vector<Template> templates) -> Result<void>
{
    // Sorting comes before encoding so that the file and `m_templates` hold the same order.
    sortByTitle(templates);
    const auto encoded = ceph::encodeOrtoCephTemplateList(templates);
    if (!encoded)
        return templateFailure(TemplateKind::write);
    std::error_code error;
    fs::create_directories(m_file.parent_path(), error);
    // The order matters: the backup must be taken while the old contents are still in place, and a
    // backup that reports an error stops the write.
    if (error || planning::backupBeforeOverwrite(m_file) || !core::JsonStore::writeAtomically(m_file, *encoded))
        return templateFailure(TemplateKind::write);
    if (templates != m_templates) {
        m_templates = std::move(templates);
        emit templatesChanged();
    }
    if (m_loadError) {
        m_loadError.reset();
        emit loadErrorChanged();
    }
    return {};
}

} // namespace quor::cephview
