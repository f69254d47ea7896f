// SPDX-License-Identifier: LicenseRef-Quor
// The file work of opening a scan: record upkeep, the stored analysis and the models.
#pragma once

#include "scans/LoadedScanModel.h"
#include "scans/OrthodonticModelAnalysis.h"
#include "scans/ScanRecord.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::scanlibrary {

/// What an opening found, for the store to publish on the main thread.
struct ScanOpening {
    /// The record after exocad extraction, texture upkeep and the clean-up of its models.
    scans::ScanRecord record;
    /// Whether `record` differs from the one opened and must be stored.
    bool recordChanged = false;
    scans::OrthodonticModelAnalysis analysis;
    /// Set when the analysis file was damaged and set aside (the user is told).
    std::optional<std::string> analysisNotice;
    /// The page shown instead of models for a scan that is still an exocad page.
    std::optional<std::filesystem::path> htmlURL;
    /// The loaded models, or the sentence of the first model that could not be read.
    std::expected<std::vector<scans::LoadedScanModel>, std::string> models;
};

namespace ScanOpener {

/// The steps of opening `record` whose folder is `folder`. Pure file work, any thread.
ScanOpening open(const scans::ScanRecord& record, const std::filesystem::path& folder);

/// Reads the model files in record order; fails with the first reader's sentence, led by
/// the file's name when there are several models.
std::expected<std::vector<scans::LoadedScanModel>, std::string>
loadModels(const std::vector<scans::ScanModelRecord>& models, const std::filesystem::path& folder);

/// OBJ models without a texture gain the first texture image their material library
/// names, when that file exists in the scan folder.
scans::ScanRecord fillMissingObjTextures(scans::ScanRecord record, const std::filesystem::path& folder);

/// The stored analysis, or a fresh one; a damaged file is set aside (`notice` set).
scans::OrthodonticModelAnalysis readAnalysis(const std::filesystem::path& folder, std::optional<std::string>& notice);

} // namespace ScanOpener

} // namespace quor::scanlibrary
