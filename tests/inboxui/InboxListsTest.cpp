// SPDX-License-Identifier: LicenseRef-Quor
// The arrivals and departures rows: texts and buttons per phase, and what the buttons do.
#include "inboxui/InboxLists.h"
#include "inboxui/InboxRowContent.h"
#include "inbox/Base64.h"
#include "inbox/InboxKeyPins.h"

#include <gtest/gtest.h>

namespace quor::inboxui {
namespace {

using R = inbox::InboxReceiver;
using S = inbox::InboxSender;
using Action = InboxRowContent::Action;

// A parcel with every text the row can show. The sender's name carries tags to prove that they
// pass through unchanged, and the metadata gives no size, so the row falls back on the item's 3
// MiB.
R::Delivery delivery(R::Phase phase)
{
    R::Delivery d;
    d.item.item = "item1";
    d.item.bytes = 3 * 1024 * 1024;
    d.item.fromQuor = true;
    inbox::InboxMeta meta;
    meta.studies = {{"Иванов^Иван", "20240131", "CT", ""}};
    meta.sender = "<b>Петров</b>";
    meta.note = "Посмотрите 36";
    d.meta = meta;
    d.phase = std::move(phase);
    return d;
}

TEST(InboxRowContentTest, ArrivalRowsByPhase)
{
    // Each case pairs a phase with the row expected for it. Received offers `open` only when it
    // carries a study identifier, and the flag in Failed decides whether `retry` appears;
    // `decline` stays available after either failure.
    const struct {
        R::Phase phase;
        std::string status;
        std::optional<double> progress;
        std::vector<Action> actions;
    } cases[] = {
        {R::Waiting{}, "", std::nullopt, {Action::accept, Action::decline}},
        {R::Queued{}, "В очереди", std::nullopt, {}},
        {R::Receiving{0.4}, "Приём…", 0.4, {}},
        {R::Importing{}, "Добавляем в библиотеку…", std::nullopt, {}},
        {R::Received{"1.2.3", std::nullopt}, "Получен", std::nullopt, {Action::open, Action::dismiss}},
        {R::Received{std::nullopt, std::nullopt}, "Получен", std::nullopt, {Action::dismiss}},
        {R::Failed{R::offlineText, true}, R::offlineText, std::nullopt, {Action::retry, Action::decline}},
        {R::Failed{R::damagedText, false}, R::damagedText, std::nullopt, {Action::decline}},
    };
    for (const auto& c : cases) {
        // The second argument tells whether a decline is already under way; here it is not.
        const InboxRowContent row = arrivalRow(delivery(c.phase), false);
        EXPECT_EQ(row.status, c.status);
        EXPECT_EQ(row.progress, c.progress) << c.status;
        EXPECT_EQ(row.actions, c.actions) << c.status;
        EXPECT_EQ(row.party, "от <b>Петров</b>");
        EXPECT_EQ(row.note, "«Посмотрите 36»");
        EXPECT_FALSE(row.title.empty());
        // Searched for rather than compared, since the subtitle holds more than the size. 3 * 1024
        // * 1024 bytes must read as "3 МБ", so a megabyte counts as 1024 * 1024 here.
        EXPECT_NE(row.subtitle.find("3 МБ"), std::string::npos) << row.subtitle;
    }
    // The same Waiting phase while being declined: a status appears and both buttons go, so the
    // answer cannot be given twice.
    const InboxRowContent declining = arrivalRow(delivery(R::Waiting{}), true);
    EXPECT_EQ(declining.status, "Отклоняем…");
    EXPECT_TRUE(declining.actions.empty());
    // A parcel that did not come from Quor names no sender.
    R::Delivery foreign = delivery(R::Waiting{});
    foreign.item.fromQuor = false;
    EXPECT_EQ(arrivalRow(foreign, false).party, "");
    // The size is the study's, as the sender's row shows it, not the service's count of sealed bytes.
    R::Delivery counted = delivery(R::Waiting{});
    // 37 MiB in the metadata against 3 MiB in the item: the values differ so that the test can
    // tell which of them the row used.
    counted.meta->bytes = std::int64_t{37} * 1024 * 1024;
    EXPECT_NE(arrivalRow(counted, false).subtitle.find("37 МБ"), std::string::npos) << arrivalRow(counted, false).subtitle;
}

TEST(InboxRowContentTest, DepartureRowsByPhase)
{
    // A shipment can be cancelled while it is being sent and removed once it has ended. The
    // changed-key case is marked retryable, yet offers `acceptKey` in place of `retry`. Its
    // failure carries the new key as Base64, and the status must show the fingerprint of the
    // decoded bytes, here 65 bytes of value 4.
    const struct {
        S::Phase phase;
        std::string status;
        std::optional<double> progress;
        std::vector<Action> actions;
    } cases[] = {
        {S::Sending{0.25}, "Отправка…", 0.25, {Action::cancel}},
        {S::Failed{"Нет связи с сервером.", true}, "Нет связи с сервером.", std::nullopt,
         {Action::retry, Action::remove}},
        {S::Failed{"Код не найден.", false}, "Код не найден.", std::nullopt, {Action::remove}},
        {S::Failed{"Ключ изменился.", true, inbox::InboxSendFailure::keyChanged,
                   inbox::base64Encode(inbox::Bytes(65, 4))},
         "Ключ изменился.\nОтпечаток нового ключа коллеги:\n" + inbox::keyFingerprint(inbox::Bytes(65, 4)),
         std::nullopt, {Action::acceptKey, Action::remove}},
        {S::Sent{}, "Отправлено", std::nullopt, {Action::remove}},
    };
    for (const auto& c : cases) {
        // The code is stored as plain digits, "123459"; the row groups them as "123 459".
        const S::Shipment shipment{core::Uuid{}, "Иванов И.", "КТ · 31.01.2024", "123459", c.phase};
        const InboxRowContent row = departureRow(shipment);
        EXPECT_EQ(row.title, "Иванов И.");
        EXPECT_EQ(row.subtitle, "КТ · 31.01.2024");
        EXPECT_EQ(row.party, "коллеге 123 459");
        EXPECT_EQ(row.status, c.status);
        EXPECT_EQ(row.progress, c.progress);
        EXPECT_EQ(row.actions, c.actions) << c.status;
    }
}

} // namespace
} // namespace quor::inboxui
