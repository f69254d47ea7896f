// SPDX-License-Identifier: LicenseRef-Quor
// Two workstations and the inbox service on 127.0.0.1, driven through the sidebar the
// program builds: a study of one library is sent from the send panel and lands in the
// other library once accepted in the arrivals list.
#include "DicomSeriesFixture.h"
#include "FakeInboxService.h"
#include "InboxWorkstation.h"
#include "ShellOpenHarness.h"
#include "app/InboxWiring.h"
#include "desktop/UserDefaults.h"
#include "home/SidebarListModel.h"
#include "home/SidebarView.h"
#include "inboxui/InboxButton.h"
#include "inboxui/InboxLists.h"
#include "inboxui/InboxNotices.h"
#include "inboxui/InboxSendPanel.h"
#include "library/InboxSwitch.h"
#include "support/TempDir.h"
#include "support/TypeText.h"
#include "ui/QuorButton.h"
#include "ui/QuorTextField.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quor::app::test {
namespace {

namespace fs = std::filesystem;
using inbox::test::FakeInboxService;

/// One workstation: its own study library, settings, key store and inbox, and the
/// sidebar with the inbox parts the program adds. Notifications are noted, not posted.
class Station {
public:
    Station(FakeInboxService& service, const std::string& email, const fs::path& folder)
        : m_defaults(QString::fromStdString((folder / "defaults.ini").string())), m_recent(m_defaults),
          m_studies(folder / "library"), m_inbox(service, email, folder / "inbox")
    {
        restart();
        inbox::InboxServices& services = *m_inbox.services;
        services.receiver().notify = [this](const inbox::InboxReceiver::Delivery& delivery) {
            if (auto notice = inbox::InboxReceiver::noticeOf(delivery))
                notices.push_back(notice->title);
        };
        services.sender().notify = [this](const inbox::InboxSender::Shipment& shipment) {
            if (auto notice = inboxui::shipmentNotice(shipment))
                notices.push_back(notice->title + ": " + notice->body);
        };
    }

    /// Quits and starts again: the store lists the library as it now is.
    void restart()
    {
        m_sidebar.reset();
        m_store.reset();
        library::LibraryStore::Services services = scratchLibraryServices(m_studies, m_recent);
        services.archive = [this](const std::vector<dicom::DicomPatientPtr>& patients, const fs::path& folder,
                                  std::function<void()> done) {
            ++m_copiesAsked;
            m_studies.archive(patients, folder, [this, done = std::move(done)] {
                ++m_copiesDone;
                done();
            });
        };
        m_store = std::make_unique<library::LibraryStore>(std::move(services));
        m_sidebar = std::make_unique<home::SidebarView>(*m_store, &library::InboxSwitch::shared());
        installInboxSidebar(*m_sidebar, *m_store, [this]() -> inbox::InboxServices& { return *m_inbox.services; });
        m_sidebar->resize(330, 900);
        m_sidebar->show();
        // The program starts the receiver once the store is ready: the real importer.
        m_inbox.services->receiver().start(*m_store);
    }

    /// Opens `folder` as the user does and waits until its copy into the library is done.
    bool importStudy(const fs::path& folder)
    {
        bool opened = false;
        m_store->importFolder(folder, folder, false, false, [&opened](const dicom::DicomSeriesPtr&) { opened = true; });
        return ShellOpenHarness::runUntil([&] { return opened && m_copiesAsked > 0 && m_copiesDone == m_copiesAsked; },
                                          60000);
    }

    library::LibraryStore& store() { return *m_store; }
    home::SidebarView& sidebar() { return *m_sidebar; }
    inbox::InboxServices& inbox() { return *m_inbox.services; }
    const library::StudyLibrary& studies() const { return m_studies; }
    template <typename T>
    T& part()
    {
        T* found = m_sidebar->findChild<T*>();
        if (!found)
            throw std::runtime_error("the sidebar lacks an inbox part");
        return *found;
    }

