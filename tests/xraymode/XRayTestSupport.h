// SPDX-License-Identifier: LicenseRef-Quor
// Image files, scratch libraries and event-loop waits for the X-ray mode's tests.
#pragma once

#include "xraymode/XRayWorkspace.h"

#include <QtGui/QImage>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quor::xraymode::test {

/// Runs the event loop until `done` holds or `ms` pass; gives `done()`.
bool waitUntil(const std::function<bool()>& done, int ms = 10'000);

/// A grey picture whose pixel (x, y) is (x + 2y) mod 256.
QImage grayPicture(int width, int height);
/// Writes `image` in `format` ("PNG", "TIFF", "JPEG"); the file's path.
std::filesystem::path writeImage(const std::filesystem::path& file, const QImage& image, const char* format);
/// A 16-bit grey TIFF of `width` samples per row with the given samples.
std::filesystem::path writeGray16Tiff(const std::filesystem::path& file, int width, int height,
                                      const std::vector<std::uint16_t>& samples);
/// A TIFF with two pages.
std::filesystem::path writeTwoPageTiff(const std::filesystem::path& file);

/// A file image loaded from a small PNG written under `folder`.
XRayImage pngImage(const std::filesystem::path& folder, const std::string& title);

/// Stores a card with `names.size()` images titled by `names` (PNG sources), oldest first.
xray::XRayPatient storeCard(const xray::XRayLibrary& library, const std::string& name,
                            const std::vector<std::string>& titles, const std::filesystem::path& scratch);

} // namespace quor::xraymode::test
