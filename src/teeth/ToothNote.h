// SPDX-License-Identifier: LicenseRef-Quor
// A doctor's note on one tooth, with the MPR view pinned to it, and the notes file's JSON.
#pragma once

#include "core/Uuid.h"
#include "planning/StoredSeriesMeasurements.h"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quor::teeth {

/// One pinned MPR view: the grid it was captured on, the three columns of the view
/// rotation, the crosshair and each pane's centre and zoom keyed by the plane's name
/// ("axial", "sagittal", "coronal"). Equal when every field is exactly equal.
struct ToothNoteSlice {
    using Triple = std::array<double, 3>;

    /// The view state of the dental workspace in the form a slice keeps it.
    struct View {
        Triple x{1, 0, 0};
        Triple y{0, 1, 0};
        Triple z{0, 0, 1};
        Triple crosshair{};
        std::map<std::string, Triple> centers;
        std::map<std::string, double> zooms;
        bool operator==(const View&) const = default;
    };

    planning::VolumeGeometryFingerprint geometry;
    Triple x{1, 0, 0};
    Triple y{0, 1, 0};
    Triple z{0, 0, 1};
    Triple crosshair{};
    std::map<std::string, Triple> centers;
    std::map<std::string, double> zooms;

    /// The slice that pins `view` on the grid `geometry`.
    static ToothNoteSlice capture(const View& view, const planning::VolumeGeometryFingerprint& geometry);
    /// The view to restore on a volume of grid `current`; nothing when the grid does not
    /// fit the stored one (equal counts, each spacing within max(0.0001, 0.1 %) mm of the
    /// stored value). Only the three plane names are taken from the maps.
    std::optional<View> viewState(const planning::VolumeGeometryFingerprint& current) const;

    bool operator==(const ToothNoteSlice&) const = default;
};

/// A note on a tooth. `labelID` ties it to a `ToothLabel`; without it the note is an
/// orphan. `fdi` and `centroidMM` are copied from the label at the last link, so the note
/// can find its tooth again after a new numbering.
struct ToothNote {
    core::Uuid id;
    std::optional<core::Uuid> labelID;
    std::int64_t fdi = 0;
    std::vector<double> centroidMM;
    std::string text;
    std::optional<ToothNoteSlice> slice;

    /// Field by field; texts by canonical equivalence (composed and decomposed forms
    /// of a letter are one text).
    bool operator==(const ToothNote& other) const;
};

/// Whether two UTF-8 texts are canonically equivalent.
bool sameText(const std::string& a, const std::string& b);

/// The notes file's bytes: a compact JSON array of note objects, "/" written as "\/",
/// ids in upper case; fails (with the reason) on a non-finite number.
std::expected<std::string, std::string> encodeToothNotes(const std::vector<ToothNote>& notes);
/// Strict reading: a missing required key, a wrong type, an id that is no UUID or a
/// three-number array of another length fails the whole file (with the reason).
std::expected<std::vector<ToothNote>, std::string> decodeToothNotes(std::string_view bytes);

} // namespace quor::teeth
