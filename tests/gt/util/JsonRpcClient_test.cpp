/*
 * Tests JsonRpcClient over a WebClient whose transport is a FakeHttp that records each request it
 * sends and answers from a queue of canned replies. Each test queues a reply, makes a call, then
 * checks the exact bytes of the POST, the decoded result, or the exact message and type of the
 * exception thrown. Request ids come from a process-wide sequence, so the fixture and the loops
 * reset it to 41 to make a reply that carries id 41 match the next call.
 */
#include "gt/util/JsonRpcClient.h"

#include <gtest/gtest.h>

#include "gt/core/lang/Sequence.h"
#include "gt/core/util/JSON.h"
#include "gt/core/util/JsonParser.h"
#include "support/FakeHttp.h"
#include "support/Text.h"

using gt::core::Any;
using gt::core::Dictionary;
using gt::core::Exception;
using gt::core::String;
using gt::net::URL;
using gt::test::FakeHttp;
using gt::test::utf8;
using gt::util::JsonRpcClient;
using gt::util::RpcBadParamsException;
using gt::util::RpcException;
using gt::util::RpcMethodNotFoundException;
using gt::util::WebClient;

namespace {

class JsonRpcClientTest : public ::testing::Test {
protected:
    // Each test starts with the sequence at 41, so its first call sends id 41 and its second sends
    // 42; the canned replies are written with those ids.
    void SetUp() override { gt::core::detail::setNextSequence(41); }

    // The message of the exception the call throws, as UTF-8.
    std::string failure(char16_t const* method = u"m") {
        // Any Exception's message is returned; a call that succeeds yields "<no exception>", so an
        // EXPECT_EQ on the message fails with a readable value instead of the test aborting.
        try {
            rpc.call(method, Dictionary<Any>());
        } catch (Exception const& e) {
            return utf8(e.message());
        }
        return "<no exception>";
    }

    // Replies queue up and are used in order, one per call.
    void reply(std::string body, int status = 200, std::string reason = "OK") {
        transport.queue(status, std::move(body), std::move(reason));
    }

    FakeHttp transport;
    // The declaration order builds the transport before the web client that holds its address, and
    // the web client before the RPC client that holds its address.
    WebClient web{&transport};
    JsonRpcClient rpc{&web, URL(u"http://api:80/util")};
};

}  // namespace

TEST_F(JsonRpcClientTest, RequestIsAPrettyJsonPost) {
    reply(R"({"jsonrpc":"2.0","id":41,"result":{"x":[1,"y"]}})");
    Dictionary<Any> params;
    params.set(u"name", Any(u"中文"));
    params.set(u"n", Any(5));
    Any result = rpc.call(u"ping", params);
    ASSERT_EQ(transport.calls.size(), 1u);
    // The body has its keys sorted (id, jsonrpc, method, params; n before name), tab indents and
    // CRLF line ends, and non-ASCII text is written as raw UTF-8 bytes rather than escaped.
    std::string body =
        "{\r\n\t\"id\":41,\r\n\t\"jsonrpc\":\"2.0\",\r\n\t\"method\":\"ping\",\r\n\t\"params\":{\r\n"
        "\t\t\"n\":5,\r\n\t\t\"name\":\"\xe4\xb8\xad\xe6\x96\x87\"\r\n\t}\r\n}";
    // The headers are also in sorted order, and Content-Length counts the body's UTF-8 bytes, not
    // its characters.
    EXPECT_EQ(transport.calls[0].wire,
              "POST /util HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nCache-Control: no-cache\r\n"
              "Connection: Keep-Alive\r\nContent-Length: " +
                  std::to_string(body.size()) +
                  "\r\nContent-Type: application/json\r\nCookie: \r\nHost: api:80\r\n\r\n" + body);
    ASSERT_TRUE(result.is<Dictionary<Any>>());
    String text;
    // Re-encoding without pretty printing turns the nested result into one line that can be
    // compared as text.
    gt::core::JSON::encode(result, &text, false);
    EXPECT_EQ(utf8(text), R"({"x":[1,"y"]})");

    // Ids come from the process-wide sequence; another URL may be named.
    reply(R"({"id":42,"result":true})");
    // This call takes id 42 because the first call used 41, and its target path and Host come from
    // the URL passed here rather than from the one given at construction.
    EXPECT_TRUE(gt::core::toBool(rpc.call(URL(u"http://other/account"), u"m", Dictionary<Any>())));
    EXPECT_EQ(utf8(transport.calls[1].request.target), "/account");
    EXPECT_EQ(utf8(transport.calls[1].request.headers.get(u"Host")), "other");
}

