// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ExocadHTMLView.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
#include <QtNetwork/QNetworkDatagram>

#include <gtest/gtest.h>

#include <atomic>

namespace quor::scanlibrary {
namespace {

using scans::ScanStandardView;

// Checks the rules as plain functions, with no web engine running: the script text built for a
// view and the yes or no for each URL.
TEST(ExocadPageRules, CameraScriptsAndNavigation)
{
    const QString top = ExocadPageRules::cameraScript(ScanStandardView::top);
    EXPECT_TRUE(top.startsWith(QStringLiteral("(function(){\n  const names=['top','occlusal','Top'];"))) << top.toStdString();
    EXPECT_TRUE(ExocadPageRules::cameraScript(ScanStandardView::posterior).contains(QStringLiteral("['back','rear','posterior']")));

    // Allowed are the page's own file, also when its path is spelled with "..", and about:, data:
    // and blob: URLs. Another file in the same folder, a web address, even on loopback, and an
    // empty URL are refused.
    const std::filesystem::path page = "/library/scan/scene.html";
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"file:///library/scan/scene.html", true},   {"file:///library/scan/../scan/scene.html", true},
        {"file:///library/scan/other.html", false},  {"file:///etc/passwd", false},
        {"about:blank", true},                        {"data:text/plain,x", true},
        {"blob:file:///abc", true},                   {"http://127.0.0.1/", false},
        {"https://example.org/", false},              {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExocadPageRules::navigationAllowed(QUrl(QString::fromUtf8(c.url)), page), c.allowed) << c.url;
}

/// Counts every connection a page manages to open to it.
class WatchingServer : public QTcpServer {
public:
    WatchingServer()
    {
        // Without a port argument the system picks a free one, so tests can run side by side.
        // Callers read it back with serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++connections;
                // A complete, valid answer (two bytes, "ok") lets a request that got through
                // succeed instead of hanging.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            }
        });
    }
    int connections = 0;
};

