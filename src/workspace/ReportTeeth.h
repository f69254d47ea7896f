// SPDX-License-Identifier: LicenseRef-Quor
// Tooth centres and long axes of a series from its tooth labels and sections.
#pragma once

#include "core/Float3.h"
#include "core/Vec3.h"
#include "planning/ImplantNeighbourAxis.h"
#include "teeth/ToothLabel.h"
#include "teeth/ToothSection.h"

#include <optional>
#include <utility>
#include <vector>

namespace quor::workspace {

/// A numbered tooth centre (volume mm).
struct ArchTooth {
    int fdi = 0;
    core::Vec3 center;
};

/// The study's teeth as the reports and the implant tilt read them: the centres of all
/// numbered teeth and one frame (centre, long axis) per tooth whose cells give a frame of
/// at least 8 mm. Pure; any thread.
struct ReportTeeth {
    std::vector<ArchTooth> centers;
    std::vector<planning::ToothFrame> frames;

    /// Position 0...15 of a permanent FDI number along its arch (18...11, 21...28 for the
    /// upper jaw, 48...41, 31...38 for the lower), nothing for another number.
    static std::optional<int> archIndex(int fdi);
    /// The teeth of one jaw (upper: numbers 10...29) with valid numbers, in arch order.
    static std::vector<ArchTooth> arch(bool upper, const std::vector<ArchTooth>& teeth);

    /// The dominant eigenvector (unit) and eigenvalue of a symmetric matrix (rows).
    static std::pair<core::Vec3, double> dominantEigenpair(const std::array<core::Vec3, 3>& matrix,
                                                           const core::Vec3& seed);

    /// A tooth's frame from its cells: the principal direction when it is clearly
    /// elongated, else the expected crown direction; with its length along the axis.
    struct Estimate {
        planning::ToothFrame frame;
        double lengthMM = 0.0;
    };
    static std::optional<Estimate> estimate(int fdi, const std::vector<core::Float3>& points,
                                            const std::vector<ArchTooth>& neighbours, const core::Vec3& up,
                                            const core::Vec3& left);

    /// Frames of every listed tooth, in two passes (the second without the teeth whose
    /// cells gave no usable frame), sorted by number.
    static ReportTeeth build(const std::vector<ArchTooth>& centers,
                             const std::vector<std::pair<int, std::vector<core::Float3>>>& pointLists,
                             const core::Vec3& up, const core::Vec3& left);
    static ReportTeeth fromToothLabels(const std::vector<teeth::ToothLabel>& labels,
                                       const teeth::ToothSections& sections, const core::Vec3& up,
                                       const core::Vec3& left);
};

} // namespace quor::workspace
