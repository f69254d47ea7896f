// SPDX-License-Identifier: LicenseRef-Quor
// The inbox's notifications: their texts, and what reaches a notification server on a private bus.
#include "inboxui/ForegroundBanner.h"
#include "inboxui/InboxNotices.h"
#include "platform/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtDBus/QDBusAbstractAdaptor>
#include <QtDBus/QDBusConnection>

#include <cstdlib>

namespace quor::inboxui {
namespace {

using Sender = inbox::InboxSender;
using Receiver = inbox::InboxReceiver;

// A shipment is announced only once it has ended, well or badly. The identifier is built from the
// shipment's own id, so later notices about the same shipment can replace earlier ones.
TEST(InboxNotices, ShipmentTexts)
{
    const core::Uuid id = core::Uuid::random();
    const Sender::Shipment sending{id, "Иванов", "КТ", "123459", Sender::Sending{0.5}};
    EXPECT_FALSE(shipmentNotice(sending));
    const Sender::Shipment sent{id, "Иванов", "КТ", "123459", Sender::Sent{}};
    EXPECT_EQ(shipmentNotice(sent), (Notice{"outbox-" + id.toString(), "КТ отправлен", "Иванов — коллеге 123 459"}));
    const std::string offline = inbox::inboxSendFailureMessage(inbox::InboxSendFailure::offline);
    const Sender::Shipment failed{id, "Иванов", "КТ", "123459", Sender::Failed{offline, true}};
    EXPECT_EQ(shipmentNotice(failed)->title, "КТ не отправлен");
    // After a failure the body is the usual line, then a full stop and the text for that failure.
    EXPECT_EQ(shipmentNotice(failed)->body,
              "Иванов — коллеге 123 459. Нет связи с сервером. Проверьте интернет и повторите.");
}

// Follows one parcel through its phases by changing `phase` in place: Waiting and Received give a
// notice, Queued gives none.
TEST(InboxNotices, DeliveryTexts)
{
    Receiver::Delivery delivery;
    delivery.item.item = "p1";
    delivery.item.fromQuor = true;
    delivery.meta = inbox::InboxMeta{};
    delivery.meta->studies = {{"Иванов", "", "CT", ""}};
    delivery.meta->sender = "Др. <Петров>";
    delivery.meta->note = "срочно";
    delivery.phase = Receiver::Waiting{};
    const auto waiting = Receiver::noticeOf(delivery);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->identifier, "inbox-p1");
    EXPECT_EQ(waiting->title, "Пришёл КТ");
    // The angle brackets in the sender's name are still raw at this point, as escaping belongs to
    // ForegroundBanner. The note goes on a line of its own.
    EXPECT_EQ(waiting->body, "Иванов от Др. <Петров> — нажмите «Принять» в библиотеке Quor\n«срочно»");
    delivery.phase = Receiver::Received{};
    EXPECT_EQ(Receiver::noticeOf(delivery)->title, "КТ получен");
    delivery.item.fromQuor.reset(); // not sent from Quor: no sender name, no note
    EXPECT_EQ(Receiver::noticeOf(delivery)->body, "Иванов — в библиотеке Quor");
    delivery.phase = Receiver::Queued{};
    EXPECT_FALSE(Receiver::noticeOf(delivery));
    // All three characters that matter in markup are replaced, and the ampersand of an entity is
    // not escaped a second time.
    EXPECT_EQ(ForegroundBanner::escaped("a<b>&c"), QStringLiteral("a&lt;b&gt;&amp;c"));
}

// A notification server of our own, on its own connection to the private bus.
class FakeNotifications : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // An adaptor exports its slots through its parent object, so the parent is what gets
    // registered on the bus.
    explicit FakeNotifications(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    struct Call {
        uint replaces;
        QString summary;
        QString body;
    };
    std::vector<Call> calls;
public slots:
    // The parameter types and their order have to match the desktop notification interface, or the
    // bus call would not find this slot. Only the fields the test looks at are kept.
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        calls.push_back({replaces, summary, body});
        // The call is stored before the number is worked out, so the first notification gets 40 +
        // 1 = 41. A replacing call gets back the number it came with, as a real server would
        // answer.
        return replaces ? replaces : static_cast<uint>(40 + calls.size());
    }
};

