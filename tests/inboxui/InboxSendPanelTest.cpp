// SPDX-License-Identifier: LicenseRef-Quor
// The send panel: when «Отправить» works, the key confirmation, the name stored, the files listed.
#include "inbox/Base64.h"
#include "inbox/InboxKeyPins.h"
#include "inbox/InboxSender.h"
#include "inboxui/InboxSendPanel.h"
#include "support/TempDir.h"
#include "support/TypeText.h"
#include "ui/QuorButton.h"
#include "ui/QuorCheckbox.h"
#include "ui/QuorTextField.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <QtTest/QTest>

#include <fstream>

namespace quor::inboxui {
namespace {

using Check = inbox::InboxSendForm::Check;

// The sentences are compared as whole texts, so rewording one in the panel means changing it here
// too. Each mismatch is reported and the loop goes on, so one run shows them all.
TEST(InboxSendPanelTest, EachVerdictHasASentence)
{
    const std::pair<Check, const char*> cases[] = {
        {Check::empty, "Введите код коллеги: 6 цифр."},
        {Check::incomplete, "В коде 6 цифр."},
        {Check::invalid, "В коде ошибка. Проверьте цифры."},
        {Check::old, "Это код прежнего вида. Попросите у коллеги новый код."},
        {Check::checking, "Проверяем код…"},
        {Check::accepted, "Код принят."},
        {Check::notFound, "Такого кода нет. Проверьте код у коллеги."},
        {Check::storageOff, "У коллеги выключен приём КТ."},
        {Check::offline, "Нет связи с сервером. Проверьте интернет."},
    };
    for (const auto& [check, sentence] : cases)
        EXPECT_EQ(sendCheckSentence(check), sentence);
}

class InboxSendPanelFixture : public ::testing::Test {
protected:
    // Declared first, so the folder exists before `pins` takes a path in it and is destroyed after
    // the members below.
    quor::test::TempDir dir;
    inbox::InboxKeyPins pins{dir / "pins.json"};
    inbox::InboxSender sender{"Старое имя"};
    // The completion callbacks of the lookups, kept unanswered. A test calls one by hand when it
    // wants the reply, which makes the state between question and answer observable.
    std::vector<inbox::InboxSendForm::LookupDone> asked;
    std::vector<std::string> storedNames;
    int closed = 0;
    // 65 bytes of value 4 in Base64. The pin test builds its earlier key from 65 bytes of 9, so
    // the two fingerprints differ.
    const std::string key = inbox::base64Encode(std::vector<std::uint8_t>(65, 4));

