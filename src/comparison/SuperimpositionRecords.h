// SPDX-License-Identifier: LicenseRef-Quor
// The plain records of a superimposition: display choice, fit quality, point pairs, snapshot.
#pragma once

#include "comparison/SuperimpositionTransform.h"
#include "core/Uuid.h"
#include "core/Vec3.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quor::comparison {

/// Which studies the comparison panes show; named "both", "baseOnly", "overlayOnly".
enum class SuperimpositionDisplay { both, baseOnly, overlayOnly };

std::string_view superimpositionDisplayName(SuperimpositionDisplay display);
std::optional<SuperimpositionDisplay> superimpositionDisplayFromName(std::string_view name);

/// Quality of the last point-pair solve: residuals in mm and the number of pairs.
struct SuperimpositionFit {
    double rmsMM = 0.0;
    double maxErrorMM = 0.0;
    int pairCount = 0;
    bool operator==(const SuperimpositionFit&) const = default;
};

/// One landmark marked in both studies, each point in its own volume's millimetres, so a
/// pair stays valid when the transform changes.
struct SuperimpositionPointPair {
    core::Uuid id;
    core::Vec3 baseMM;
    core::Vec3 overlayMM;
    bool operator==(const SuperimpositionPointPair&) const = default;
};

/// What one undo step of the superimposition restores.
struct SuperimpositionSnapshot {
    SuperimpositionTransform transform;
    bool isConfirmed = false;
    std::vector<SuperimpositionPointPair> pairs;
    std::optional<SuperimpositionFit> fit;
    std::optional<double> autoScore;
    std::optional<double> autoInitialScore;
    bool operator==(const SuperimpositionSnapshot&) const = default;
};

} // namespace quor::comparison
