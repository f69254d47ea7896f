// SPDX-License-Identifier: LicenseRef-Quor
// The planned orthodontic miniscrew and its stored form.
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"
#include "planning/AnnotationError.h"
#include "planning/DentalImplant.h"

#include <expected>

#include <nlohmann/json_fwd.hpp>

namespace quor::planning {

/// The two grips of a screw in the trajectory review: the entry circle moves the whole
/// screw, the tip diamond changes its inclination.
enum class MiniscrewHandle { entry, tip };

/// A planned miniscrew in volume millimetres: the entry point on the bone surface (the
/// head end), a unit direction into the bone and its size. Equality takes all fields
/// exactly. Volume sizes passed to the operations are columns x spacing-x, rows x
/// spacing-y, slices x spacing-z; the volume box runs from 0 to that size.
struct OrthodonticMiniscrew {
    /// Diameter and threaded length in mm.
    struct Size {
        double diameter = 1.6;
        double length = 8.0;

        /// Diameter within 0.1...10 mm and length within 0.1...40 mm, bounds included.
        bool isValid() const;
        bool operator==(const Size&) const = default;
    };

    core::Uuid id;
    core::Vec3 entryMM;
    core::Vec3 direction{0, 0, 1};
    Size size;

    core::Vec3 tip() const { return entryMM + direction * size.length; }
    /// The implant value through which panes draw the screw: centre midway between entry
    /// and tip, axis -direction normalised, unchecked, severity 0, `isMiniscrew`.
    DentalImplant asImplant() const;
    /// The screw after dragging `handle` by `delta`: the entry is clamped into the volume
    /// box (the tip follows unclamped); a tip drag re-aims the screw and is ignored when
    /// the new axis is shorter than 1e-6 mm or the size is not valid.
    OrthodonticMiniscrew moved(MiniscrewHandle handle, const core::Vec3& delta, const core::Vec3& volumeSize) const;
    /// Turns the in-plane part of the direction toward `point`, keeping the tilt out of
    /// the plane with unit normal `normal`; the entry stays.
    void aim(const core::Vec3& point, const core::Vec3& normal);
    /// True when a part of the screw model (body, neck or head) lies outside the volume box.
    bool extendsBeyondVolume(const core::Vec3& volumeSize) const;
    /// True when the screw can be drawn and edited: a finite direction longer than
    /// 1e-9, a finite entry and a valid size.
    bool isUsable() const;
    /// True when a stored screw may be shown again: a finite entry, a direction of unit
    /// length within 1e-6 and a valid size.
    bool isValidStored() const;

    bool operator==(const OrthodonticMiniscrew&) const = default;
};

/// The stored object: "id", "entryMM", "direction", "size" {"diameter", "length"}.
/// Fails when a number is not finite.
std::expected<nlohmann::json, AnnotationError> miniscrewToJson(const OrthodonticMiniscrew& screw);
/// Reads the stored object as it stands (no normalisation); every key is required.
std::expected<OrthodonticMiniscrew, AnnotationError> miniscrewFromJson(const nlohmann::json& value);

} // namespace quor::planning
