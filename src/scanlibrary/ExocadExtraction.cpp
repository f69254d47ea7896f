// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ExocadExtraction.h"

#include "core/JsonStore.h"
#include "scanlibrary/ScanLibraryError.h"
#include "scans/OpenCTMDecoder.h"
#include "scans/ScanImportHelpers.h"

namespace fs = std::filesystem;

namespace quor::scanlibrary::ExocadExtraction {

// Turns the meshes of an exocad HTML scene into separate model files and records, and completes
// older records from the same kind of page. extractModels() reads and checks the whole scene
// first, then has convertMeshes() write each mesh and its texture into the folder.
// migrateTextures() works on records that already have ctm models and fills in only what they
// lack. Both return a changed copy, so the caller's record stays as it was when a step fails.
std::expected<void, std::string> convertMeshes(const std::vector<scans::ExocadNativeMesh>& meshes, const fs::path& folder,
                                               const std::string& hint, std::vector<scans::ScanModelRecord>& models)
{
    for (const scans::ExocadNativeMesh& mesh : meshes) {
        const std::string base = scans::sanitizedFileName(mesh.name);
        // The name is made unique against the folder, so two meshes with the same name don't
        // overwrite each other.
        const std::string fileName = scans::uniqueFileName(base + ".ctm", folder);
        const auto written = core::JsonStore::writeAtomically(
            folder / fileName, std::string_view(reinterpret_cast<const char*>(mesh.ctm.data()), mesh.ctm.size()));
        if (!written)
            return std::unexpected(written.error().message());
        scans::ScanModelRecord model;
        model.id = core::Uuid::random();
        model.relativePath = fileName;
        model.role = scans::exocadMeshRole(mesh.name, hint);
        model.format = scans::ScanMeshFormat::ctm;
        model.sourceTransform = scans::transformArray(mesh.transform);
        // Both transforms start out equal. Having the original set also lets migrateTextures()
        // skip this model later.
        model.originalTransform = model.sourceTransform;
        model.sourceColor = scans::ColorArray{mesh.diffuseColor.x, mesh.diffuseColor.y, mesh.diffuseColor.z,
                                              mesh.diffuseColor.w};
        const auto texture = scans::writeExocadTexture(mesh, base, folder);
        if (!texture)
            return std::unexpected(texture.error());
        model.textureRelativePath = *texture;
        models.push_back(std::move(model));
    }
    return {};
}

// Decodes each mesh only to see whether it can be decoded and discards the result. One bad mesh
// rejects the scene before convertMeshes() has written anything.
std::expected<std::vector<scans::ExocadNativeMesh>, std::string> readCheckedScene(const fs::path& page)
{
    auto meshes = scans::readExocadScene(page);
    if (!meshes)
        return std::unexpected(meshes.error().message());
    for (const scans::ExocadNativeMesh& mesh : *meshes)
        if (const auto decoded = scans::decodeOpenCTM(mesh.ctm); !decoded)
            return std::unexpected(decoded.error().message());
    return std::move(*meshes);
}

std::expected<scans::ScanRecord, std::string> extractModels(const scans::ScanRecord& record, const fs::path& folder)
{
    if (!record.htmlRelativePath)
        return std::unexpected(ScanLibraryError{ScanLibraryError::Kind::incompleteImport, "HTML не найден"}.message());
    const fs::path page = folder / *record.htmlRelativePath;
    const auto meshes = readCheckedScene(page);
    if (!meshes)
        return std::unexpected(meshes.error());
    std::vector<scans::ScanModelRecord> models;
    // The title and the page's file name go along to the role detection, next to the mesh's own
    // name.
    const std::string hint = record.title + " " + page.stem().string();
    if (auto converted = convertMeshes(*meshes, folder, hint, models); !converted)
        return std::unexpected(converted.error());
    scans::ScanRecord updated = record;
    updated.kind = scans::ScanRecordKind::nativeMesh;
    updated.htmlRelativePath.reset();
    updated.models = std::move(models);
    // Textures were written during the conversion, so the record is marked as migrated at once.
    updated.exocadTextureMigrationVersion = 1;
    return updated;
}

std::expected<scans::ScanRecord, std::string> migrateTextures(const scans::ScanRecord& record, const fs::path& folder)
{
    // Positions of the ctm models within the record. If the second and third of three models are
    // ctm, this holds 1 and 2, and scene mesh 0 belongs to model 1.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < record.models.size(); ++i)
        if (record.models[i].format == scans::ScanMeshFormat::ctm)
            positions.push_back(i);
    if (positions.empty())
        return record;
    const bool migrated = record.exocadTextureMigrationVersion == 1;
    // The version covers only textures and colours; a migrated record may still lack an original
    // transform, and then it goes on.
    if (migrated && std::ranges::all_of(positions, [&record](std::size_t i) {
            return record.models[i].originalTransform.has_value();
        }))
        return record;
    // With an error code, exists() reports failure as false instead of throwing, so an unreadable
    // path counts as absent.
    std::error_code error;
    fs::path source = folder / "source-exocad.html";
    if (!fs::exists(source, error))
        source = folder / "scene.html";
    if (!fs::exists(source, error))
        return record;
    const auto meshes = scans::readExocadScene(source);
    if (!meshes)
        return std::unexpected(meshes.error().message());
    // Meshes and models are paired purely by order, so with differing counts the record is
    // returned unchanged rather than mismatched.
    if (meshes->size() != positions.size())
        return record;
    scans::ScanRecord updated = record;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        scans::ScanModelRecord& model = updated.models[positions[k]];
        const scans::ExocadNativeMesh& mesh = (*meshes)[k];
        // The scene's matrix is scaled by a factor derived from the first columns of the stored
        // and the scene transform, to bring it to the record's units.
        if (!model.originalTransform) {
            const float s = scans::suggestedUnitScale(scans::matrixOf(model.sourceTransform).columns[0],
                                                      mesh.transform.columns[0]);
            model.originalTransform = scans::transformArray(scans::multiply(scans::uniformScale(s), mesh.transform));
        }
        // Already migrated records get only the transform; their colours and textures are left
        // alone.
        if (migrated)
            continue;
        if (!model.sourceColor)
            model.sourceColor = scans::ColorArray{mesh.diffuseColor.x, mesh.diffuseColor.y, mesh.diffuseColor.z,
                                                  mesh.diffuseColor.w};
        // An existing texture is kept. A new one is named after the model's own file, so
        // "upper.ctm" passes on "upper".
        if (!model.textureRelativePath) {
            const auto texture =
                scans::writeExocadTexture(mesh, scans::sanitizedFileName(fs::path(model.relativePath).stem().string()), folder);
            if (!texture)
                return std::unexpected(texture.error());
            model.textureRelativePath = *texture;
        }
    }
    updated.exocadTextureMigrationVersion = 1;
    return updated;
}

} // namespace quor::scanlibrary::ExocadExtraction