// Runs the event loop until done() returns true or the time is up, and without a predicate for the
// whole time. It does not report which of the two happened, so callers check the state afterwards.
// A predicate may itself call evaluate(), which spins again inside, so the limit is only tested
// between such calls.
void spin(int milliseconds, const std::function<bool()>& done = {})
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !(done && done())) 
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Turns the callback-based runScript into a blocking call by spinning until the callback has
// stored a value. With no answer in 10 seconds it returns an invalid QVariant, so the caller's
// comparison fails and the test does not hang.
QVariant evaluate(ExocadWebPage& page, const QString& script)
{
    // The optional tells "no answer yet" from an answer that is itself an empty value, such as
    // that of an undefined expression.
    std::optional<QVariant> result;
    page.runScript(script, [&result](const QVariant& v) { result = v; });
    spin(10'000, [&result] { return result.has_value(); });
    return result.value_or(QVariant());
}

TEST(ExocadHTMLView, ThePageReachesNoNetworkAndNoOtherFile)
{
    WatchingServer server;
    ASSERT_TRUE(server.isListening());
    // The port is known only once the server listens, so the server has to exist before the page
    // text is built. Each %1 in the page becomes this host and port.
    const QString origin = QStringLiteral("127.0.0.1:") + QString::number(server.serverPort());
    quor::test::TempDir dir;
    const QString html =
        QStringLiteral("<html><head><link rel='stylesheet' href='http://%1/style.css'></head><body>"
                       "<img src='http://%1/picture.png'>"
                       "<form id='f' action='http://%1/form' method='post'><input name='a' value='b'></form>"
                       "<a id='l' href='http://%1/link'>link</a><div class='toolbar' id='bar'>tools</div>"
                       "<script>"
                       "window.results = {};"
                       "fetch('http://%1/fetch').then(function(){ results.fetch = 'resolved'; },"
                       "  function(e){ results.fetch = e.message; });"
                       "try { new XMLHttpRequest(); results.xhr = 'made'; } catch (e) { results.xhr = e.message; }"
                       "try { new WebSocket('ws://%1/socket'); results.ws = 'made'; } catch (e) { results.ws = e.message; }"
                       "results.open = String(window.open('http://%1/window'));"
                       "</script></body></html>")
            .arg(origin);
    const auto page = dir.write("scene.html", html.toStdString());
    // Declared before the view, so it is destroyed after the view that was given a reference to
    // it.
    ExocadHTMLController controller;
    ExocadHTMLView view(page, controller);
    if (const auto failure = view.failure())
        GTEST_SKIP() << failure->toStdString(); // the plugin is not built without QtWebEngine
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.page());
    // The fetch settles asynchronously, and results.fetch stays undefined, an invalid QVariant,
    // until it does. The window.results guard covers the time before the page's script has run.
    spin(15'000, [&] { return evaluate(*view.page(), QStringLiteral("window.results && window.results.fetch")).isValid(); });
    const QString message = QStringLiteral("Network disabled by Quor ScanViewer");
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("results.fetch")).toString(), message);
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("results.xhr")).toString(), message);
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("results.ws")).toString(), message);
    // A refused window.open returns null, which the page stored as the string "null".
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("results.open")).toString(), QStringLiteral("null"));
    // The export's toolbars are hidden, and link clicks do nothing.
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("getComputedStyle(document.getElementById('bar')).display")).toString(),
              QStringLiteral("none"));
    // Tries three ways of leaving the page: a link, a form post and a jump to another local file.
    // The closing "true" gives the script a plain value to return.
    evaluate(*view.page(), QStringLiteral("document.getElementById('l').click(); document.getElementById('f').submit();"
                                          "location.href = 'file:///etc/hostname'; true"));
    // Navigation starts only after the script has returned, so it gets time to happen before the
    // address is checked.
    spin(1500);
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("location.href")).toString(),
              QUrl::fromLocalFile(QString::fromStdString(page.string())).toString());
    // Checked after every attempt, so it also covers the stylesheet, the image, the link and the
    // form, which leave no entry in results.
    EXPECT_EQ(server.connections, 0);

    // The same URL does not reload; the controller drives the page and takes pictures.
    evaluate(*view.page(), QStringLiteral("window.marker = 7; true"));
    // The marker lives in the window object, so a reload would drop it and toInt() would give 0
    // instead of 7.
    view.setURL(page);
    spin(500);
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("window.marker")).toInt(), 7);
    // Stands in for the export's own viewer object. Only setOcclusalView exists, so "top" is
    // recorded only if the top view is mapped to that function.
    evaluate(*view.page(), QStringLiteral("window.DentalWebGL = { GUI: { setOcclusalView: function(){ window.called = 'top'; } } }; true"));
    controller.callViewerFunction(ScanStandardView::top);
    // callViewerFunction gives no result back, so its effect is polled in the page.
    spin(5'000, [&] { return evaluate(*view.page(), QStringLiteral("window.called")).toString() == QStringLiteral("top"); });
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("window.called")).toString(), QStringLiteral("top"));
    bool pictured = false;
    controller.snapshot([&pictured](const QImage& image) { pictured = !image.isNull(); });
    // No events are processed in between, so the snapshot callback must have run before snapshot()
    // returned.
    EXPECT_TRUE(pictured);
}

/// Counts the datagrams a page manages to send to it (a STUN server's port).
class WatchingUdpPort : public QUdpSocket {
public:
    WatchingUdpPort()
    {
        // Port 0 asks the system for a free port, read back with localPort().
        bind(QHostAddress::LocalHost, 0);
        connect(this, &QUdpSocket::readyRead, this, [this] {
            // readyRead is not emitted again while a datagram is left unread, so the queue has to
            // be emptied here or later ones would go uncounted.
            while (hasPendingDatagrams()) {
                receiveDatagram();
                ++datagrams;
            }
        });
    }
    int datagrams = 0;
};

