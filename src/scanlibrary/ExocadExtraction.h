// SPDX-License-Identifier: LicenseRef-Quor
// Turning the meshes of an exocad page into model files and records of a scan.
#pragma once

#include "scans/ExocadScene.h"
#include "scans/ScanRecord.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quor::scanlibrary::ExocadExtraction {

/// Writes each mesh as "<sanitized name>.ctm" (made unique) with its texture into
/// `folder` and appends its model record to `models`; the role comes from the mesh
/// name and `hint`. Stops at the first write error (its sentence); files written
/// before it stay. Pure file work; any thread.
std::expected<void, std::string> convertMeshes(const std::vector<scans::ExocadNativeMesh>& meshes,
                                               const std::filesystem::path& folder, const std::string& hint,
                                               std::vector<scans::ScanModelRecord>& models);

/// Reads the scene of an exocad page and decodes every mesh once as a check.
std::expected<std::vector<scans::ExocadNativeMesh>, std::string> readCheckedScene(const std::filesystem::path& page);

/// The record of an exocad page scan with its meshes extracted into its folder: kind
/// native mesh, no page path, the new models, migration mark 1. Fails when the record
/// has no page ("HTML не найден"), the scene does not read or decode, or a write fails.
std::expected<scans::ScanRecord, std::string> extractModels(const scans::ScanRecord& record,
                                                            const std::filesystem::path& folder);

/// Fills what earlier extractions did not store (restore placements, colours, textures)
/// of the OpenCTM models from the page kept in the folder; the record unchanged when
/// there is nothing to do or the scene does not match its models.
std::expected<scans::ScanRecord, std::string> migrateTextures(const scans::ScanRecord& record,
                                                              const std::filesystem::path& folder);

} // namespace quor::scanlibrary::ExocadExtraction
