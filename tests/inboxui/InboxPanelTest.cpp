// SPDX-License-Identifier: LicenseRef-Quor
// The receive-code panel and the inbox button, through their models and without showing a window.
#include "desktop/UserDefaults.h"
#include "inbox/InboxModel.h"
#include "inboxui/InboxButton.h"
#include "inboxui/InboxPanel.h"
#include "inboxui/InboxPanelContent.h"
#include "inboxui/InboxQrCode.h"
#include "library/InboxSwitch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QLabel>

namespace quor::inboxui {
namespace {

using Model = inbox::InboxModel;
using PanelAction = InboxPanelContent::Action;

// The content is computed from plain values, so no panel or model object is needed. Each case
// gives a state with no note, not busy and both counts zero.
TEST(InboxPanelContentTest, EachStateShowsItsTextsAndButtons)
{
    // The trailing slash is deliberate: it must not appear in the link, where the code follows the
    // host as a fragment.
    const std::string url = "https://inbox.example.ru/";
    // Idle and Loading look the same. OtherMac still shows the code but offers no link, because
    // snapshots sent there would reach the other computer; an empty computer name selects the
    // general wording. Unavailable leaves the user no button at all.
    const struct {
        Model::State state;
        std::string code;
        std::string link;
        std::string message;
        std::vector<PanelAction> actions;
    } cases[] = {
        {Model::Idle{}, "", "", "Получаем код…", {}},
        {Model::Loading{}, "", "", "Получаем код…", {}},
        {Model::Ready{"123459"}, "123 459", "https://inbox.example.ru#123459",
         "Сообщите код или ссылку коллеге: присланные им снимки появятся здесь.",
         {PanelAction::copyLink, PanelAction::changeCode}},
        {Model::OtherMac{"123459", "Кабинет 2"}, "123 459", "",
         "Снимки по этому коду сейчас принимает «Кабинет 2».", {PanelAction::receiveHere}},
        {Model::OtherMac{"123459", ""}, "123 459", "", "Снимки по этому коду сейчас принимает другой компьютер.",
         {PanelAction::receiveHere}},
        {Model::Failed{Model::offline}, "", "", Model::offline, {PanelAction::retry}},
        {Model::Unavailable{}, "", "",
         "Приём КТ недоступен: на этом компьютере не настроена учётная запись Quor. Обратитесь к администратору.",
         {}},
    };
    for (const auto& c : cases) {
        const InboxPanelContent content = inboxPanelContent(c.state, std::nullopt, false, 0, 0, url);
        EXPECT_EQ(content.code, c.code) << c.message;
        EXPECT_EQ(content.link, c.link) << c.message;
        EXPECT_EQ(content.message, c.message);
        EXPECT_EQ(content.actions, c.actions) << c.message;
        EXPECT_TRUE(content.counts.empty());
    }
    // Without a service address there is no link to share or copy.
    const InboxPanelContent bare = inboxPanelContent(Model::Ready{"123459"}, std::nullopt, false, 0, 0, "");
    // `copyLink` goes together with the link, while the code itself can still be changed.
    EXPECT_EQ(bare.link, "");
    EXPECT_EQ(bare.actions, std::vector<PanelAction>{PanelAction::changeCode});
}

// The last two numbers are separate counts, 3 waiting on another computer and 21 expired; each has
// its own sentence and word form.
TEST(InboxPanelContentTest, NoteAndCountsInRussianPlurals)
{
    const InboxPanelContent content =
        inboxPanelContent(Model::Ready{"123459"}, std::string(Model::offline), true, 3, 21, "https://x.ru");
    EXPECT_EQ(content.note, Model::offline);
    EXPECT_TRUE(content.busy);
    EXPECT_EQ(content.counts, (std::vector<std::string>{"На другом компьютере ждут 3 снимка.",
                                                         "Устарели и не будут приняты: 21 снимок."}));
    // The word form follows the last digit, except that numbers ending in 11 to 14 take the form
    // used for 5. So 101 reads like 1 and 22 like 2, but 11, 12 and 111 read like 5.
    const std::pair<std::int64_t, const char*> plurals[] = {{1, "1 снимок"},    {2, "2 снимка"},   {4, "4 снимка"},
                                                            {5, "5 снимков"},   {11, "11 снимков"}, {12, "12 снимков"},
                                                            {22, "22 снимка"},  {111, "111 снимков"}, {101, "101 снимок"}};
    for (const auto& [count, text] : plurals)
        EXPECT_EQ(snapshotCount(count), text);
}

// The image is read back by a separate program, so a mistake in the encoding cannot cancel itself
// out.
TEST(InboxQrCodeTest, TheShareLinkReadsBackFromTheImage)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (scripts/bootstrap installs zbar-tools)";
    quor::test::TempDir dir;
    const std::string link = "https://inbox.example.ru#123459";
    const QImage image = inboxQrImage(link, 4);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    const QString file = QString::fromStdString((dir / "code.png").string());
    ASSERT_TRUE(image.save(file));
    QProcess zbar;
    // With --raw the program prints the bare text without the symbol type before it, and -q leaves
    // out the statistics. The line break at the end is trimmed before comparing.
    zbar.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    ASSERT_TRUE(zbar.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed().toStdString(), link);
    // An empty text gives a null image rather than a code that holds nothing.
    EXPECT_TRUE(inboxQrImage("", 4).isNull());
}

// Runs the real model with its outside calls replaced. Each code request is recorded and its
// callback kept until answer() is called, so a test can look at the panel between request and
// reply.
class InboxPanelTest : public ::testing::Test {
protected:
    Model model;
    std::vector<inbox::InboxCodeRequest> requests;
    std::vector<Model::CodeDone> pending;
    // Callbacks waiting for the fingerprint; a test answers by calling one itself.
    std::vector<std::function<void(std::optional<std::string>)>> fingerprintAsks;
    // Used up from the front, one for each question. A test must fill this before an action that
    // asks, since the closure below takes the first element without checking.
    std::vector<bool> confirmAnswers;

