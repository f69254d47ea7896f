// SPDX-License-Identifier: LicenseRef-Quor
// The six standard directions of the 3-D camera and the requests that turn the camera to one.
#pragma once

#include "core/Uuid.h"
#include "view3d/VolumeOrientation.h"

#include <array>
#include <optional>
#include <string>

namespace quor::view3d {

/// A standard camera direction; its title is the caption of the standard-view menu.
enum class AnatomicalView { anterior, posterior, leftProfile, rightProfile, top, bottom };

namespace AnatomicalViews {

const std::array<AnatomicalView, 6>& allCases();
/// "Анфас", "Сзади", "Левый профиль", "Правый профиль", "Сверху", "Снизу".
std::string title(AnatomicalView view);
std::optional<AnatomicalView> fromTitle(const std::string& title);

/// The camera rotation that shows the volume from `view`: columns are the screen's right,
/// down and viewing directions in volume axes (right = normalise(f x u), down = f x right).
Float3x3 rotation(AnatomicalView view, const VolumeOrientation& orientation);

} // namespace AnatomicalViews

/// An owner's request to turn the pane's camera: equal requests (same view and id) are one
/// request, so a new id repeats the turn.
struct VolumeCameraViewRequest {
    AnatomicalView view = AnatomicalView::anterior;
    core::Uuid id;
    bool operator==(const VolumeCameraViewRequest&) const = default;
};

} // namespace quor::view3d
