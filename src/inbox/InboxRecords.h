// SPDX-License-Identifier: LicenseRef-Quor
// The inbox service's requests and replies, and how a reply body is decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::inbox {

/// The account triple most calls carry as "email", "device_id", "device_token".
struct InboxMac {
    std::string email;
    std::string deviceID;
    std::string token;
    bool operator==(const InboxMac&) const = default;
};

/// The receive-code request; "rotate" and "take_over" go out only when true.
struct InboxCodeRequest {
    std::string email;
    std::string deviceID;
    std::string token;
    std::string publicKey;
    bool rotate = false;
    bool takeOver = false;
    bool operator==(const InboxCodeRequest&) const = default;
};

struct InboxCodeResponse {
    bool ok = false;
    std::optional<std::string> code;
    std::optional<std::string> holder;
    std::optional<std::string> holderName;
    std::optional<std::string> status;
    bool operator==(const InboxCodeResponse&) const = default;
};

/// One listed parcel.
struct InboxListItem {
    std::string item;
    std::string senderKey;
    std::string salt;
    std::string meta;
    std::int64_t parts = 0;
    std::int64_t bytes = 0;
    std::optional<std::string> readyAt;
    std::optional<bool> fromQuor;
    bool operator==(const InboxListItem&) const = default;
};

struct InboxListResponse {
    bool ok = false;
    std::optional<std::vector<InboxListItem>> items;
    std::optional<std::int64_t> otherMac;
    std::optional<std::int64_t> stale;
    std::optional<std::string> status;
    bool operator==(const InboxListResponse&) const = default;
};

/// The reply of the fetch, done, part and finish calls.
struct InboxReply {
    bool ok = false;
    std::optional<std::string> url;
    std::optional<std::string> status;
    bool operator==(const InboxReply&) const = default;
};

struct InboxRecipientReply {
    bool ok = false;
    std::optional<std::string> publicKey;
    std::optional<bool> storage;
    std::optional<std::int64_t> maxBytes;
    std::optional<std::string> status;
    bool operator==(const InboxRecipientReply&) const = default;
};

struct InboxUploadRequest {
    std::string code;
    std::string senderKey;
    std::string salt;
    std::string meta;
    std::optional<InboxMac> mac;
};

struct InboxUploadReply {
    bool ok = false;
    std::optional<std::string> item;
    std::optional<std::string> token;
    std::optional<std::int64_t> chunkBytes;
    std::optional<std::int64_t> maxParts;
    std::optional<std::string> status;
    bool operator==(const InboxUploadReply&) const = default;
};

/// Reply decoders: the body must be a JSON object whose required members are
/// present with the right type; optional members may be absent or null, but one of
/// the wrong type fails the whole reply, as does one malformed list item. Unknown
/// keys are ignored. A "url" that is no absolute https address counts as absent.
std::optional<InboxCodeResponse> decodeCodeResponse(std::string_view body);
std::optional<InboxListResponse> decodeListResponse(std::string_view body);
std::optional<InboxReply> decodeReply(std::string_view body);
std::optional<InboxRecipientReply> decodeRecipientReply(std::string_view body);
std::optional<InboxUploadReply> decodeUploadReply(std::string_view body);

/// Whether `url` is an absolute https address with a host.
bool isHttpsUrl(std::string_view url);

} // namespace quor::inbox
