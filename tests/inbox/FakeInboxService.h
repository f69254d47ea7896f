// SPDX-License-Identifier: LicenseRef-Quor
// A stand-in of the inbox service on 127.0.0.1, speaking its HTTPS API, with faults on request.
#pragma once

#include "LocalHttpsServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quor::inbox::test {

/// Keeps codes, parcels and their stored parts in memory. `intercept` may answer
/// an exchange first (a fault); otherwise the service answers as the real one would.
class FakeInboxService {
public:
    struct Parcel {
        std::string item;
        std::string token;
        std::string code;
        std::string senderKey;
        std::string salt;
        std::string meta;
        std::map<std::int64_t, QByteArray> parts;
        std::int64_t finishedParts = -1;
        bool done = false;
    };

    FakeInboxService();

    LocalHttpsServer server;
    std::string issuedCode = "123459";
    std::map<std::string, std::string> keysByCode;
    std::vector<Parcel> parcels;
    std::optional<std::int64_t> chunkBytes;
    std::optional<std::int64_t> maxParts;
    std::function<std::optional<HttpAnswer>(const HttpExchange&)> intercept;

    std::string base() const { return server.base(); }
    std::size_t count(const std::string& path) const;

private:
    HttpAnswer answer(const HttpExchange& exchange);
    Parcel* parcel(const std::string& item);
};

} // namespace quor::inbox::test
