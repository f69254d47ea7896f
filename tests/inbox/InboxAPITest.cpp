// SPDX-License-Identifier: LicenseRef-Quor
// The inbox's HTTP client against a local HTTPS server that speaks the service's API.
#include "InboxTestSupport.h"
#include "LocalHttpsServer.h"
#include "inbox/InboxAPI.h"
#include "inbox/QtInboxTransport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace quor::inbox {
namespace {

using test::HttpAnswer;
using test::HttpExchange;
using Json = nlohmann::json;

// Runs the inbox client through its real Qt transport against a local HTTPS server, then checks
// both the decoded replies and the requests the server recorded. Tests replace `answer` to script
// the next responses and `serviceURL` to move the client; both are read through lambdas at call
// time, so a change affects later calls. Members depend on their declaration order: the server
// comes first because the transport needs its certificate and the address comes from it. Calls are
// asynchronous, so a test puts the result in an optional slot and awaits it before looking at the
// recorded exchange.
class InboxAPITest : public ::testing::Test {
protected:
    test::LocalHttpsServer server{[this](const HttpExchange& e) { return answer(e); }};
    QtInboxTransport transport{server.certificate()};
    std::string serviceURL = server.base();
    InboxAPI api{transport, [this] { return serviceURL; }};
    std::function<HttpAnswer(const HttpExchange&)> answer = [](const HttpExchange&) {
        return HttpAnswer{200, R"({"ok":true})", false};
    };

    // Returns a copy, so a test may reset the slot for its next call and still use the earlier
    // result. The template covers the different reply types, and also the plain flag used in
    // CallBodiesAndPaths.
    template <typename T>
    static T await(std::optional<T>& slot)
    {
        EXPECT_TRUE(test::waitUntil([&] { return slot.has_value(); }, 20000));
        return *slot;
    }
    // Needs at least one recorded exchange, so await a reply that came from the server before
    // calling it.
    const HttpExchange& last() const { return server.exchanges().back(); }
    static Json bodyOf(const HttpExchange& e) { return Json::parse(e.body.toStdString()); }
};

TEST_F(InboxAPITest, CodeRequestSendsFlagsOnlyWhenSet)
{
    // One answer covers three decoding rules: the HTTP status does not decide, the unknown field
    // `extra` is ignored, and a null `code` reads as absent.
    answer = [](const HttpExchange&) {
        return HttpAnswer{500, R"({"ok":false,"status":"denied","extra":1,"code":null})", false};
    };
    std::optional<std::expected<InboxCodeResponse, ServiceAPIError>> reply;
    api.code({"a@b.ru", "DEV", "tok", "PUB", false, false}, [&](auto r) { reply = r; });
    const auto plain = await(reply);
    ASSERT_TRUE(plain); // a 500 with a valid reply decodes like a 200
    EXPECT_FALSE(plain->ok);
    EXPECT_EQ(plain->status, "denied");
    EXPECT_FALSE(plain->code);
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().path, "/inbox/code");
    EXPECT_EQ(last().headers.at("content-type"), "application/json");
    // Comparing the whole object also proves that `rotate` and `take_over` are absent when false;
    // checking single fields would miss a flag sent as false.
    EXPECT_EQ(bodyOf(last()),
              (Json{{"email", "a@b.ru"}, {"device_id", "DEV"}, {"device_token", "tok"}, {"public_key", "PUB"}}));

    // Without the reset the next await would return at once on the old reply, and `last()` could
    // still be the first request.
    reply.reset();
    api.code({"a@b.ru", "DEV", "tok", "PUB", true, true}, [&](auto r) { reply = r; });
    await(reply);
    EXPECT_EQ(bodyOf(last())["rotate"], true);
    EXPECT_EQ(bodyOf(last())["take_over"], true);
}

