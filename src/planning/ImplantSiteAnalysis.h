// SPDX-License-Identifier: LicenseRef-Quor
// The bone, cavities and neighbouring roots around a planned implant.
#pragma once

#include "planning/ModelCavities.h"

#include <optional>
#include <string>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::planning {

struct DentalImplant;
struct ModelBone;
struct ToothRootMap;

/// The site check of one implant: bone wall thickness around its side, how far it
/// leaves the bone, air beyond the apex (sinus, nose, floor), the image edge and the
/// nearest neighbouring root, condensed into a severity (0 nothing to remark,
/// 1 caution, 2 serious) and Russian findings in a fixed order. Plain value.
struct ImplantSiteAnalysis {
    std::optional<double> thinnestWallMM;
    double exitDepthMM = 0.0;
    bool apexInAir = false;
    std::optional<double> apexToAirMM;
    std::optional<double> adjacentToothMM;
    std::optional<int> adjacentToothFDI;
    std::optional<ModelCavities::Cavity> floorCavity;
    bool boneByModel = false;
    int severity = 0;
    std::vector<std::string> warnings;

    bool operator==(const ImplantSiteAnalysis&) const = default;

    static ImplantSiteAnalysis empty() { return {}; }

    /// The inputs besides the implant and the volume; each may be absent.
    struct Context {
        /// Whether densities are HU; absent: `looksLikeHounsfield` decides.
        std::optional<bool> isCalibrated;
        const ToothRootMap* rootMap = nullptr;
        const ModelCavities* cavities = nullptr;
        const ModelBone* bone = nullptr;
    };

    /// Samples the implant's surface in the volume's densities (bone at 150 or more,
    /// air below -300, dense above 2200) and the segmentation's answers where given.
    /// Reads the voxels without copying; pure, any thread.
    static ImplantSiteAnalysis evaluateSite(const DentalImplant& implant, const volume::Volume& volume,
                                            const Context& context);

    /// Whether the lead finding comes from the segmentation (the remarks then ask
    /// the user to check against the image).
    bool leadWarningRestsOnModel() const;

    /// "Близко к дну пазухи: 1.2 мм" / "Близко к дну носа: 1.2 мм".
    static std::string floorProximityText(ModelCavities::Cavity cavity, const std::string& valueText);
    /// "%.1f" of floor(value x 10) / 10.
    static std::string tenthText(double value);
};

/// Whether at least 1 % of about 200,000 evenly spaced voxels lie at or below -500
/// after rescale: a scan in Hounsfield units shows air that low.
bool looksLikeHounsfield(const volume::Volume& volume);

} // namespace quor::planning