    void SetUp() override
    {
        std::filesystem::create_directories(dir / "study");
        // Together the two files hold 1000 + 2000 = 3000 bytes, the sum that the limit of 2999
        // misses by one. Each stream is a temporary, closed at the end of its statement, so the
        // bytes are on disk before a panel reads the folder.
        std::ofstream(dir / "study" / "a.dcm") << std::string(1000, 'a');
        std::ofstream(dir / "study" / "b.dcm") << std::string(2000, 'b');
        sender.storeSenderName = [this](const std::string& name) { storedNames.push_back(name); };
        // The run waits at the recipient lookup: enough to see the shipment listed.
        sender.server.recipient = [](const std::string&, auto) -> std::uint64_t { return 1; };
        sender.credentials = [] { return inbox::InboxMac{"a@b.ru", "DEV", "TOK"}; };
    }
    // The panel gets plain pointers to the fixture's members and callbacks that hold `this`, so it
    // must be gone before the fixture is. Closing only counts: the panel stays alive after
    // `send()` and can still be questioned.
    std::unique_ptr<InboxSendPanel> panel()
    {
        InboxSendPanelSources sources;
        sources.sender = &sender;
        sources.pins = &pins;
        sources.lookup = [this](const std::string&, inbox::InboxSendForm::LookupDone done) { asked.push_back(done); };
        auto result = std::make_unique<InboxSendPanel>(sources, dir / "study",
                                                       inbox::InboxMeta::Study{"Иванов Иван", "31.01.2024", "CT", ""},
                                                       [this] { ++closed; });
        return result;
    }
    /// Types into a field as the user does (the field reports only what is typed).
    static void type(ui::QuorTextField& field, const QString& text)
    {
        // Cleared first, so typing into a field a second time replaces the text instead of adding
        // to it.
        field.setText({});
        quor::test::typeText(field.editor(), text);
    }
    // Gives the thread pool and this thread's event queue turns until the files are ready. The
    // wait is bounded at 200 rounds of up to 10 ms each, about 2 seconds of waiting on a busy
    // pool. Running out of rounds is no failure here, so a test that depends on the files has to
    // check `filesReady()` itself.
    static void waitForFiles(InboxSendPanel& p)
    {
        for (int i = 0; i < 200 && !p.filesReady(); ++i) {
            QThreadPool::globalInstance()->waitForDone(10);
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(InboxSendPanelFixture, SendsOnlyOnceTheCodeIsAcceptedAndTheFilesFit)
{
    auto p = panel();
    waitForFiles(*p);
    ASSERT_TRUE(p->filesReady());
    EXPECT_EQ(p->filesText(), QStringLiteral("Файлов: 2, меньше 1 МБ"));
    EXPECT_FALSE(p->canSend());
    type(p->codeField(), QStringLiteral("123 459"));
    // The space in the code does not prevent the lookup, and the entry as a whole asks once. This
    // must hold before `asked[0]` is used below.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(p->canSend()); // still checking
    asked[0](inbox::InboxRecipientReply{true, key, true, 2999, std::nullopt});
    EXPECT_FALSE(p->canSend()); // 3000 bytes do not fit 2999
    EXPECT_TRUE(p->filesText().contains(QStringLiteral("больше, чем принимает коллега")));
    // Typing the code again starts a new lookup, so the reply goes to `asked.back()`. This one
    // carries no size limit, and the same 3000 bytes now pass.
    type(p->codeField(), QStringLiteral("123459"));
    asked.back()(inbox::InboxRecipientReply{true, key, true, std::nullopt, std::nullopt});
    EXPECT_TRUE(p->canSend());
    // The outer spaces are there to be trimmed: the sender's name is expected without them.
    type(p->nameField(), QStringLiteral("  Петров А. В.  "));
    type(p->noteField(), QStringLiteral("Посмотрите 36"));
    p->send();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(sender.senderName(), "Петров А. В.");
    ASSERT_EQ(sender.shipments().size(), 1u);
    EXPECT_EQ(sender.shipments()[0].code, "123459");
}

TEST_F(InboxSendPanelFixture, AChangedKeyMustBeConfirmedAndThenReplacesThePin)
{
    const auto previous = inbox::keyFingerprintOfText(inbox::base64Encode(std::vector<std::uint8_t>(65, 9)));
    // The `&&` keeps an empty fingerprint from being dereferenced. The old key must be pinned
    // before the code is typed, or the reply would have nothing to differ from.
    ASSERT_TRUE(previous && pins.pin("123459", *previous));
    auto p = panel();
    waitForFiles(*p);
    type(p->codeField(), QStringLiteral("123459"));
    asked.back()(inbox::InboxRecipientReply{true, key, true, std::nullopt, std::nullopt});
    EXPECT_TRUE(p->form().keyChanged());
    EXPECT_FALSE(p->canSend());
    // `isHidden()` tells the widget's own state. `isVisible()` would be false here in any case,
    // since the test never shows the panel.
    EXPECT_FALSE(p->keyConfirmation().isHidden());
    EXPECT_FALSE(p->sendButton().isEnabled());
    QTest::mouseClick(&p->keyConfirmation(), Qt::LeftButton);
    EXPECT_TRUE(p->keyConfirmation().isOn());
    EXPECT_TRUE(p->sendButton().isEnabled());
    EXPECT_TRUE(p->canSend());
    p->send();
    EXPECT_EQ(pins.pinOf("123459"), inbox::keyFingerprintOfText(key)); // the key shown replaces the pin
    EXPECT_EQ(sender.shipments().size(), 1u);
}

TEST_F(InboxSendPanelFixture, ANameIsCutTo80CharactersAndAFolderWithoutFilesCannotBeSent)
{
    auto p = panel();
    waitForFiles(*p);
    type(p->codeField(), QStringLiteral("123459"));
    asked.back()(inbox::InboxRecipientReply{true, key, true, std::nullopt, std::nullopt});
    // «Ж» takes two bytes in UTF-8, so the 80 kept letters are 160 bytes: the limit counts
    // characters, not bytes.
    type(p->nameField(), QString(100, u'Ж'));
    p->send();
    EXPECT_EQ(sender.senderName(), QString(80, u'Ж').toStdString());

    std::filesystem::create_directories(dir / "empty");
    InboxSendPanelSources sources;
    sources.sender = &sender;
    sources.lookup = [this](const std::string&, inbox::InboxSendForm::LookupDone done) { asked.push_back(done); };
    InboxSendPanel empty(sources, dir / "empty", {}, {});
    // Waits for the text to change rather than for `filesReady()`, which stays false for an empty
    // folder and would use up all 200 rounds.
    for (int i = 0; i < 200 && empty.filesText() == QStringLiteral("Собираем файлы снимка…"); ++i) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(empty.filesReady());
    // Shows that the collecting has ended, so the `false` above is its result and not a scan still
    // running.
    EXPECT_NE(empty.filesText(), QStringLiteral("Собираем файлы снимка…"));
    type(empty.codeField(), QStringLiteral("123459"));
    // The code is accepted with no size limit, which leaves the lack of files as the reason why
    // sending stays off.
    asked.back()(inbox::InboxRecipientReply{true, key, true, std::nullopt, std::nullopt});
    EXPECT_FALSE(empty.canSend());
}

} // namespace
} // namespace quor::inboxui
