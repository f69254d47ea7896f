// SPDX-License-Identifier: LicenseRef-Quor
// Transfer functions of the ray marcher: control points, the fixed preset curves,
// baking into RGBA8 tables and blending two tables.
#pragma once

#include "render/Float3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quor::render {

/// One control point: a Hounsfield value with its colour (each 0...1) and opacity (0...1).
struct TFPoint {
    float hu = 0.0f;
    Float3 color;
    float alpha = 0.0f;
};

/// A transfer function before baking. `points` need not be sorted; the baked table
/// spans `huMin`...`huMax`. `name` becomes part of the texture label.
struct TransferFunctionDefinition {
    std::string name;
    std::vector<TFPoint> points;
    float huMin = -1000.0f;
    float huMax = 3500.0f;
};

/// Colour and opacity of a function at one HU value.
struct TFSample {
    Float3 color;
    float alpha = 0.0f;
};

/// Samples piecewise-linearly. `points` must be sorted by ascending hu; equal hu values
/// form a step where the earlier point wins. No points give transparent black.
TFSample sampleTransferFunction(const std::vector<TFPoint>& points, float hu);

/// Bakes max(count, 2) RGBA8 entries over huMin...huMax (entry i at
/// huMin + span * i / (entries - 1)). An empty point list gives transparent black.
std::vector<std::uint8_t> bakeTransferFunctionLUT(int count, const std::vector<TFPoint>& points, float huMin,
                                                  float huMax);

/// Bakes A and B and mixes them entry by entry with weight t (0 = A, 1 = B), weighting the
/// colours by the mixed opacities. Used to fade from one preset to another.
std::vector<std::uint8_t> blendTransferFunctionLUTs(const std::vector<TFPoint>& pointsA,
                                                    const std::vector<TFPoint>& pointsB, int count, float aMin,
                                                    float aMax, float bMin, float bMax, float t);

/// The "Серый" function built from a display window (centre, width in HU).
TransferFunctionDefinition grayscaleTransferFunction(double center, double width);

/// The fixed preset curves, built once on first use (thread-safe) and shared for the run.
namespace TransferFunctions {
const TransferFunctionDefinition& teeth();     ///< "Зубы"
const TransferFunctionDefinition& bone();      ///< "Кость"
const TransferFunctionDefinition& skin();      ///< "Кожа"
const TransferFunctionDefinition& allTissues(); ///< "Все ткани"
const TransferFunctionDefinition& xray();      ///< "X-Ray"
const TransferFunctionDefinition& enamel();    ///< "Эмаль"
const TransferFunctionDefinition& plastic();   ///< "Пластик"
} // namespace TransferFunctions

} // namespace quor::render
