// SPDX-License-Identifier: LicenseRef-Quor
#include "render/VolumeTFPreset.h"

#include <algorithm>

namespace quor::render::VolumeTFPresets {

const std::array<VolumeTFPreset, 10>& allCases()
{
    static const std::array<VolumeTFPreset, 10> cases{
        VolumeTFPreset::teeth,     VolumeTFPreset::bone,  VolumeTFPreset::skin,  VolumeTFPreset::allTissues,
        VolumeTFPreset::grayscale, VolumeTFPreset::xray1, VolumeTFPreset::xray2, VolumeTFPreset::enamel,
        VolumeTFPreset::plastic,   VolumeTFPreset::model};
    return cases;
}

std::optional<VolumeTFPreset> fromRawValue(int value)
{
    for (VolumeTFPreset preset : allCases())
        if (rawValue(preset) == value)
            return preset;
    return std::nullopt;
}

int rawValue(VolumeTFPreset preset)
{
    return static_cast<int>(preset);
}

std::string title(VolumeTFPreset preset)
{
    switch (preset) {
    case VolumeTFPreset::teeth: return "Зубы";
    case VolumeTFPreset::bone: return "Кость";
    case VolumeTFPreset::skin: return "Кожа";
    case VolumeTFPreset::allTissues: return "Все ткани";
    case VolumeTFPreset::grayscale: return "Серый";
    case VolumeTFPreset::xray1: return "X-Ray 1";
    case VolumeTFPreset::xray2: return "X-Ray 2";
    case VolumeTFPreset::enamel: return "Эмаль";
    case VolumeTFPreset::plastic: return "Пластик";
    case VolumeTFPreset::model: return "Модель";
    }
    return {};
}

TransferFunctionDefinition transferFunction(VolumeTFPreset preset, double windowCenter, double windowWidth)
{
    switch (preset) {
    case VolumeTFPreset::teeth:
    case VolumeTFPreset::model: return TransferFunctions::teeth();
    case VolumeTFPreset::bone: return TransferFunctions::bone();
    case VolumeTFPreset::skin: return TransferFunctions::skin();
    case VolumeTFPreset::allTissues: return TransferFunctions::allTissues();
    case VolumeTFPreset::grayscale: return grayscaleTransferFunction(windowCenter, windowWidth);
    case VolumeTFPreset::xray1:
    case VolumeTFPreset::xray2: return TransferFunctions::xray();
    case VolumeTFPreset::enamel: return TransferFunctions::enamel();
    case VolumeTFPreset::plastic: return TransferFunctions::plastic();
    }
    return TransferFunctions::teeth();
}

std::vector<VolumeTFPreset> offeredPresets(bool anatomyContext)
{
    std::vector<VolumeTFPreset> presets;
    for (VolumeTFPreset preset : allCases()) {
        if (preset == VolumeTFPreset::model)
            continue;
        if (preset == VolumeTFPreset::enamel && !anatomyContext)
            continue;
        presets.push_back(preset);
    }
    return presets;
}

VolumeTFPreset fromStoredValue(int storedValue, bool anatomyContext)
{
    VolumeTFPreset preset = VolumeTFPreset::teeth;
    if (storedValue >= 1 && storedValue <= 9)
        preset = fromRawValue(storedValue).value_or(VolumeTFPreset::teeth);
    const auto offered = offeredPresets(anatomyContext);
    return std::ranges::find(offered, preset) != offered.end() ? preset : VolumeTFPreset::teeth;
}

bool isSoftTissue(VolumeTFPreset preset)
{
    return preset == VolumeTFPreset::skin || preset == VolumeTFPreset::allTissues;
}

VolumeTFPreset lensPreset(bool fading, VolumeTFPreset mainPreset)
{
    const bool xrayMain = mainPreset == VolumeTFPreset::xray1 || mainPreset == VolumeTFPreset::xray2;
    return !fading && xrayMain ? VolumeTFPreset::teeth : VolumeTFPreset::xray2;
}

int xrayModeValue(VolumeXRayMode mode)
{
    switch (mode) {
    case VolumeXRayMode::off: return 0;
    case VolumeXRayMode::legacy: return 1;
    case VolumeXRayMode::projection: return 2;
    }
    return 0;
}

} // namespace quor::render::VolumeTFPresets