    void SetUp() override
    {
        model.account = [] { return inbox::InboxMac{"a@b.ru", "DEV", "TOK"}; };
        // Answers within the call, so a request reaches `fetch` without the event loop having to
        // run.
        model.publicKey = [](std::function<void(std::optional<std::string>)> done) { done("PUBKEY"); };
        model.fetch = [this](const inbox::InboxCodeRequest& r, Model::CodeDone done) {
            requests.push_back(r);
            pending.push_back(std::move(done));
        };
    }
    // The returned closures and the model pointer refer to the fixture. The panels are locals of
    // the test bodies and so are gone before it.
    InboxPanelSources sources()
    {
        InboxPanelSources s;
        s.model = &model;
        s.fingerprint = [this](auto done) { fingerprintAsks.push_back(std::move(done)); };
        s.serviceURL = [] { return std::string("https://inbox.example.ru"); };
        s.confirmCodeChange = [this](QWidget*) {
            const bool answer = confirmAnswers.front();
            confirmAnswers.erase(confirmAnswers.begin());
            return answer;
        };
        return s;
    }
    void answer(inbox::InboxCodeResponse reply)
    {
        // Taken out of the queue before it is called: the reply may lead to a new request, which
        // would add to `pending` during the call.
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(reply));
    }
};

TEST_F(InboxPanelTest, ShownItAsksForTheCodeThenShowsItsQrAndFingerprint)
{
    InboxPanel panel(sources());
    panel.appear();
    ASSERT_EQ(requests.size(), 1u);
    // Showing the panel only asks for the present code; it must not replace it.
    EXPECT_FALSE(requests[0].rotate);
    EXPECT_EQ(panel.content().message, "Получаем код…");
    // Success with a code and no other computer named puts the model in its Ready state, which has
    // a link and therefore a QR image.
    answer({true, "123459", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(panel.content().code, "123 459");
    EXPECT_EQ(panel.content().link, "https://inbox.example.ru#123459");
    EXPECT_FALSE(panel.qrImage().isNull());
    // The fingerprint is asked for on its own path, and the code is already on screen while that
    // answer is still outstanding.
    ASSERT_EQ(fingerprintAsks.size(), 1u);
    fingerprintAsks[0]("ABCD EF01");
    EXPECT_EQ(panel.fingerprint(), "ABCD EF01");
}

TEST_F(InboxPanelTest, ChangingTheCodeNeedsConfirmationAndReceiveHereTakesOver)
{
    InboxPanel panel(sources());
    panel.appear();
    answer({true, "123459", std::nullopt, std::nullopt, std::nullopt});
    // The first question is declined and the second accepted, so the same button is pressed twice
    // below.
    confirmAnswers = {false, true};
    panel.trigger(PanelAction::changeCode);
    EXPECT_EQ(requests.size(), 1u); // declined: nothing asked
    panel.trigger(PanelAction::changeCode);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].rotate);
    EXPECT_FALSE(requests[1].takeOver);
    // The reply to the change names another computer as the receiver, so the panel offers only to
    // take over, although the request itself succeeded.
    answer({true, "555555", "other", "<b>Кабинет</b>", std::nullopt});
    EXPECT_EQ(panel.content().actions, std::vector<PanelAction>{PanelAction::receiveHere});
    // Taking over asks for no confirmation: both prepared answers are used up by now. The request
    // sets `takeOver` alone and keeps the code.
    panel.trigger(PanelAction::receiveHere);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[2].takeOver);
    EXPECT_FALSE(requests[2].rotate);
    // The computer's name comes from the service: shown as text, never as markup.
    bool named = false;
    // The label is found by its raw text, tags included. The format is checked because QLabel by
    // default guesses from the text and would render these tags.
    for (const QLabel* label : panel.findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("<b>Кабинет</b>"))) {
            named = true;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    // Without this check the loop would also pass if no label showed the name.
    EXPECT_TRUE(named);
}