    std::vector<std::string> notices;

private:
    desktop::UserDefaults m_defaults;
    library::RecentItems m_recent;
    library::StudyLibrary m_studies;
    inbox::test::Workstation m_inbox;
    int m_copiesAsked = 0;
    int m_copiesDone = 0;
    std::unique_ptr<library::LibraryStore> m_store;
    std::unique_ptr<home::SidebarView> m_sidebar;
};

/// Presses the button titled `title` inside `parent`; false when there is none.
bool press(QWidget& parent, const QString& title)
{
    for (ui::QuorButton* button : parent.findChildren<ui::QuorButton*>())
        if (button->title() == title && button->isVisible() && button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    return false;
}

void type(ui::QuorTextField& field, const QString& text)
{
    field.setText({});
    quor::test::typeText(field.editor(), text);
}

std::multiset<std::string> filesUnder(const fs::path& root)
{
    std::multiset<std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".dcm") {
            std::ifstream in(entry.path(), std::ios::binary);
            contents.insert(std::string(std::istreambuf_iterator<char>(in), {}));
        }
    return contents;
}

class InboxThroughScreensTest : public ::testing::Test {
protected:
    static constexpr char password[] = "пароль приёма";

    void SetUp() override
    {
        // The administrator's settings of this test process: the service and the switch's digest.
        desktop::UserDefaults& defaults = desktop::UserDefaults::standard();
        defaults.setValue(QString::fromLatin1(inbox::InboxServices::serviceURLSetting),
                          QString::fromStdString(service.base()));
        defaults.setValue(QString::fromLatin1(library::InboxSwitch::passwordDigestKey),
                          library::InboxSwitch::passwordDigest(QString::fromUtf8(password)));
        library::InboxSwitch::shared().turnOff();
    }
    void TearDown() override { library::InboxSwitch::shared().turnOff(); }

    FakeInboxService service;
    quor::test::TempDir dir;
    Station alice{service, "alice@clinic.ru", dir / "alice"};
    Station bob{service, "bob@clinic.ru", dir / "bob"};
};

TEST_F(InboxThroughScreensTest, AStudySentFromTheSendPanelIsAcceptedAndImportedByTheColleague)
{
    using Action = inboxui::InboxRowContent::Action;
    // Alice's library holds a CT study (imported earlier: the library lists it after a start).
    bench::SyntheticSeries spec;
    spec.columns = 64;
    spec.rows = 64;
    spec.slices = 24;
    bench::writeSyntheticSeries(dir / "source", spec);
    ASSERT_TRUE(alice.importStudy(dir / "source"));
    alice.restart();
    ASSERT_EQ(alice.store().patients().size(), 1u);

    // Switched off, the inbox shows nothing and the study menu has no send entry.
    auto studyRow = [&] {
        const auto& rows = alice.sidebar().model().rows();
        const auto found = std::ranges::find_if(rows, [](const home::SidebarRow& row) { return row.study != nullptr; });
        return static_cast<int>(found - rows.begin());
    };
    EXPECT_FALSE(bob.part<inboxui::InboxButton>().isVisible());
    std::unique_ptr<QMenu> menu(alice.sidebar().rowMenu(studyRow()));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 1);

    ASSERT_TRUE(library::InboxSwitch::shared().enableWithPassword(QString::fromUtf8(password)));

