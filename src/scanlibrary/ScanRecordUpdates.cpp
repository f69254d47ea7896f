// SPDX-License-Identifier: LicenseRef-Quor
// The store's changes of the open scan: placements, unit scale, restore, CT links,
// the analysis file, contour models and the scan viewer's cache folder.
#include "core/JsonStore.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanlibrary/ScanLibraryStoreBackground.h"
#include "scans/ScanImportHelpers.h"
#include "scans/ScanMeshLoader.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace fs = std::filesystem;

namespace quor::scanlibrary {

namespace {

// Link times pass through wholeSeconds, so two changes made close together can carry equal times;
// contourModels then decides by list order.
core::SystemTime now()
{
    return scans::wholeSeconds(std::chrono::system_clock::now());
}

} // namespace

// Matches the record by id and gives false without a saveFailure when the id is not in the list.
// The record is read again after setRecords has taken the new list, so pass a copy, as the callers
// here do with selectedRecord(), never a reference into m_records.
bool ScanLibraryStore::commitRecord(const scans::ScanRecord& record, ScanSession& session,
                                    std::string_view failureTitle)
{
    const auto it = std::ranges::find(m_records, record.id, &scans::ScanRecord::id);
    if (it == m_records.end())
        return false;
    // The change is made on a copy, so a failed write leaves m_records and the session as they
    // were.
    std::vector<scans::ScanRecord> changed = m_records;
    changed[static_cast<std::size_t>(it - m_records.begin())] = record;
    if (!saveRecords(changed, failureTitle))
        return false;
    setRecords(std::move(changed));
    session.setRecord(record);
    // Only each loaded model's copy of its stored record is refreshed. Its live transform is left
    // alone: callers that change the placement set it themselves afterwards.
    for (scans::LoadedScanModel& model : session.mutableModels())
        if (const auto stored = std::ranges::find(record.models, model.id, &scans::ScanModelRecord::id);
            stored != record.models.end())
            model.record = *stored;
    session.modelsEdited();
    return true;
}

// Carries the live placements of the session into the record, the reverse of applyUnitScale and
// restoreOriginalTransforms, which write the record first and then move the loaded models. Ids
// that are not loaded are skipped.
bool ScanLibraryStore::saveModelTransforms(const std::set<core::Uuid>& modelIDs)
{
    auto record = selectedRecord();
    // The selection and the open session are held separately; without this check the placements of
    // one scan could be written under another.
    if (!record || !m_session || m_session->record().id != record->id)
        return false;
    std::map<core::Uuid, scans::Float4x4> placed;
    for (const scans::LoadedScanModel& model : m_session->models())
        placed.emplace(model.id, model.transform);
    for (scans::ScanModelRecord& model : record->models) {
        const auto found = placed.find(model.id);
        if (!modelIDs.contains(model.id) || found == placed.end())
            continue;
        // The first saved move fixes the placement to return to, before sourceTransform is
        // overwritten below. Later moves find it set and keep it.
        if (!model.originalTransform)
            model.originalTransform = scans::restorePlacement(model);
        model.sourceTransform = scans::transformArray(found->second);
    }
    return commitRecord(*record, *m_session, "Не удалось сохранить положение моделей");
}

bool ScanLibraryStore::applyUnitScale(float factor)
{
    // NaN, infinity, zero and negative factors are refused: zero would flatten the models beyond
    // recovery and a negative factor would mirror them.
    if (!std::isfinite(factor) || !(factor > 0.0f))
        return false;
    auto record = selectedRecord();
    if (!record || !m_session || m_session->record().id != record->id)
        return false;
    const scans::Float4x4 scale = scans::uniformScale(factor);
    for (scans::ScanModelRecord& model : record->models) {
        if (model.role == scans::ScanModelRole::cbct)
            continue;
        // The placement to return to is scaled along with the current one, so a later restore
        // keeps the new units. With factor 10, a restore shift of 2 and a current shift of 5
        // become 20 and 50, and restoring gives 20, not 2.
        model.originalTransform =
            scans::transformArray(scans::multiply(scale, scans::matrixOf(scans::restorePlacement(model))));
        model.sourceTransform = scans::transformArray(scans::multiply(scale, scans::matrixOf(model.sourceTransform)));
    }
    if (!commitRecord(*record, *m_session, "Не удалось сохранить масштаб моделей"))
        return false;
    // The live transforms are scaled only after the write succeeded. Each is multiplied rather
    // than replaced by sourceTransform, so a move not yet saved survives the scaling.
    for (scans::LoadedScanModel& model : m_session->mutableModels())
        if (model.record.role != scans::ScanModelRole::cbct)
            model.transform = scans::multiply(scale, model.transform);
    // commitRecord announced the edit before the live transforms changed, so it is announced
    // again.
    m_session->modelsEdited();
    return true;
}

bool ScanLibraryStore::restoreOriginalTransforms()
{
    auto record = selectedRecord();
    if (!record || !m_session || m_session->record().id != record->id)
        return false;
    for (scans::ScanModelRecord& model : record->models) {
        if (model.role == scans::ScanModelRole::cbct)
            continue;
        const scans::TransformArray placement = scans::restorePlacement(model);
        // Storing the placement, even where none was set, lets the loop after the commit read it
        // from each loaded model's refreshed record.
        model.originalTransform = placement;
        model.sourceTransform = placement;
    }
    // A registration is applied on top of sourceTransform, so it no longer fits once the models
    // move back. The link to the series stays; only its matrices go.
    for (scans::ScanAttachment& attachment : record->attachments) {
        if (!attachment.registered())
            continue;
        attachment.transform.reset();
        attachment.upperTransform.reset();
        attachment.lowerTransform.reset();
        attachment.updatedAt = now();
    }
    if (!commitRecord(*record, *m_session, "Не удалось сохранить исходное положение моделей"))
        return false;
    // The map stays on only if it was on and no model moves. The comparison is exact, so the
    // smallest difference turns it off.
    bool showMap = m_session->showOcclusionMap();
    for (scans::LoadedScanModel& model : m_session->mutableModels()) {
        if (model.record.role == scans::ScanModelRole::cbct)
            continue;
        const scans::Float4x4 original = scans::matrixOf(model.record.originalTransform.value_or(scans::TransformArray()));
        if (original != model.transform)
            showMap = false;
        model.transform = original;
    }
    m_session->setShowOcclusionMap(showMap);
    // This also runs when the map was already hidden, so stored distances are dropped then even if
    // nothing moved.
    if (!showMap)
        for (scans::LoadedScanModel& model : m_session->mutableModels())
            model.occlusionDistances.reset();
    m_session->modelsEdited();
    return true;
}

bool ScanLibraryStore::updateAttachmentTransform(const std::string& seriesUID, scans::ScanModelRole role,
                                                 std::optional<scans::TransformArray> transform)
{
    auto record = selectedRecord();
    if (!record)
        return false;
    const auto attachment = std::ranges::find(record->attachments, seriesUID, &scans::ScanAttachment::seriesUID);
    if (attachment == record->attachments.end())
        return false;
    // Each call writes one slot and leaves the others; an empty transform clears it. Every role
    // other than upper and lower shares the whole-scan slot.
    if (role == scans::ScanModelRole::upper)
        attachment->upperTransform = std::move(transform);
    else if (role == scans::ScanModelRole::lower)
        attachment->lowerTransform = std::move(transform);
    else
        attachment->transform = std::move(transform);
    attachment->updatedAt = now();
    return updateRecord(*record, "Не удалось сохранить совмещение с КТ");
}

// A missing folder, an analysis that cannot be encoded and a failed write all end in the session's
// status message.
void ScanLibraryStore::saveOrthodonticAnalysis()
{
    if (!m_session)
        return;
    const auto folder = scanFolder(m_session->record());
    const auto encoded = m_session->orthodonticAnalysis().toJson();
    const auto accepts = [](const nlohmann::json& value) {
        return scans::OrthodonticModelAnalysis::fromJson(value).has_value();
    };
    // File name, 16 MiB limit and acceptance check match those of readAnalysis, so what is saved
    // here can be read at the next opening.
    if (folder && encoded) {
        // A damaged file is set aside by the save, never copied over the backup.
        if (core::JsonStore::save(*folder / "orthodontic-analysis.json", *encoded, 16ull << 20, accepts))
            return;
    }
    m_session->setStatusMessage("Не удалось сохранить анализ моделей");
}

void ScanLibraryStore::contourModels(const std::string& seriesUID,
                                     std::function<void(std::vector<scans::IOSContourModel>)> done)
{
    // Both pointers lead into m_records and hold only until the list changes, so everything the
    // background work needs is copied before it starts.
    const scans::ScanRecord* chosen = nullptr;
    const scans::ScanAttachment* link = nullptr;
    for (const scans::ScanRecord& record : m_records) {
        if (record.kind != scans::ScanRecordKind::nativeMesh)
            continue;
        const auto attachment = std::ranges::find_if(record.attachments, [&](const scans::ScanAttachment& a) {
            return a.seriesUID == seriesUID && a.registered();
        });
        if (attachment == record.attachments.end())
            continue;
        // On equal times the earlier record in the list wins.
        if (!link || attachment->updatedAt > link->updatedAt) {
            chosen = &record;
            link = &*attachment;
        }
    }
    const auto folder = chosen ? scanFolder(*chosen) : std::nullopt;
    if (!chosen || !folder) {
        // Here the callback runs before this method returns; otherwise it runs later, from the
        // mailbox.
        done({});
        return;
    }
    const scans::Float4x4 whole = scans::matrixOf(link->transform.value_or(scans::TransformArray()));
    // Once either jaw has its own registration, the whole-scan one is ignored. With only
    // upperTransform set, the upper models are kept, while lower models and those of other roles
    // are left out.
    const bool byJaw = link->upperTransform || link->lowerTransform;
    std::vector<std::pair<scans::ScanModelRecord, scans::Float4x4>> models;
    for (const scans::ScanModelRecord& model : chosen->models) {
        const bool upper = model.role == scans::ScanModelRole::upper && link->upperTransform;
        const bool lower = model.role == scans::ScanModelRole::lower && link->lowerTransform;
        if (byJaw && !upper && !lower)
            continue;
        const scans::Float4x4 jaw = upper   ? scans::matrixOf(*link->upperTransform)
                                    : lower ? scans::matrixOf(*link->lowerTransform)
                                            : whole;
        // The stored placement applies first, then the registration onto the series.
        models.emplace_back(model, scans::multiply(jaw, scans::matrixOf(model.sourceTransform)));
    }
    const core::Uuid recordID = chosen->id;
    const scans::ScanAttachment attachment = *link;
    const std::vector<scans::ScanModelRecord> startModels = chosen->models;
    inBackground(
        [models, folder = *folder]() -> std::optional<std::vector<scans::IOSContourModel>> {
            std::vector<scans::IOSContourModel> out;
            for (const auto& [model, transform] : models) {
                auto mesh = scans::ScanMeshLoader::load(folder / model.relativePath);
                // One unreadable mesh gives up the whole set, so a partial scan is never drawn.
                if (!mesh)
                    return std::nullopt;
                scans::IOSContourModel contour;
                contour.id = model.id;
                contour.mesh = std::make_shared<const scans::ScanMesh>(std::move(*mesh));
                contour.transform = transform;
                if (model.textureRelativePath)
                    contour.textureURL = folder / *model.textureRelativePath;
                contour.color = scans::defaultModelColor(model);
                out.push_back(std::move(contour));
            }
            return out;
        },
        [this, recordID, attachment, startModels,
         done](desktop::BackgroundResult<std::optional<std::vector<scans::IOSContourModel>>> read) {
            // Meshes that failed to read give no contours, as a missing mesh does.
            auto built = read.value_or(std::nullopt);
            // Drop a result whose record changed while its meshes were read.
            const auto now = std::ranges::find(m_records, recordID, &scans::ScanRecord::id);
            // Moving a jaw while the meshes load changes its sourceTransform, so the models differ
            // and the caller gets an empty list. A changed title alone does not discard the
            // result.
            const bool unchanged = now != m_records.end() && now->models == startModels &&
                                   std::ranges::find(now->attachments, attachment) != now->attachments.end();
            done(built && unchanged ? std::move(*built) : std::vector<scans::IOSContourModel>());
        });
}

fs::path ScanLibraryStore::workFolder() const
{
    const fs::path folder = platform::AppPaths::cachesFolder() / platform::kAppIdentifier / "ScanViewer";
    // A failure to create the folder is ignored and the path is returned anyway, so callers cannot
    // take its existence for granted.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

void ScanLibraryStore::clearWorkFolder()
{
    const fs::path folder = workFolder();
    // A cache folder that could not be formed must never become a removal of "/" or of
    // the working folder.
    if (folder.empty() || !folder.is_absolute() || folder.lexically_normal() == folder.root_path()) {
        platform::Log::tools().error("scan viewer cache folder refused for clearing");
        return;
    }
    std::error_code ignored;
    // This removes the folder itself too, hence the creation that follows.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
}

} // namespace quor::scanlibrary