TEST_F(InboxPanelTest, AFailureOffersRetry)
{
    InboxPanel panel(sources());
    panel.appear();
    // The service's short word "denied" must reach the user as the model's own message for it.
    answer({false, std::nullopt, std::nullopt, std::nullopt, "denied"});
    EXPECT_EQ(panel.content().message, Model::denied);
    EXPECT_EQ(panel.content().actions, std::vector<PanelAction>{PanelAction::retry});
    panel.trigger(PanelAction::retry);
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(InboxPanelTest, TheButtonFollowsTheSwitchAndItsPanelIsBuiltOnOpening)
{
    quor::test::TempDir dir;
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    // Stores the digest of the password "p" before the switch is created, so that
    // enableWithPassword() has something to match. The settings live in a temporary file, apart
    // from the user's own.
    defaults.setValue(QString::fromLatin1(library::InboxSwitch::passwordDigestKey),
                      library::InboxSwitch::passwordDigest(QStringLiteral("p")));
    library::InboxSwitch inboxSwitch(defaults);
    int built = 0;
    // Never shown, which is why the checks use isHidden(): isVisible() would be false either way.
    // Declared before the button, its child, so that the button is destroyed first.
    QWidget window;
    InboxButton button(
        [this, &built] {
            ++built;
            return sources();
        },
        inboxSwitch, &window);
    EXPECT_TRUE(button.isHidden());
    ASSERT_TRUE(inboxSwitch.enableWithPassword(QStringLiteral("p")));
    EXPECT_FALSE(button.isHidden());
    // Turning the switch on reveals the button but builds no panel yet, so nothing has been asked
    // of the service.
    EXPECT_EQ(built, 0);
    button.open();
    EXPECT_TRUE(button.isOpen());
    EXPECT_TRUE(button.active());
    ASSERT_NE(button.panel(), nullptr);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(requests.size(), 1u); // asked when shown
    // Turning the switch off while the panel is open has to close it as well as hide the button.
    inboxSwitch.turnOff();
    EXPECT_TRUE(button.isHidden());
    EXPECT_FALSE(button.isOpen());
    EXPECT_FALSE(button.active());
}

} // namespace
} // namespace quor::inboxui
