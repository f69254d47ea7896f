// SPDX-License-Identifier: LicenseRef-Quor
#include "inboxui/InboxPanelContent.h"

#include "inbox/InboxCode.h"

#include <type_traits>

namespace quor::inboxui {

// Turns the code model's state and two parcel counts into the texts and button list of the receive
// panel, with no widgets and nothing kept between calls. The main function visits the state
// variant: one branch sets the message and, where a code is known, the readable code, with buttons
// that fit the state. Count sentences are added afterwards whatever the state is. The share link
// is built from the raw code, while the panel shows the form that inboxCodeDisplay returns.
std::string inboxShareLink(const std::string& serviceURL, const std::string& code)
{
    if (serviceURL.empty() || code.empty())
        return {};
    std::string base = serviceURL;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "#" + code;
}

std::string snapshotCount(std::int64_t count)
{
    // Russian uses "снимков" for 11 to 14 whatever the last digit, so the last two digits are
    // tested first. 111 gives lastTwo 11 and keeps "снимков", 21 gives last 1 and "снимок", 104
    // gives last 4 and "снимка".
    const std::int64_t lastTwo = count % 100;
    const std::int64_t last = count % 10;
    const char* word = "снимков";
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            word = "снимок";
        else if (last >= 2 && last <= 4)
            word = "снимка";
    }
    return std::to_string(count) + " " + word;
}

namespace {

void addCounts(InboxPanelContent& content, std::int64_t otherMac, std::int64_t stale)
{
    if (otherMac > 0)
        content.counts.push_back("На другом компьютере ждут " + snapshotCount(otherMac) + ".");
    if (stale > 0)
        content.counts.push_back("Устарели и не будут приняты: " + snapshotCount(stale) + ".");
}

} // namespace

InboxPanelContent inboxPanelContent(const inbox::InboxModel::State& state, const std::optional<std::string>& note,
                                    bool busy, std::int64_t otherMac, std::int64_t stale,
                                    const std::string& serviceURL)
{
    using Model = inbox::InboxModel;
    using Action = InboxPanelContent::Action;
    InboxPanelContent content;
    content.headline = "Приём КТ";
    content.busy = busy;
    content.note = note.value_or("");
    // The last branch takes every alternative not named above it, so a new state added to the
    // variant would compile and show the missing-account message.
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Model::Idle> || std::is_same_v<S, Model::Loading>) {
                content.message = "Получаем код…";
            } else if constexpr (std::is_same_v<S, Model::Ready>) {
                content.headline = "Код для приёма КТ";
                content.code = inbox::inboxCodeDisplay(s.code);
                content.link = inboxShareLink(serviceURL, s.code);
                content.message = "Сообщите код или ссылку коллеге: присланные им снимки появятся здесь.";
                // Without a service address the link is empty, and the code can then only be read
                // out or changed.
                if (!content.link.empty())
                    content.actions.push_back(Action::copyLink);
                content.actions.push_back(Action::changeCode);
            } else if constexpr (std::is_same_v<S, Model::OtherMac>) {
                content.headline = "Код для приёма КТ";
                content.code = inbox::inboxCodeDisplay(s.code);
                const std::string name = s.name.empty() ? std::string("другой компьютер") : "«" + s.name + "»";
                content.message = "Снимки по этому коду сейчас принимает " + name + ".";
                content.actions.push_back(Action::receiveHere);
            } else if constexpr (std::is_same_v<S, Model::Failed>) {
                content.message = s.message;
                content.actions.push_back(Action::retry);
            } else {
                content.message = "Приём КТ недоступен: на этом компьютере не настроена учётная запись Quor. "
                                  "Обратитесь к администратору.";
            }
        },
        state);
    addCounts(content, otherMac, stale);
    return content;
}

} // namespace quor::inboxui
