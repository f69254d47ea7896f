// SPDX-License-Identifier: LicenseRef-Quor
// The millimetre ruler beside a ceph image and the titles of the slab choices.
#pragma once

#include <string>
#include <vector>

namespace quor::volume {

/// Ticks of the millimetre ruler drawn beside a ceph projection. Pure functions.
class CephRuler {
public:
    struct Tick {
        double mm = 0.0;
        /// Distance in pixels from the ruler's origin.
        float offset = 0.0F;
        bool major = false;
        bool operator==(const Tick&) const = default;
    };

    /// A tick every 10 mm from 0 up to the ruler's length in mm, major every 50 mm.
    /// Empty unless both arguments are positive and finite.
    static std::vector<Tick> ticks(double lengthPixels, double pixelsPerMM);

    /// The title of a slab thickness choice: "Полный объём" for 0, "Центральный слой N мм"
    /// for 20, 40, 60 and 100, otherwise the whole millimetres followed by " мм".
    static std::string label(double slabMM);
};

} // namespace quor::volume
