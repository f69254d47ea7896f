// SPDX-License-Identifier: LicenseRef-Quor
// Decodes arbitrary bytes as each of the inbox's untrusted records: the sealed meta
// (once opened), every reply of the service, and the stored key pins.
#include "inbox/InboxKeyPins.h"
#include "inbox/InboxMeta.h"
#include "inbox/InboxRecords.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::inbox;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto meta = InboxMeta::decode({data, size})) {
        (void)meta->title();
        (void)meta->kindLabel();
        if (meta->sender.size() > 80 * 4 || meta->note.size() > 1000 * 4)
            __builtin_trap();
    }
    (void)decodeCodeResponse(text);
    if (const auto list = decodeListResponse(text); list && list->items)
        for (const auto& item : *list->items)
            (void)item.item.size();
    if (const auto reply = decodeReply(text); reply && reply->url && !isHttpsUrl(*reply->url))
        __builtin_trap();
    (void)decodeRecipientReply(text);
    (void)decodeUploadReply(text);
    const nlohmann::json pins = nlohmann::json::parse(text, nullptr, false);
    for (const auto& [code, fingerprint] : InboxKeyPins::decode(pins))
        if (code.size() != 6 || fingerprint.size() != 39)
            __builtin_trap();
    return 0;
}
