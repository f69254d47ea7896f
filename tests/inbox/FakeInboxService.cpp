// SPDX-License-Identifier: LicenseRef-Quor
#include "FakeInboxService.h"

#include <nlohmann/json.hpp>

namespace quor::inbox::test {

namespace {

using Json = nlohmann::json;

// Most refusals keep status 200 and carry the outcome in "ok" and "status", so a client has to
// read the body. Only the key lookup passes 404.
HttpAnswer json(const Json& value, int status = 200)
{
    return {status, QByteArray::fromStdString(value.dump()), false};
}

} // namespace

// Every request the server receives goes to answer(), which works on the in-memory parcels and
// keys. The lambda holds this, so the object must stay at one address while the server runs.
FakeInboxService::FakeInboxService() : server([this](const HttpExchange& e) { return answer(e); }) {}

// Matches by prefix and ignores the method: "/store/" counts uploads and downloads of all parcels
// together, and "/store/parcel1" would also count parcel10.
std::size_t FakeInboxService::count(const std::string& path) const
{
    std::size_t n = 0;
    for (const HttpExchange& e : server.exchanges())
        if (e.path.rfind(path, 0) == 0)
            ++n;
    return n;
}

// Returns a pointer into parcels, so callers change the stored parcel in place; null means an
// unknown item.
FakeInboxService::Parcel* FakeInboxService::parcel(const std::string& item)
{
    for (Parcel& p : parcels)
        if (p.item == item)
            return &p;
    return nullptr;
}

HttpAnswer FakeInboxService::answer(const HttpExchange& e)
{
    // A test's hook sees each request first. If it returns an answer, the routes below are skipped
    // and no parcel changes here; an empty result lets the request through.
    if (intercept)
        if (std::optional<HttpAnswer> faulty = intercept(e))
            return *faulty;
    // Handled before the JSON parsing because these bodies are raw part bytes. "/store/parcel1/3"
    // splits into item "parcel1" and index 3; the index must be numeric, or std::stoll throws.
    if (e.path.rfind("/store/", 0) == 0) {
        const std::string rest = e.path.substr(7);
        const std::string item = rest.substr(0, rest.find('/'));
        const std::int64_t index = std::stoll(rest.substr(rest.find('/') + 1));
        Parcel* p = parcel(item);
        if (!p)
            return {404, "gone", false};
        // A second PUT to the same index replaces the part, so a retried upload leaves no
        // duplicate.
        if (e.method == "PUT") {
            p->parts[index] = e.body;
            return {200, {}, false};
        }
        const auto found = p->parts.find(index);
        return found == p->parts.end() ? HttpAnswer{404, "no part", false} : HttpAnswer{200, found->second, false};
    }
    if (e.path.rfind("/inbox/to/", 0) == 0) {
        const auto found = keysByCode.find(e.path.substr(10));
        if (found == keysByCode.end())
            return json({{"ok", false}, {"status", "not_found"}}, 404);
        return json({{"ok", true}, {"public_key", found->second}});
    }
    // With exceptions off, a malformed body gives a discarded value, so an unknown path still
    // reaches the final 404. The routes that read fields need a JSON object, since value() throws
    // on other types.
    const Json body = Json::parse(e.body.toStdString(), nullptr, false);
    if (e.path == "/inbox/code") {
        // The same code is issued until a test changes it, so a later registration replaces the
        // earlier key.
        keysByCode[issuedCode] = body.value("public_key", "");
        return json({{"ok", true}, {"code", issuedCode}});
    }
    if (e.path == "/inbox/upload") {
        const std::string code = body.value("code", "");
        if (!keysByCode.contains(code))
            return json({{"ok", false}, {"status", "not_found"}});
        // Parcels are only marked done here, never removed, so size + 1 gives a new name each
        // time: parcel1, then parcel2.
        const std::string n = std::to_string(parcels.size() + 1);
        // The -1 marks the parcel as unfinished, which keeps it out of the list.
        parcels.push_back({"parcel" + n, "token" + n, code, body.value("sender_key", ""), body.value("salt", ""),
                           body.value("meta", ""), {}, -1, false});
        Json reply{{"ok", true}, {"item", "parcel" + n}, {"token", "token" + n}};
        // Limits are sent only when a test sets them; otherwise the fields are absent and the
        // client falls back on its own handling.
        if (chunkBytes)
            reply["chunk_bytes"] = *chunkBytes;
        if (maxParts)
            reply["max_parts"] = *maxParts;
        return json(reply);
    }
    if (e.path == "/inbox/part") {
        Parcel* p = parcel(body.value("item", ""));
        if (!p || p->token != body.value("token", ""))
            return json({{"ok", false}, {"status", "not_found"}});
        return json({{"ok", true},
                     {"url", base() + "/store/" + p->item + "/" + std::to_string(body.value("index", -1))}});
    }
    if (e.path == "/inbox/finish") {
        Parcel* p = parcel(body.value("item", ""));
        if (!p || p->token != body.value("token", ""))
            return json({{"ok", false}, {"status", "not_found"}});
        const std::int64_t parts = body.value("parts", std::int64_t{-1});
        // Every index from 0 must be stored: with parts = 3 and only 0 and 2 present, the check
        // stops at 1. The parcel stays unfinished, so the client can upload the gap and finish
        // again.
        for (std::int64_t i = 0; i < parts; ++i)
            if (!p->parts.contains(i))
                return json({{"ok", false}, {"status", "incomplete"}});
        p->finishedParts = parts;
        return json({{"ok", true}});
    }
    if (e.path == "/inbox/list") {
        Json items = Json::array();
        for (const Parcel& p : parcels) {
            const auto key = keysByCode.find(p.code);
            // A parcel is tied to its recipient through the code, not a stored key: it shows up
            // for whichever key the code maps to now.
            if (p.finishedParts < 0 || p.done || key == keysByCode.end() || key->second != body.value("public_key", ""))
                continue;
            items.push_back({{"item", p.item}, {"sender_key", p.senderKey}, {"salt", p.salt}, {"meta", p.meta},
                             {"parts", p.finishedParts}, {"bytes", 0}, {"from_quor", true}});
        }
        return json({{"ok", true}, {"items", items}});
    }
    if (e.path == "/inbox/fetch") {
        Parcel* p = parcel(body.value("item", ""));
        if (!p || p->done)
            return json({{"ok", false}, {"status", "not_found"}});
        return json({{"ok", true},
                     {"url", base() + "/store/" + p->item + "/" + std::to_string(body.value("index", -1))}});
    }
    if (e.path == "/inbox/done") {
        // An unknown or already done item gets the same ok, so the call can be repeated.
        // Afterwards list and fetch no longer offer the parcel.
        if (Parcel* p = parcel(body.value("item", "")))
            p->done = true;
        return json({{"ok", true}});
    }
    return {404, "unknown", false};
}

} // namespace quor::inbox::test
