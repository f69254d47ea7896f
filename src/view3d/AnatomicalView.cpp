// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/AnatomicalView.h"

namespace quor::view3d::AnatomicalViews {

namespace {

// A standard view as two perpendicular unit vectors in patient axes: x to the left, y to the back,
// z to the head. rotation takes their cross product, so they must not be parallel.
struct Direction {
    Float3 view; ///< from the eye into the patient, LPS
    Float3 up;   ///< LPS
};

Direction direction(AnatomicalView view)
{
    switch (view) {
    // The eye is in front of the patient and looks towards the back, hence +y.
    case AnatomicalView::anterior: return {{0, 1, 0}, {0, 0, 1}};
    case AnatomicalView::posterior: return {{0, -1, 0}, {0, 0, 1}};
    case AnatomicalView::leftProfile: return {{-1, 0, 0}, {0, 0, 1}};
    case AnatomicalView::rightProfile: return {{1, 0, 0}, {0, 0, 1}};
    // From above and below the line of sight runs along z, so z cannot be up; -y puts the
    // patient's front at the top of the screen.
    case AnatomicalView::top: return {{0, 0, -1}, {0, -1, 0}};
    case AnatomicalView::bottom: return {{0, 0, 1}, {0, -1, 0}};
    }
    // Reached only for a value outside the enum, which is shown from the front.
    return {{0, 1, 0}, {0, 0, 1}};
}

} // namespace

// fromTitle searches this list, so a view missing here cannot be found by its title.
const std::array<AnatomicalView, 6>& allCases()
{
    static const std::array<AnatomicalView, 6> cases{AnatomicalView::anterior, AnatomicalView::posterior,
                                                     AnatomicalView::leftProfile, AnatomicalView::rightProfile,
                                                     AnatomicalView::top, AnatomicalView::bottom};
    return cases;
}

std::string title(AnatomicalView view)
{
    switch (view) {
    case AnatomicalView::anterior: return "Анфас";
    case AnatomicalView::posterior: return "Сзади";
    case AnatomicalView::leftProfile: return "Левый профиль";
    case AnatomicalView::rightProfile: return "Правый профиль";
    case AnatomicalView::top: return "Сверху";
    case AnatomicalView::bottom: return "Снизу";
    }
    return {};
}

// The match is exact, and titles must stay distinct for the way back to be unique.
std::optional<AnatomicalView> fromTitle(const std::string& text)
{
    for (AnatomicalView view : allCases())
        if (title(view) == text)
            return view;
    return std::nullopt;
}

Float3x3 rotation(AnatomicalView view, const VolumeOrientation& orientation)
{
    const Direction d = direction(view);
    const Float3 f = orientation.toVolume(d.view);
    const Float3 w = orientation.toVolume(d.up);
    // With volume axes equal to the patient's, the anterior view has f = (0,1,0) and w = (0,0,1),
    // so r = (1,0,0): the patient's left is on the right of the screen.
    const Float3 r = f.cross(w).normalized();
    Float3x3 m;
    m.columns[0] = r;
    // In the same example this gives (0,0,-1), towards the feet. Only r is normalised, so the
    // matrix is a pure rotation as long as toVolume keeps lengths and right angles.
    m.columns[1] = f.cross(r);
    m.columns[2] = f;
    return m;
}

} // namespace quor::view3d::AnatomicalViews
