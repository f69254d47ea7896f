// SPDX-License-Identifier: LicenseRef-Quor
// The teeth of one study as the reports and the tooth-aligned views read them.
#pragma once

#include "teeth/ToothFrame.h"
#include "teeth/ToothLabel.h"
#include "teeth/ToothSection.h"

#include "core/Float3.h"
#include "core/Vec3.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace quor::teeth {

/// The study's numbered teeth: the centres of all labelled teeth (without those whose
/// points gave no usable frame) and one frame of at least 8 mm per FDI number, sorted by
/// number. Value; pure functions; any thread.
struct ReportTeeth {
    std::vector<ArchTooth> centers;
    std::vector<ToothFrame> frames;

    /// A frame shorter than this is not trusted.
    static constexpr double kMinLengthMM = 8.0;

    static ReportTeeth empty() { return {}; }
    bool isEmpty() const { return centers.empty() && frames.empty(); }

    /// Position 0...15 of a permanent FDI number along its arch, from the patient's right
    /// distal end (18, 48) to the left one (28, 38); nothing for another number.
    static std::optional<int> archIndex(int fdi);
    /// Whether the number belongs to the upper jaw (10...29).
    static bool isUpper(int fdi) { return fdi >= 10 && fdi <= 29; }
    /// The teeth of one jaw with valid numbers, in arch order (stable).
    static std::vector<ArchTooth> arch(bool upper, const std::vector<ArchTooth>& teeth);

    using Matrix = std::array<core::Vec3, 3>; ///< rows of a symmetric matrix
    /// 200 power steps from `seed`; the vector and its Rayleigh quotient (0 when the
    /// product vanishes).
    static std::pair<core::Vec3, double> powerIteration(const Matrix& matrix, const core::Vec3& seed);
    /// The best of the power iterations from `seed` (when not null) and the three axes.
    static std::pair<core::Vec3, double> dominantEigenpair(const Matrix& matrix, const core::Vec3& seed);

    /// Frames of every listed tooth in two passes: the second pass leaves out of the
    /// neighbours the teeth whose points gave no usable frame. The first point list of
    /// each number counts.
    static ReportTeeth build(const std::vector<ArchTooth>& centers,
                             const std::vector<std::pair<int, std::vector<core::Float3>>>& pointLists,
                             const core::Vec3& up, const core::Vec3& left);
    /// `build` over the labels' centroids and the sections of the labels that have one.
    static ReportTeeth fromToothLabels(const std::vector<ToothLabel>& labels, const ToothSections& sections,
                                       const core::Vec3& up, const core::Vec3& left);
    /// The frame of the tooth at `point`: among the frames whose centre lies within
    /// max(6, length / 2) mm, the one whose axis (between the tooth's ends) passes
    /// nearest; the earlier frame on a tie.
    static std::optional<ToothFrame> frameNear(const std::vector<ToothFrame>& frames, const core::Vec3& point);
};

} // namespace quor::teeth
