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
/// Added at document creation, in every frame it reaches: the content-security policy,
/// and `window.open`, `fetch`, `XMLHttpRequest`, `WebSocket`, the WebRTC peer
/// connections and the camera and microphone requests replaced by ones that fail with
/// "Network disabled by Quor ScanViewer"; a frame's window and document read as null,
/// so the page cannot take fresh functions from a frame it made.
QString networkLockScript();
/// Added when the document is ready: hides the export's toolbars and menus and
/// makes link clicks do nothing.
QString interfaceHidingScript();
/// Calls the first page function whose name suggests `view` (camera presets).
QString cameraScript(scans::ScanStandardView view);
/// The Chromium switch that keeps WebRTC off UDP altogether (no STUN, no UDP relay, no
/// host candidates): WebRTC traffic does not pass the request filter, so this is what
/// stops it below the page. It must be in the engine's flags before the first profile.
inline constexpr char webRtcPolicySwitch[] = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";
/// Whether the view may go to `url`: the allowed page itself, or about:, data: and blob:.
bool navigationAllowed(const QUrl& url, const std::filesystem::path& allowedPage);
} // namespace ExocadPageRules

} // namespace quor::scanlibrary