TEST_F(JsonRpcClientTest, ResultReplies) {
    // A null result yields an empty Any, not an exception; the next reply's id is the string "42",
    // which is still accepted for the numeric id 42.
    reply(R"({"id":41,"result":null})");
    EXPECT_TRUE(rpc.call(u"m", Dictionary<Any>()).isEmpty());
    reply(R"({"id":"42","result":"ok"})");
    EXPECT_EQ(utf8(gt::core::toString(rpc.call(u"m", Dictionary<Any>()))), "ok");
}

TEST_F(JsonRpcClientTest, FailureMessagesAreExact) {
    // The 100 filler characters make the page longer than 64 characters, so the expected message
    // keeps only its first 64 and appends "...".
    std::string html = "<html><head><title>x</title></head><body>" + std::string(100, 'y') + "</body></html>";
    struct Case {
        char const* name;
        bool ok;
        int status;
        std::string reason;
        std::string body;
        std::string message;
    } const cases[] = {
        {"nothing received", false, -1, "", "",
         "HTTP: \xe6\x97\xa0\xe6\xb3\x95\xe8\xae\xbf\xe9\x97\xae\xe7\xbd\x91\xe7\xbb\x9c"},
        {"nothing received, with a reason", false, -1, "connect failed", "", "HTTP: connect failed"},
        {"HTTP error with reason", true, 500, "Server Boom", "boom", "HTTP: 500 - Server Boom"},
        {"HTTP error without reason", true, 404, "", "", "HTTP: 404"},
        {"HTML page", true, 200, "OK", html,
         "\xe5\x93\x8d\xe5\xba\x94\xe5\x86\x85\xe5\xae\xb9\xe4\xb8\x8d\xe6\x98\xaf\xe6\x9c\x89\xe6\x95\x88JSO"
         "N"
         "\xe6\xa0\xbc\xe5\xbc\x8f: '" +
             html.substr(0, 64) + "...'"},
        {"array root", true, 200, "OK", "[1]",
         "\xe5\x93\x8d\xe5\xba\x94\xe5\x86\x85\xe5\xae\xb9\xe4\xb8\x8d\xe6\x98\xaf\xe6\x9c\x89\xe6\x95\x88JSO"
         "N\xe6\xa0\xbc\xe5\xbc\x8f: '[1]...'"},
        {"error is a string", true, 200, "OK", R"({"id":41,"error":"oops"})",
         "\xe6\x94\xb6\xe5\x88\xb0\xe4\xb8\x80\xe4\xb8\xaa JSON-RPC \xe5\xbc\x82\xe5\xb8\xb8, \xe4\xbd\x86 "
         "'error' "
         "\xe5\xad\x97\xe6\xae\xb5\xe7\xbb\x93\xe6\x9e\x84\xe4\xb8\x8d\xe6\xad\xa3\xe7\xa1\xae, "
         "\xe6\x9c\xaa\xe8\x83\xbd\xe8\xaf\xbb\xe5\x8f\x96\xe5\xbc\x82\xe5\xb8\xb8\xe6\x8f\x8f\xe8\xbf\xb0"},
        {"neither error nor result", true, 200, "OK", R"({"id":41})",
         "JSON-RPC "
         "\xe6\x94\xb6\xe5\x88\xb0\xe4\xb8\x80\xe4\xb8\xaa\xe4\xb8\x8d\xe6\xad\xa3\xe7\xa1\xae\xe7\x9a\x84"
         "\xe5\x93\x8d\xe5\xba\x94\xe7\xbb\x93\xe6\x9e\x84, \xe6\x97\xa2\xe6\xb2\xa1\xe6\x9c\x89 'error' "
         "\xe5\xad\x97\xe6\xae\xb5\xe4\xb9\x9f\xe6\xb2\xa1\xe6\x9c\x89 'result' \xe5\xad\x97\xe6\xae\xb5"},
        {"id mismatch", true, 200, "OK", R"({"id":7,"result":1})",
         "JSON-RPC \xe5\x93\x8d\xe5\xba\x94\xe4\xb8\xad\xe7\x9a\x84 'id' "
         "\xe4\xb8\x8e\xe8\xaf\xb7\xe6\xb1\x82\xe7\x9a\x84"
         "\xe4\xb8\x8d\xe4\xb8\x80\xe8\x87\xb4"},
        {"missing id", true, 200, "OK", R"({"result":1})",
         "JSON-RPC \xe5\x93\x8d\xe5\xba\x94\xe4\xb8\xad\xe7\x9a\x84 'id' "
         "\xe4\xb8\x8e\xe8\xaf\xb7\xe6\xb1\x82\xe7\x9a\x84"
         "\xe4\xb8\x8d\xe4\xb8\x80\xe8\x87\xb4"},
    };
    // Each case resets the id to 41 and drops any leftover reply so that no case feeds the next;
    // cases with ok false queue a reply marked as never received, with or without a reason.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        gt::core::detail::setNextSequence(41);
        transport.replies.clear();
        if (c.ok) {
            reply(c.body, c.status, c.reason);
        } else {
            transport.replies.emplace_back();
            transport.replies.back().ok = false;
            transport.replies.back().reason = c.reason;
        }
        EXPECT_EQ(failure(), c.message);
    }
}