TEST_F(InboxAPITest, UndecodableRepliesAndTransportFailures)
{
    // An empty `error` means that the reply must decode. The long body is valid JSON just over 1
    // MiB (1,048,576 filler bytes plus its wrapping), yet it counts as a network failure, unlike
    // the malformed bodies, which are decoding failures.
    struct Case {
        int status;
        QByteArray body;
        std::optional<ServiceAPIError> error;
    };
    const Case cases[] = {
        {200, "", ServiceAPIError::decoding},
        {200, "<html>502</html>", ServiceAPIError::decoding},
        {200, R"({"ok":1})", ServiceAPIError::decoding},
        {200, R"({"ok":"true"})", ServiceAPIError::decoding},
        {200, R"({"status":"x"})", ServiceAPIError::decoding},
        {200, R"({"ok":true,"url":5})", ServiceAPIError::decoding},
        {200, QByteArray(R"({"ok":true,"pad":")") + QByteArray(1 << 20, 'x') + "\"}", ServiceAPIError::network},
        {404, R"({"ok":false,"status":"not_found"})", std::nullopt},
    };
    for (const Case& c : cases) {
        // Capturing the case by reference works because the reply is awaited within the same loop
        // pass.
        answer = [&c](const HttpExchange&) { return HttpAnswer{c.status, c.body, false}; };
        std::optional<std::expected<InboxReply, ServiceAPIError>> reply;
        api.done({"e", "d", "t"}, "item1", [&](auto r) { reply = r; });
        const auto got = await(reply);
        if (c.error) {
            EXPECT_EQ(got.error(), *c.error) << c.body.left(40).toStdString();
        } else {
            EXPECT_TRUE(got) << c.body.left(40).toStdString();
        }
    }
    // No usable service address: no connection is made.
    const std::size_t before = server.exchanges().size();
    for (const std::string bad : {"", "http://127.0.0.1:1", "https://host/path", "ftp://x"}) {
        serviceURL = bad;
        std::optional<std::expected<InboxReply, ServiceAPIError>> reply;
        api.done({"e", "d", "t"}, "item1", [&](auto r) { reply = r; });
        EXPECT_EQ(await(reply).error(), ServiceAPIError::network) << bad;
    }
    EXPECT_EQ(server.exchanges().size(), before);
}

TEST_F(InboxAPITest, CallBodiesAndPaths)
{
    std::optional<bool> answered;
    // Accepts any reply type and ignores its content, since this test is about what was sent. The
    // default `{"ok":true}` answer serves all these calls.
    const auto mark = [&](auto) { answered = true; };
    const InboxMac mac{"e@x", "D", "T"};
    struct Expect {
        const char* path;
        Json body;
    };
    // Waits for the call just made, then clears the flag so that the next check waits for its own
    // call. Whole-body equality catches extra fields as well as wrong types: index 3 must be a
    // JSON number, not "3".
    const auto check = [&](const Expect& expect) {
        await(answered);
        answered.reset();
        EXPECT_EQ(last().path, expect.path);
        EXPECT_EQ(bodyOf(last()), expect.body) << expect.path;
    };
    api.list(mac, "PUB", mark);
    check({"/inbox/list", {{"email", "e@x"}, {"device_id", "D"}, {"device_token", "T"}, {"public_key", "PUB"}}});
    api.fetch(mac, "it", 3, mark);
    check({"/inbox/fetch", {{"email", "e@x"}, {"device_id", "D"}, {"device_token", "T"}, {"item", "it"}, {"index", 3}}});
    api.part("it", "tk", 2, 99, mark);
    check({"/inbox/part", {{"item", "it"}, {"token", "tk"}, {"index", 2}, {"size", 99}}});
    api.finish("it", "tk", 4, mark);
    check({"/inbox/finish", {{"item", "it"}, {"token", "tk"}, {"parts", 4}}});
    // Without a Mac identity the upload carries four fields; the next call passes one and adds
    // `email`, `device_id` and `device_token`.
    api.upload({"123459", "SK", "SA", "ME", std::nullopt}, mark);
    check({"/inbox/upload", {{"code", "123459"}, {"sender_key", "SK"}, {"salt", "SA"}, {"meta", "ME"}}});
    api.upload({"123459", "SK", "SA", "ME", mac}, mark);
    check({"/inbox/upload", {{"code", "123459"}, {"sender_key", "SK"}, {"salt", "SA"}, {"meta", "ME"},
                             {"email", "e@x"}, {"device_id", "D"}, {"device_token", "T"}}});
}

TEST_F(InboxAPITest, ListDecodingIsAllOrNothing)
{
    // This item leaves out the sender's origin flag and the reply says nothing of another Mac, so
    // both must fall back to unset instead of failing the decoding.
    answer = [](const HttpExchange&) {
        return HttpAnswer{200, R"({"ok":true,"items":[{"item":"a","sender_key":"s","salt":"x","meta":"m",
            "parts":2,"bytes":10}],"stale":3})", false};
    };
    std::optional<std::expected<InboxListResponse, ServiceAPIError>> reply;
    api.list({"e", "d", "t"}, "P", [&](auto r) { reply = r; });
    const auto list = await(reply);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items->size(), 1u);
    EXPECT_FALSE((*list->items)[0].fromQuor);
    EXPECT_EQ(list->stale, 3);
    EXPECT_FALSE(list->otherMac);

    // The same item without `bytes`: one incomplete item fails the whole list, so no shortened
    // list reaches the caller.
    answer = [](const HttpExchange&) {
        return HttpAnswer{200, R"({"ok":true,"items":[{"item":"a","sender_key":"s","salt":"x","meta":"m","parts":2}]})",
                          false};
    };
    reply.reset();
    api.list({"e", "d", "t"}, "P", [&](auto r) { reply = r; });
    EXPECT_EQ(await(reply).error(), ServiceAPIError::decoding);
}

