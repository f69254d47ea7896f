// SPDX-License-Identifier: LicenseRef-Quor
// Built into the scan library and into the exocad page plugin, which both apply these rules.
#include "scanlibrary/ExocadPageRules.h"

#include <QtCore/QStringList>

namespace quor::scanlibrary::ExocadPageRules {

namespace {

// Builds the JavaScript that a page view injects or runs, and decides which URLs it may open. The
// lock and hiding scripts are constant text, while the camera script is assembled for each call
// from the candidate names of a standard view. The navigation rule keeps no state: its caller
// passes the allowed page every time, and an empty path means that no local file is allowed.
QStringList viewNames(scans::ScanStandardView view)
{
    using scans::ScanStandardView;
    switch (view) {
    case ScanStandardView::anterior: return {QStringLiteral("front"), QStringLiteral("anterior"), QStringLiteral("Front")};
    case ScanStandardView::posterior: return {QStringLiteral("back"), QStringLiteral("rear"), QStringLiteral("posterior")};
    case ScanStandardView::leftProfile: return {QStringLiteral("left"), QStringLiteral("Left")};
    case ScanStandardView::rightProfile: return {QStringLiteral("right"), QStringLiteral("Right")};
    case ScanStandardView::top: return {QStringLiteral("top"), QStringLiteral("occlusal"), QStringLiteral("Top")};
    case ScanStandardView::bottom: return {QStringLiteral("bottom"), QStringLiteral("Bottom")};
    }
    // Reached only by a value outside the cases above; the camera script then gets an empty list,
    // matches no function and returns false.
    return {};
}

} // namespace

QString networkLockScript()
{
    // At document creation there may be no head yet, so the policy tag falls back to the root
    // element. The replacements are plain assignments on window and navigator, so they affect page
    // code that looks these names up after the script has run.
    return QStringLiteral(R"JS((function(){
  var meta = document.createElement('meta');
  meta.httpEquiv = 'Content-Security-Policy';
  meta.content = "default-src 'self' data: blob: 'unsafe-inline' 'unsafe-eval'; connect-src 'none'; frame-src 'none'; object-src 'none'; media-src 'none'; font-src 'self' data:; img-src 'self' data: blob:";
  var target = document.head || document.documentElement;
  if (target) target.appendChild(meta);
  var message = 'Network disabled by Quor ScanViewer';
  window.open = function(){ return null; };
  window.fetch = function(){ return Promise.reject(new Error(message)); };
  window.XMLHttpRequest = function(){ throw new Error(message); };
  window.WebSocket = function(){ throw new Error(message); };
  var refuse = function(){ throw new Error(message); };
  var reject = function(){ return Promise.reject(new Error(message)); };
  ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCIceTransport', 'RTCSctpTransport']
    .forEach(function(name){ if (name in window) window[name] = refuse; });
  if (navigator.mediaDevices) {
    navigator.mediaDevices.getUserMedia = reject;
    navigator.mediaDevices.getDisplayMedia = reject;
    navigator.mediaDevices.enumerateDevices = reject;
  }
  navigator.getUserMedia = refuse;
  navigator.webkitGetUserMedia = refuse;
  [window.HTMLIFrameElement, window.HTMLFrameElement].forEach(function(type){
    if (!type) return;
    ['contentWindow', 'contentDocument'].forEach(function(name){
      Object.defineProperty(type.prototype, name, {get: function(){ return null; }, configurable: false});
    });
  });
})();)JS");
}

QString interfaceHidingScript()
{
    // The click handler is registered for the capture phase (the final true), so it runs before
    // handlers on the link itself. closest('a') also catches clicks on elements nested inside a
    // link.
    return QStringLiteral(R"JS((function(){
  var style = document.createElement('style');
  style.textContent =
    "html, body { background: #05070b !important; overflow: hidden !important; }\n" +
    ".dg, .ui-dialog, .ui-widget-overlay, [class*='toolbar' i], [id*='toolbar' i], :not(canvas)[class*='menu' i], [id*='menu' i] { display: none !important; }\n" +
    "canvas { background: #05070b !important; }";
  document.head.appendChild(style);
  document.addEventListener('click', function(event){
    var anchor = event.target && event.target.closest ? event.target.closest('a') : null;
    if (anchor) { event.preventDefault(); event.stopPropagation(); }
  }, true);
})();)JS");
}

QString cameraScript(scans::ScanStandardView view)
{
    QStringList quoted;
    // The names go between single quotes without escaping, so entries of viewNames must not
    // contain quotes or backslashes.
    for (const QString& name : viewNames(view))
        quoted << u'\'' + name + u'\'';
    // Keys and names are compared in lower case and by substring: for the anterior view, a member
    // called "setFrontView" matches "front". Candidates are tried in list order, and a function
    // that throws is skipped in favour of the next match. The script returns true after the first
    // call that does not throw.
    return QStringLiteral("(function(){\n  const names=[") + quoted.join(u',') + QStringLiteral(R"JS(];
  const lower = names.map(function(n){ return n.toLowerCase(); });
  const candidates = [];
  if (window.DentalWebGL) {
    candidates.push(window.DentalWebGL, window.DentalWebGL.GUI, window.DentalWebGL.m_SceneLoader);
  }
  for (const candidate of candidates) {
    if (!candidate) continue;
    for (const key of Object.keys(candidate)) {
      const member = candidate[key];
      if (typeof member !== 'function') continue;
      const k = key.toLowerCase();
      if (!lower.some(function(n){ return k.indexOf(n) >= 0; })) continue;
      try { member.call(candidate); return true; } catch (e) {}
    }
  }
  return false;
})();)JS");
}

bool navigationAllowed(const QUrl& url, const std::filesystem::path& allowedPage)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    // Local files are decided here and never reach the scheme test. With "/s/scene.html" allowed,
    // "/s/./scene.html" passes and "/s/other.html" does not.
    if (url.isLocalFile())
        return !allowedPage.empty() &&
               std::filesystem::path(url.toLocalFile().toStdString()).lexically_normal() == allowedPage.lexically_normal();
    const QString scheme = url.scheme();
    return scheme == QStringLiteral("about") || scheme == QStringLiteral("data") || scheme == QStringLiteral("blob");
}

} // namespace quor::scanlibrary::ExocadPageRules
