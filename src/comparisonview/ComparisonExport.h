// SPDX-License-Identifier: LicenseRef-Quor
// The comparison picture: both studies side by side, or the superimposition, at 1600 x 1000.
#pragma once

#include <QImage>

#include <chrono>
#include <optional>
#include <string>

namespace quor::comparisonview {

class ComparisonView;

/// "Сравнение_" and the UTC time as 2025-01-31T09-05-07Z (no ":" in a file name).
std::string comparisonExportName(std::chrono::system_clock::time_point now);
/// The title of a superimposed picture: "<left>  +  <right> (янтарный)".
std::string superimposedExportTitle(const std::string& left, const std::string& right);

/// The picture of the screen's comparison, 1600 x 1000 pixels, drawn off screen from the
/// sides' present views with the shared window; nothing unless both sides show their series.
std::optional<QImage> renderComparisonPicture(const ComparisonView& view);

} // namespace quor::comparisonview