// Runs the event loop while waiting, because bus calls and their answers arrive as events. The
// condition is tested once more at the end, so success in the last pass counts. A condition that
// is never true turns this into a plain pause that still handles events.
bool waitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Must run with a private session bus, otherwise it would claim the notification name on the
// user's own. The function returns void because the ASSERT macros leave it with a bare return.
void exerciseServer()
{
    QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-server"));
    QObject root;
    // Owned by `root`, so it is not deleted here.
    auto* fake = new FakeNotifications(&root);
    // The object is registered before the name, so that whoever sees the service on the bus also
    // finds the object behind it.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &root));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    ForegroundBanner banner(QDBusConnection::sessionBus());
    banner.post("inbox-p1", "Пришёл КТ", "Иванов от <b>Петров</b> — нажмите «Принять» в библиотеке Quor");
    ASSERT_TRUE(waitUntil([&] { return fake->calls.size() == 1; }));
    waitUntil([] { return false; }, 300); // let the answer come back
    // By now the banner has the number 41 for "inbox-p1" and sends it as the notification to
    // replace. "outbox-x" is new to it and goes out with 0.
    banner.post("inbox-p1", "КТ получен", "Иванов — в библиотеке Quor");
    banner.post("outbox-x", "КТ отправлен", "Иванов — коллеге 123 459");
    ASSERT_TRUE(waitUntil([&] { return fake->calls.size() == 3; }));
    EXPECT_EQ(fake->calls[0].replaces, 0u);
    EXPECT_EQ(fake->calls[0].summary, QStringLiteral("Пришёл КТ"));
    EXPECT_EQ(fake->calls[0].body,
              QStringLiteral("Иванов от &lt;b&gt;Петров&lt;/b&gt; — нажмите «Принять» в библиотеке Quor"));
    EXPECT_EQ(fake->calls[1].replaces, 41u); // the same parcel: replaces the first
    EXPECT_EQ(fake->calls[2].replaces, 0u);
}

// The test starts its own binary a second time under dbus-run-session, filtered to this one test.
// The environment variable tells the child to do the real work and also keeps it from starting yet
// another child.
TEST(ForegroundBanner, PostsToTheNotificationServerAndReplacesByIdentifier)
{
    if (std::getenv("QUOR_INBOXUI_BUS_CHILD")) {
        exerciseServer();
        return;
    }
    if (std::system("command -v dbus-run-session >/dev/null") != 0)
        GTEST_SKIP() << "dbus-run-session missing (scripts/bootstrap installs dbus)";
    quor::test::TempDir dir;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "QUOR_INBOXUI_BUS_CHILD=1 dbus-run-session -- " + self +
                                " --gtest_filter=ForegroundBanner.PostsToTheNotificationServerAndReplacesByIdentifier > " + (dir / "log").string() + " 2>&1";
    // The child exits with 0 only if its checks passed. Its output went to the log, which is
    // printed here on failure.
    EXPECT_EQ(std::system(command.c_str()), 0) << quor::test::TempDir::read(dir / "log");
}

// The named connection was never opened, so neither post can reach a server; two failed posts must
// still leave a single line in the log.
TEST(ForegroundBanner, WithoutAServerOneLogLine)
{
    std::vector<std::string> lines;
    platform::setLogCaptureSink([&](const platform::LogRecord& record) { lines.push_back(record.message); });
    ForegroundBanner banner(QDBusConnection(QStringLiteral("no-bus")));
    banner.post("inbox-p1", "Пришёл КТ", "x");
    banner.post("inbox-p2", "Пришёл КТ", "y");
    waitUntil([&] { return !lines.empty(); });
    // Waits on after the first line, so that a second one would have time to arrive and fail the
    // count.
    waitUntil([] { return false; }, 200);
    // The sink refers to the local `lines` and is removed before the assertions, since a failed
    // ASSERT returns from the test at once.
    platform::setLogCaptureSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Уведомления недоступны"), std::string::npos);
}

} // namespace
} // namespace quor::inboxui

#include "InboxNoticesTest.moc"