TEST(ExocadHTMLView, WebRTCReachesNoServerAndAsksForNoCameraOrMicrophone)
{
    WatchingServer turn;
    WatchingUdpPort stun;
    ASSERT_TRUE(turn.isListening());
    // An unbound socket would receive nothing, and a count of zero would then prove nothing. The
    // same holds for the listening check on the TCP side.
    ASSERT_EQ(stun.state(), QAbstractSocket::BoundState);
    // The page tries its peer connections (its own, the prefixed one, a frame's through
    // the frame element) towards a STUN server and a TURN server over TCP, and the
    // camera. A blank frame's window reached by index still holds the engine's own
    // constructor: it may make a connection, but no UDP leaves the engine.
    const QString html =
        QStringLiteral("<html><body><script>"
                       "window.results = {refused: [], made: 0, media: 'pending'};"
                       "var servers = {iceServers: [{urls: 'stun:127.0.0.1:%1'},"
                       "  {urls: 'turn:127.0.0.1:%2?transport=tcp', username: 'u', credential: 'c'}]};"
                       "function connect(name, make, iceServers) {"
                       "  try {"
                       "    var pc = new (make())(iceServers); results.made++;"
                       "    pc.createDataChannel('x');"
                       "    pc.createOffer().then(function(o){ return pc.setLocalDescription(o); });"
                       "  } catch (e) { results.refused.push(name + ': ' + e.message); }"
                       "}"
                       "var frame = document.createElement('iframe'); document.body.appendChild(frame);"
                       "connect('page', function(){ return RTCPeerConnection; }, servers);"
                       "connect('prefixed', function(){ return webkitRTCPeerConnection; }, servers);"
                       "connect('frame', function(){ return frame.contentWindow.RTCPeerConnection; }, servers);"
                       "connect('indexed frame', function(){ return window[0].RTCPeerConnection; },"
                       "  {iceServers: [{urls: 'stun:127.0.0.1:%1'}]});"
                       "try { navigator.mediaDevices.getUserMedia({video: true, audio: true})"
                       "  .then(function(){ results.media = 'granted'; }, function(e){ results.media = e.message; }); }"
                       "catch (e) { results.media = e.message; }"
                       "</script></body></html>")
            .arg(stun.localPort())
            .arg(turn.serverPort());
    quor::test::TempDir dir;
    const auto page = dir.write("scene.html", html.toStdString());
    ExocadHTMLController controller;
    ExocadHTMLView view(page, controller);
    if (const auto failure = view.failure())
        GTEST_SKIP() << failure->toStdString();
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.page());
    // The camera request ends in a promise or an exception, and both replace 'pending', so this
    // wait covers either way.
    spin(15'000, [&] {
        return evaluate(*view.page(), QStringLiteral("window.results && results.media !== 'pending'")).toBool();
    });
    // Gathering reaches a server within this time when it may.
    spin(4'000);
    EXPECT_EQ(stun.datagrams, 0);
    EXPECT_EQ(turn.connections, 0);
    const QString message = QStringLiteral("Network disabled by Quor ScanViewer");
    // Refusals are stored in the order of the attempts, so the first two entries belong to the
    // page's own constructor and the prefixed one. Both must fail with the exact message.
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("results.refused.slice(0, 2).join('|')")).toString(),
              QStringLiteral("page: ") + message + QStringLiteral("|prefixed: ") + message);
    // For the frame only the name is compared, not the reason. The fallback to '' makes a missing
    // third entry fail here, as would one from the indexed frame.
    EXPECT_TRUE(evaluate(*view.page(), QStringLiteral("results.refused[2] || ''")).toString().startsWith(
        QStringLiteral("frame: ")));
    EXPECT_EQ(evaluate(*view.page(), QStringLiteral("results.media")).toString(), message);
}

// Both calls must return without a view attached. The snapshot callback is not called at all, not
// even with a null image, so a caller cannot count on getting an answer.
TEST(ExocadHTMLView, AControllerWithoutAViewDoesNothing)
{
    ExocadHTMLController controller;
    bool called = false;
    controller.snapshot([&called](const QImage&) { called = true; });
    controller.callViewerFunction(ScanStandardView::anterior);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace quor::scanlibrary
