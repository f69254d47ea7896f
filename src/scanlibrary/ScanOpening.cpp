// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ScanOpening.h"

#include "core/JsonStore.h"
#include "platform/Log.h"
#include "scanlibrary/ExocadExtraction.h"
#include "scanlibrary/ScanLibraryError.h"
#include "scans/ScanImportHelpers.h"
#include "scans/ScanMeshError.h"
#include "scans/ScanMeshLoader.h"

#include <chrono>

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#pragma pop_macro("emit")

namespace fs = std::filesystem;

namespace quor::scanlibrary::ScanOpener {

namespace {

constexpr std::uint64_t analysisSizeLimit = 16ull << 20;

/// The reader's sentence, led by the model's file name when the scan holds several models
/// and the sentence does not name it already: "Повреждённая 3D-модель" alone leaves the user
/// guessing which of the jaws and bites to export again.
std::string failureNamingModel(const scans::ScanMeshError& error, const scans::ScanModelRecord& model,
                               std::size_t modelCount)
{
    std::string sentence = error.message();
    const std::string quoted = "«" + fs::path(model.relativePath).filename().string() + "»";
    if (modelCount < 2 || sentence.find(quoted) != std::string::npos)
        return sentence;
    return "Не удалось открыть модель " + quoted + ". " + sentence;
}

} // namespace

std::expected<std::vector<scans::LoadedScanModel>, std::string>
loadModels(const std::vector<scans::ScanModelRecord>& models, const fs::path& folder)
{
    std::vector<scans::LoadedScanModel> loaded;
    loaded.reserve(models.size());
    for (const scans::ScanModelRecord& model : models) {
        auto mesh = scans::ScanMeshLoader::load(folder / model.relativePath);
        if (!mesh)
            return std::unexpected(failureNamingModel(mesh.error(), model, models.size()));
        scans::LoadedScanModel out;
        out.id = model.id;
        out.record = model;
        out.mesh = std::make_shared<const scans::ScanMesh>(std::move(*mesh));
        out.color = scans::defaultModelColor(model);
        out.isVisible = scans::defaultModelVisibility(model);
        out.transform = scans::matrixOf(model.sourceTransform);
        if (model.textureRelativePath)
            out.textureURL = folder / *model.textureRelativePath;
        loaded.push_back(std::move(out));
    }
    // Each index is made on one thread: the jaws are indexed side by side (two of 4 M
    // triangles in 2.9 s instead of 5.3 s).
    core::parallelFor(0, loaded.size(), [&loaded](std::size_t i) { scans::indexSurface(loaded[i]); });
    return loaded;
}

scans::ScanRecord fillMissingObjTextures(scans::ScanRecord record, const fs::path& folder)
{
    for (scans::ScanModelRecord& model : record.models) {
        if (model.format != scans::ScanMeshFormat::obj || model.textureRelativePath)
            continue;
        const auto texture = scans::preferredTexture(folder / model.relativePath, folder);
        std::error_code error;
        // Scan folders are flat: the texture is named by its last component.
        if (texture && fs::exists(folder / texture->filename(), error) && fs::exists(*texture, error))
            model.textureRelativePath = texture->filename().string();
    }
    return record;
}

scans::OrthodonticModelAnalysis readAnalysis(const fs::path& folder, std::optional<std::string>& notice)
{
    const fs::path file = folder / "orthodontic-analysis.json";
    const auto accepts = [](const nlohmann::json& value) {
        return scans::OrthodonticModelAnalysis::fromJson(value).has_value();
    };
    const auto fresh = [] { return scans::OrthodonticModelAnalysis::fresh(std::chrono::system_clock::now()); };
    const auto loaded = core::JsonStore::load(file, analysisSizeLimit, accepts);
    if (!loaded) {
        if (loaded.error().kind == core::JsonStoreError::Kind::damaged)
            notice = "Файл анализа моделей повреждён: он сохранён отдельно, анализ начат заново.";
        return fresh();
    }
    if (!*loaded)
        return fresh();
    if ((*loaded)->restoredFromBackup)
        notice = "Файл анализа моделей был повреждён и восстановлен из резервной копии.";
    return *scans::OrthodonticModelAnalysis::fromJson((*loaded)->value);
}

ScanOpening open(const scans::ScanRecord& opened, const fs::path& folder)
{
    ScanOpening result{opened, false, {}, std::nullopt, std::nullopt, std::vector<scans::LoadedScanModel>()};
    scans::ScanRecord& record = result.record;
    if (record.kind == scans::ScanRecordKind::exocadHTML) {
        if (auto extracted = ExocadExtraction::extractModels(record, folder))
            record = std::move(*extracted);
        else
            platform::Log::tools().notice("exocad extraction at opening failed: " + platform::privateValue(extracted.error()));
    }
    if (record.kind == scans::ScanRecordKind::nativeMesh) {
        if (auto migrated = ExocadExtraction::migrateTextures(record, folder))
            record = std::move(*migrated);
        record = fillMissingObjTextures(std::move(record), folder);
        // Only a list that loses a duplicate base name is rewritten; a mere reordering is not.
        auto preferred = scans::preferredModelRecords(record.models);
        if (preferred.size() != record.models.size())
            record.models = std::move(preferred);
    }
    result.recordChanged = record != opened;
    result.analysis = readAnalysis(folder, result.analysisNotice);
    if (record.kind == scans::ScanRecordKind::exocadHTML) {
        if (!record.htmlRelativePath)
            result.models = std::unexpected(ScanLibraryError{ScanLibraryError::Kind::incompleteImport, "HTML не найден"}.message());
        else
            result.htmlURL = folder / *record.htmlRelativePath;
        return result;
    }
    result.models = loadModels(record.models, folder);
    return result;
}

} // namespace quor::scanlibrary::ScanOpener