// A reply of more values than MAX_REPLY_VALUES fails the call before its
// caller sees any of it, saying why; one within the budget is read whole.
// The envelope {"id":41,"result":[...]} holds five values beside the list's
// elements.
TEST_F(JsonRpcClientTest, AReplyOverTheValueBudgetIsRefused) {
    // Builds the envelope around a list of the given number of zeros, reserving about two
    // characters per element.
    auto listOf = [](int elements) {
        std::string body = "{\"id\":41,\"result\":[";
        body.reserve(body.size() + 2 * static_cast<std::size_t>(elements) + 2);
        for (int i = 0; i < elements; ++i)
            body += i ? ",0" : "0";
        return body + "]}";
    };
    // The envelope's five values and keys, and the list's first block.
    int const fits = JsonRpcClient::MAX_REPLY_VALUES - 5 - gt::core::JsonParser::ARRAY_BLOCK_VALUES;
    reply(listOf(fits));
    // The first call used id 41, so the sequence is reset before each call to match the reply's id
    // again.
    gt::core::detail::setNextSequence(41);
    Any const result = rpc.call(u"m", Dictionary<Any>());
    ASSERT_TRUE(result.is<gt::core::Array<Any>>());
    EXPECT_EQ(result.cast<gt::core::Array<Any>>().count(), fits);

    reply(listOf(fits + 1));
    gt::core::detail::setNextSequence(41);
    EXPECT_EQ(failure(), "服务器的响应过大: 超过了本客户端能处理的 524288 个值, 未能读取");
}

// The server's own words in a failure (a dialog shows them, the service
// logs them on every try) are cut to MAX_MESSAGE_CHARS, a megabyte message
// as well as a long status line.
TEST_F(JsonRpcClientTest, TheServersWordsInAFailureAreCut) {
    // A 1 MiB message is expected back as MAX_MESSAGE_CHARS - 1 characters followed by a single
    // trailing marker character.
    std::string const huge(1 << 20, 'e');
    std::string const kept(JsonRpcClient::MAX_MESSAGE_CHARS - 1, 'e');
    reply(R"({"id":41,"error":{"code":500,"message":")" + huge + R"("}})");
    EXPECT_EQ(failure(), kept + "\xe2\x80\xa6");
    reply("", 503, huge);
    gt::core::detail::setNextSequence(41);
    EXPECT_EQ(failure(), "HTTP: 503 - " + kept + "\xe2\x80\xa6");
    // A message of exactly MAX_MESSAGE_CHARS comes back whole, so cutting starts only above the
    // limit.
    std::string const whole(JsonRpcClient::MAX_MESSAGE_CHARS, 'e');
    reply(R"({"id":41,"error":{"code":500,"message":")" + whole + R"("}})");
    gt::core::detail::setNextSequence(41);
    EXPECT_EQ(failure(), whole);
}

TEST_F(JsonRpcClientTest, ErrorRepliesThrowByCode) {
    struct Case {
        std::string body;
        int code;
        std::string message;
        int kind;  // 0 RpcException, 1 method not found, 2 bad params
    } const cases[] = {
        {R"({"id":41,"error":{"code":-32601,"message":"Method not found"}})", -32601, "Method not found", 1},
        {R"({"id":41,"error":{"code":-32602,"message":"bad"}})", -32602, "bad", 2},
        {R"({"id":41,"error":{"code":101,"message":"\u4f1a\u8bdd"}})", 101, "\xe4\xbc\x9a\xe8\xaf\x9d", 0},
        {R"({"id":99,"error":{"code":"7","message":"id not checked"},"result":1})", 7, "id not checked", 0},
        {R"({"error":{}})", 0, "", 0},
    };
    // These cases show that a code given as the string "7" is read as 7, that when an error is
    // present the id goes unchecked and the error wins over a result, and that an empty error
    // object gives code 0 with an empty message.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        reply(c.body);
        try {
            rpc.call(u"m", Dictionary<Any>());
            ADD_FAILURE() << "no exception";
        } catch (RpcException const& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(utf8(e.message()), c.message);
            // Only codes -32601 and -32602 select the two subclasses; every other code throws a
            // plain RpcException.
            EXPECT_EQ(dynamic_cast<RpcMethodNotFoundException const*>(&e) != nullptr, c.kind == 1);
            EXPECT_EQ(dynamic_cast<RpcBadParamsException const*>(&e) != nullptr, c.kind == 2);
        }
    }
}