    // Bob opens his inbox: his code shows, with its share link as a QR code.
    inboxui::InboxButton& button = bob.part<inboxui::InboxButton>();
    ASSERT_TRUE(button.isVisible());
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(button.panel());
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return button.panel()->content().code == "123 459"; }, 20000));
    EXPECT_EQ(button.panel()->content().link, service.base() + "#123459");
    EXPECT_FALSE(button.panel()->qrImage().isNull());
    button.close();

    // Alice sends the study from the send entry of its row.
    menu.reset(alice.sidebar().rowMenu(studyRow()));
    ASSERT_TRUE(menu);
    QAction* sendEntry = menu->actions().front();
    EXPECT_EQ(sendEntry->text(), QStringLiteral("Отправить коллеге…"));
    sendEntry->trigger();
    ASSERT_TRUE(alice.sidebar().sendPopover());
    auto* panel = alice.sidebar().sendPopover()->findChild<inboxui::InboxSendPanel*>();
    ASSERT_TRUE(panel);
    type(panel->codeField(), QStringLiteral("123 459"));
    type(panel->noteField(), QStringLiteral("Посмотрите 36 зуб"));
    type(panel->nameField(), QStringLiteral("Др. Алиса"));
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return panel->canSend(); }, 20000))
        << panel->filesText().toStdString() << " / " << inboxui::sendCheckSentence(panel->form().check());
    EXPECT_TRUE(panel->form().fingerprint().has_value());
    EXPECT_EQ(panel->filesText().left(11), QStringLiteral("Файлов: 24,"));
    QPointer<QWidget> popover = alice.sidebar().sendPopover();
    QTest::mouseClick(&panel->sendButton(), Qt::LeftButton);
    EXPECT_FALSE(popover && popover->isVisible());

    // Her departures list shows the shipment until it is sent.
    auto& departures = alice.part<inboxui::InboxDepartures>();
    ASSERT_EQ(departures.rows().size(), 1u);
    EXPECT_EQ(departures.rows()[0].party, "коллеге 123 459");
    // The study as people read it, not its stored DICOM form ("Иванов^Иван", 20240131).
    EXPECT_EQ(departures.rows()[0].title, "Иванов Иван");
    EXPECT_TRUE(departures.rows()[0].subtitle.starts_with("КТ · 31.01.2024")) << departures.rows()[0].subtitle;
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return departures.rows()[0].status == "Отправлено"; }, 60000))
        << departures.rows()[0].status;
    EXPECT_EQ(departures.rows()[0].actions, std::vector{Action::remove});
    ASSERT_EQ(alice.notices.size(), 1u);
    EXPECT_EQ(alice.notices[0].substr(0, std::string("КТ отправлен:").size()), "КТ отправлен:");

    // Bob's arrivals list offers it; nothing is imported before he accepts.
    bob.inbox().receiver().poll();
    auto& arrivals = bob.part<inboxui::InboxArrivals>();
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return !arrivals.rows().empty(); }, 20000));
    EXPECT_TRUE(arrivals.isVisible());
    EXPECT_EQ(arrivals.rows()[0].title, "Иванов Иван");
    EXPECT_EQ(arrivals.rows()[0].party, "от Др. Алиса");
    EXPECT_EQ(arrivals.rows()[0].note, "«Посмотрите 36 зуб»");
    EXPECT_EQ(arrivals.rows()[0].actions, (std::vector{Action::accept, Action::decline}));
    EXPECT_TRUE(bob.store().patients().empty());
    EXPECT_EQ(bob.notices, std::vector<std::string>{"Пришёл КТ"});

    ASSERT_TRUE(press(arrivals, QStringLiteral("Принять")));
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] { return !arrivals.rows().empty() && arrivals.rows()[0].actions == std::vector{Action::open, Action::dismiss}; },
        60000))
        << arrivals.rows()[0].status;
    EXPECT_EQ(bob.notices, (std::vector<std::string>{"Пришёл КТ", "КТ получен"}));
    ASSERT_EQ(bob.store().patients().size(), 1u);
    EXPECT_EQ(bob.store().patients()[0]->name(), alice.store().patients()[0]->name());
    EXPECT_EQ(filesUnder(bob.studies().rootURL()), filesUnder(dir / "source"));
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return service.parcels.size() == 1 && service.parcels[0].done; }, 20000));

    // «Открыть» opens the received series.
    ASSERT_TRUE(press(arrivals, QStringLiteral("Открыть")));
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return !bob.store().openTabs().empty(); }, 60000));
    EXPECT_EQ(bob.store().openTabs().front(), bob.store().patients()[0]->studies()[0]->series()[0]->id());
}

} // namespace
} // namespace quor::app::test
