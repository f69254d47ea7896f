// SPDX-License-Identifier: LicenseRef-Quor
// The rendering presets of the 3-D view and the x-ray rendering mode.
#pragma once

#include "render/TransferFunction.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quor::render {

/// A rendering preset. The raw values are the integers kept in the settings; `xray1`
/// carries 9 and `xray2` 5, so a stored 5 means `xray2`.
enum class VolumeTFPreset {
    teeth = 0,
    bone = 1,
    skin = 2,
    allTissues = 3,
    grayscale = 4,
    xray1 = 9,
    xray2 = 5,
    enamel = 6,
    plastic = 7,
    model = 8,
};

/// How the ray marcher shows the volume: surfaces, or one of two x-ray looks.
enum class VolumeXRayMode { off, legacy, projection };

namespace VolumeTFPresets {

/// Every case, in menu order: teeth, bone, skin, allTissues, grayscale, xray1, xray2, enamel, plastic, model.
const std::array<VolumeTFPreset, 10>& allCases();

/// The preset of a raw value 0...9, or nothing outside it.
std::optional<VolumeTFPreset> fromRawValue(int rawValue);
int rawValue(VolumeTFPreset preset);

/// The Russian menu title ("Зубы", "Кость", ...).
std::string title(VolumeTFPreset preset);

/// The preset's transfer function; only `grayscale` uses the window (centre, width in HU).
TransferFunctionDefinition transferFunction(VolumeTFPreset preset, double windowCenter, double windowWidth);

/// The presets the user may choose: every case but `model`; `enamel` only in the anatomy context.
std::vector<VolumeTFPreset> offeredPresets(bool anatomyContext);

/// Reads a stored setting: 1...9 becomes that preset when it is offered in the context,
/// anything else `teeth`.
VolumeTFPreset fromStoredValue(int storedValue, bool anatomyContext);

bool isSoftTissue(VolumeTFPreset preset);

/// The preset shown inside the x-ray lens: `teeth` when no fade runs and the main preset
/// is an x-ray preset, otherwise `xray2`.
VolumeTFPreset lensPreset(bool fading, VolumeTFPreset mainPreset);

/// The integer of the ray-march block: off 0, legacy 1, projection 2.
int xrayModeValue(VolumeXRayMode mode);

} // namespace VolumeTFPresets

} // namespace quor::render