TEST_F(InboxAPITest, RecipientLookupByGet)
{
    // As with the POST calls, a 404 whose body decodes is still a valid reply.
    answer = [](const HttpExchange&) {
        return HttpAnswer{404, R"({"ok":true,"public_key":"K","max_bytes":100})", false};
    };
    std::optional<std::expected<InboxRecipientReply, InboxOffline>> reply;
    api.recipient("123459", [&](auto r) { reply = r; });
    const auto got = await(reply);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->publicKey, "K");
    EXPECT_EQ(got->maxBytes, 100);
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().path, "/inbox/to/123459");

    // A code cannot add path pieces; an HTML page is offline.
    answer = [](const HttpExchange&) { return HttpAnswer{502, "<html></html>", false}; };
    reply.reset();
    api.recipient("../x y", [&](auto r) { reply = r; });
    EXPECT_FALSE(await(reply));
    // The slash becomes %2F and the space %20, so the typed text stays one path segment and the
    // dots cannot climb out of `/inbox/to/`.
    EXPECT_EQ(last().path, "/inbox/to/..%2Fx%20y");
}

TEST_F(InboxAPITest, PartTransfersSucceedOnlyOn200)
{
    const std::string partURL = server.base() + "/store/part0?sig=abc";
    // The other 2xx codes are failures here too; a 206, for one, stands for only a piece of the
    // content.
    for (const int status : {200, 201, 204, 206}) {
        answer = [status](const HttpExchange&) { return HttpAnswer{status, "sealed-bytes", false}; };
        std::optional<std::expected<Bytes, InboxOffline>> got;
        api.download(partURL, [&](auto r) { got = r; });
        const auto bytes = await(got);
        EXPECT_EQ(bytes.has_value(), status == 200) << status;
        if (bytes) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "sealed-bytes");
        }

        std::vector<double> reports;
        std::optional<std::expected<void, InboxPutError>> put;
        api.put(partURL, Bytes(300000, 7), [&](double f) { reports.push_back(f); }, [&](auto r) { put = r; });
        EXPECT_EQ(await(put).has_value(), status == 200) << status;
        EXPECT_EQ(last().method, "PUT");
        EXPECT_EQ(last().headers.at("content-type"), "application/octet-stream");
        EXPECT_EQ(last().body.size(), 300000);
        ASSERT_FALSE(reports.empty());
        // Progress ends at 1.0 even for the statuses that make the upload fail, so it tells of
        // bytes sent and not of success.
        EXPECT_DOUBLE_EQ(reports.back(), 1.0);
    }
    // A plain-http part address is refused without a connection.
    const std::size_t before = server.exchanges().size();
    std::optional<std::expected<Bytes, InboxOffline>> got;
    api.download("http://127.0.0.1:9/x", [&](auto r) { got = r; });
    EXPECT_FALSE(await(got));
    EXPECT_EQ(server.exchanges().size(), before);
}

TEST_F(InboxAPITest, CancellingAnUploadReportsCancellation)
{
    answer = [](const HttpExchange&) { return HttpAnswer{200, {}, true}; };
    std::optional<std::expected<void, InboxPutError>> put;
    const auto ticket = api.put(server.base() + "/p", Bytes(10, 1), {}, [&](auto r) { put = r; });
    // Cancels only once the server has seen the request, so that the test covers an upload under
    // way.
    test::waitUntil([&] { return !server.exchanges().empty(); });
    api.cancel(ticket);
    // A cancelled upload still calls its completion, with an error of its own that callers can
    // tell from a failed transfer.
    EXPECT_EQ(await(put).error(), InboxPutError::cancelled);
}

TEST_F(InboxAPITest, AnUntrustedServerIsRefused)
{
    // Differs from the fixture's transport only in not being given the server's certificate, so
    // the network error comes from the refused TLS handshake. It is declared before the client
    // that uses it.
    QtInboxTransport strict; // trusts only the system's certificates
    InboxAPI strictAPI{strict, [this] { return serviceURL; }};
    std::optional<std::expected<InboxReply, ServiceAPIError>> reply;
    strictAPI.done({"e", "d", "t"}, "i", [&](auto r) { reply = r; });
    EXPECT_EQ(await(reply).error(), ServiceAPIError::network);
}

} // namespace
} // namespace quor::inbox
