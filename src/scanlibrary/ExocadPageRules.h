// SPDX-License-Identifier: LicenseRef-Quor
// The scripts and the navigation rule of the locked-down exocad page view.
#pragma once

#include "scans/ScanStandardView.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <filesystem>

namespace quor::scanlibrary {

/// The scripts and rules the exocad page view applies; plain functions for tests.
namespace ExocadPageRules {
/// Added at document creation: the content-security policy, and `window.open`,
/// `fetch`, `XMLHttpRequest` and `WebSocket` replaced by ones that fail with
/// "Network disabled by Quor ScanViewer".
QString networkLockScript();
/// Added when the document is ready: hides the export's toolbars and menus and
/// makes link clicks do nothing.
QString interfaceHidingScript();
/// Calls the first page function whose name suggests `view` (camera presets).
QString cameraScript(scans::ScanStandardView view);
/// Whether the view may go to `url`: the allowed page itself, or about:, data: and blob:.
bool navigationAllowed(const QUrl& url, const std::filesystem::path& allowedPage);
} // namespace ExocadPageRules

} // namespace quor::scanlibrary
