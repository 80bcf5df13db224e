/*
 * Tests EncryptedHttpClient against a FakeHttp transport whose answer callbacks play the server.
 * EncryptingServer decrypts each request body with the request's nonce and timestamp, records the
 * plain text, and replies encrypted under the same nonce and a fixed timestamp. SkewedServer sits
 * in front of it and answers 316 with a reset time when the request's timestamp is off. The tests
 * cover the encrypted body and headers, fresh nonces, when replies are decrypted, nonce mismatch,
 * the empty spec, transport failure, and how the client follows, keeps or refuses a clock reset.
 */
#include "tunnel/api/EncryptedHttpClient.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "support/FakeHttp.h"
#include "support/Text.h"
#include "tunnel/encrypt/Encryptor.h"

using gt::core::Binary;
using gt::core::String;
using gt::net::HttpRequest;
using gt::net::HttpResponse;
using gt::test::bin;
using gt::test::FakeHttp;
using gt::test::utf8;
using tunnel::EncryptedHttpClient;
using tunnel::Encryptor;

namespace {

// The client and both fake servers use this spec, so their encryption agrees; with different specs
// the recorded plain bodies would not match what was sent.
char16_t const kSpec[] = u"tea(k1);tea(k2)";

HttpRequest plainRequest(std::string const& body) {
    HttpRequest request;
    request.method = u"POST";
    request.target = u"/user/util";
    request.version = u"HTTP/1.1";
    request.headers.set(u"Content-Type", u"application/json");
    // This length is wrong on purpose: the first test expects the client to replace it with the
    // encrypted body's length, and the empty-spec test expects it sent unchanged.
    request.headers.set(u"Content-Length", gt::core::String(u"999"));
    request.body = bin(body);
    return request;
}

// Wall-clock seconds; every comparison with it allows a few seconds, since time passes between the
// client's call and this one.
long long now() { return static_cast<long long>(std::time(nullptr)); }

// A server that decrypts what it gets with the request's own nonce and
// timestamp and answers with the body encrypted under its own timestamp.
struct EncryptingServer {
    Encryptor cipher{kSpec};
    std::vector<std::string> plainBodies;
    std::string answer = "{\"ok\":1}";
    std::string replyEncoding = "encrypt";
    // By default the reply echoes the request's nonce; ReplyEchoingAnotherNonceFails swaps in a
    // fixed other nonce.
    std::function<String(String const&)> replyNonce = [](String const& nonce) { return nonce; };

    FakeHttp::Answer handler() {
        return [this](HttpRequest const& request, HttpResponse& reply) {
            String nonce = request.headers.get(u"X-Ca-Nonce");
            String timestamp = request.headers.get(u"X-Ca-Timestamp");
            // The key input is nonce followed by timestamp, both as sent, so a body encrypted
            // under other values decrypts to something other than the plain text.
            plainBodies.push_back(gt::test::bytes(cipher.decrypt(request.body, nonce + timestamp)));
            // This differs from the request's timestamp, so the answer only comes back if the
            // client decrypts with the reply's timestamp header rather than the one it sent.
            String const replyTime(u"1234567890");
            reply.version = u"HTTP/1.1";
            reply.statusCode = 200;
            reply.headers.set(u"Content-Encoding", gt::test::str(replyEncoding));
            reply.headers.set(u"X-Ca-Nonce", replyNonce(nonce));
            reply.headers.set(u"X-Ca-Timestamp", replyTime);
            reply.body = cipher.encrypt(bin(answer), nonce + replyTime);
            // A wrong length that stays only when the reply is not decrypted; after decryption the
            // client must report the plain length, 8 for {"ok":1}.
            reply.headers.set(u"Content-Length", gt::core::String(u"77"));
            return true;
        };
    }
};

TEST(EncryptedHttpClient, EncryptsTheBodyAndSetsTheFourHeaders) {
    FakeHttp http;
    EncryptingServer server;
    http.answer = server.handler();
    EncryptedHttpClient client(&http, kSpec);
    HttpResponse response;
    ASSERT_TRUE(client.request(plainRequest("{\"a\":1}"), &response, false, 1000));

    HttpRequest sent = http.last();
    ASSERT_EQ(server.plainBodies.size(), 1u);
    EXPECT_EQ(server.plainBodies[0], "{\"a\":1}");
    EXPECT_NE(gt::test::bytes(sent.body), "{\"a\":1}");
    // The length must describe the encrypted bytes actually sent, not the 999 of the plain
    // request.
    EXPECT_EQ(utf8(sent.headers.get(u"Content-Length")), std::to_string(sent.body.length()));
    EXPECT_EQ(utf8(sent.headers.get(u"Content-Encoding")), "encrypt");
    EXPECT_EQ(utf8(sent.headers.get(u"Content-Type")), "application/json");
    long long stamp = sent.headers.get(u"X-Ca-Timestamp").toInt64();
    // The clock offset starts at zero, so the stamp is the local time within a few seconds.
    EXPECT_LE(std::llabs(stamp - now()), 5);

    EXPECT_EQ(gt::test::bytes(response.body), "{\"ok\":1}");
    EXPECT_EQ(utf8(response.headers.get(u"Content-Length")), "8");
}

TEST(EncryptedHttpClient, NoncesAreFreshSixteenLowerHexDigits) {
    FakeHttp http;
    EncryptingServer server;
    http.answer = server.handler();
    EncryptedHttpClient client(&http, kSpec);
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(client.request(plainRequest("x"), nullptr, false, 1000));
        std::string nonce = utf8(http.last().headers.get(u"X-Ca-Nonce"));
        EXPECT_EQ(nonce.size(), 16u);
        // Only lowercase hex digits are allowed; uppercase would fail here.
        EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
        seen.insert(nonce);
    }
    // Twenty calls, twenty distinct nonces: none is reused within one client.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(EncryptedHttpClient, ReplyMarkingDecidesWhatIsDecrypted) {
    struct Case {
        char const* encoding;
        bool decrypted;
    };
    // The marking matches case-insensitively; "gzip" or no marking leaves the body as the
    // encrypted bytes and the length at 77.
    Case const cases[] = {
        {"encrypt", true}, {"ENCRYPT", true}, {"Encrypt", true}, {"gzip", false}, {"", false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.encoding);
        FakeHttp http;
        EncryptingServer server;
        server.replyEncoding = c.encoding;
        http.answer = server.handler();
        EncryptedHttpClient client(&http, kSpec);
        HttpResponse response;
        ASSERT_TRUE(client.request(plainRequest("x"), &response, false, 1000));
        EXPECT_EQ(gt::test::bytes(response.body) == "{\"ok\":1}", c.decrypted);
        // Content-Length is rewritten to 8 only in the cases that decrypt.
        EXPECT_EQ(utf8(response.headers.get(u"Content-Length")) == "8", c.decrypted);
    }
}

TEST(EncryptedHttpClient, ReplyEchoingAnotherNonceFails) {
    FakeHttp http;
    EncryptingServer server;
    server.replyNonce = [](String const&) { return String(u"0000000000000000"); };
    http.answer = server.handler();
    EncryptedHttpClient client(&http, kSpec);
    HttpResponse response;
    // The sentinel 42 shows the status code is not overwritten on a nonce mismatch, though the
    // reason is.
    response.statusCode = 42;
    EXPECT_FALSE(client.request(plainRequest("x"), &response, false, 1000));
    EXPECT_EQ(response.statusCode, 42);
    // Not the reply's "OK": the user is told what went wrong.
    EXPECT_EQ(utf8(response.reason), "服务器的响应与本次请求不符 (X-Ca-Nonce 不一致), 请稍后重试");
}

TEST(EncryptedHttpClient, EmptySpecSendsTheRequestUnchanged) {
    FakeHttp http;
    http.answer = [](HttpRequest const&, HttpResponse& reply) {
        reply.statusCode = 200;
        reply.body = bin("plain");
        return true;
    };
    // With an empty spec no header is added and body and length pass through untouched.
    EncryptedHttpClient client(&http, u"");
    HttpResponse response;
    ASSERT_TRUE(client.request(plainRequest("{\"a\":1}"), &response, false, 1000));
    HttpRequest sent = http.last();
    EXPECT_EQ(gt::test::bytes(sent.body), "{\"a\":1}");
    EXPECT_EQ(utf8(sent.headers.get(u"Content-Length")), "999");
    for (char16_t const* header : {u"X-Ca-Nonce", u"X-Ca-Timestamp", u"Content-Encoding"})
        EXPECT_FALSE(sent.headers.contains(header));
    EXPECT_EQ(gt::test::bytes(response.body), "plain");
}

TEST(EncryptedHttpClient, TransportFailureLeavesTheResponseAlone) {
    // No answer is installed, so the fake transport fails and the response must keep its sentinel.
    FakeHttp http;
    EncryptedHttpClient client(&http, kSpec);
    HttpResponse response;
    response.statusCode = 42;
    EXPECT_FALSE(client.request(plainRequest("x"), &response, false, 1000));
    EXPECT_EQ(response.statusCode, 42);
    // A null transport makes the call fail rather than crash.
    EncryptedHttpClient none(nullptr, kSpec);
    EXPECT_FALSE(none.request(plainRequest("x"), &response, false, 1000));
}

// A clock check that answers 316 with the server's time to the first
// request of a call, or to every request.
struct SkewedServer {
    long long skew = 3600;
    bool always = false;
    bool withReset = true;
    int requests = 0;
    EncryptingServer inner;

    FakeHttp::Answer handler() {
        auto next = inner.handler();
        return [this, next](HttpRequest const& request, HttpResponse& reply) {
            ++requests;
            long long stamp = request.headers.get(u"X-Ca-Timestamp").toInt64();
            long long serverNow = now() + skew;
            // More than 60 seconds off, or always set, draws a 316; with always the corrected
            // retry is refused too.
            if (always || std::llabs(stamp - serverNow) > 60) {
                reply.version = u"HTTP/1.1";
                reply.statusCode = 316;
                if (withReset)
                    reply.headers.set(u"X-Ca-Timestamp-Reset", gt::test::str(std::to_string(serverNow)));
                return true;
            }
            // A stamp inside the window goes on to the encrypting server as a normal exchange.
            return next(request, reply);
        };
    }
};

TEST(EncryptedHttpClient, ClockResetIsFollowedOnceAndKept) {
    FakeHttp http;
    SkewedServer server;
    http.answer = server.handler();
    EncryptedHttpClient client(&http, kSpec);
    HttpResponse response;
    ASSERT_TRUE(client.request(plainRequest("x"), &response, false, 5000));
    // Two requests: the 316, then one retry with the corrected timestamp.
    EXPECT_EQ(server.requests, 2);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(gt::test::bytes(response.body), "{\"ok\":1}");
    // The offset is close to the 3600-second skew; 2 seconds of slack cover the clock ticking.
    EXPECT_LE(std::llabs(client.clockOffset() - 3600), 2);
    long long second = http.last().headers.get(u"X-Ca-Timestamp").toInt64();
    EXPECT_LE(std::llabs(second - (now() + 3600)), 5);

    // The offset stays: the next call needs one request only.
    ASSERT_TRUE(client.request(plainRequest("y"), &response, false, 5000));
    // The kept offset makes the second call pass on its first request, three in total.
    EXPECT_EQ(server.requests, 3);
}

// The call fails with a reason the user can read: the API client shows it.
TEST(EncryptedHttpClient, RepeatedOrIncompleteClockResetFailsTheCall) {
    struct Case {
        bool always;
        bool withReset;
        // Expected request counts: a repeated 316 stops after one retry (2), a 316 without a reset
        // stops at once (1).
        int requests;
        char const* reason;
    };
    Case const cases[] = {
        {true, true, 2, "按服务器的时间校准时钟后, 服务器仍不接受请求的时间 (HTTP 316), 请稍后重试"},
        {false, false, 1, "服务器要求校准时钟 (HTTP 316), 但没有给出它的时间, 请稍后重试"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.reason);
        FakeHttp http;
        SkewedServer server;
        server.always = c.always;
        server.withReset = c.withReset;
        http.answer = server.handler();
        EncryptedHttpClient client(&http, kSpec);
        HttpResponse response;
        EXPECT_FALSE(client.request(plainRequest("x"), &response, false, 5000));
        EXPECT_EQ(server.requests, c.requests);
        // Unlike a transport failure, a refused clock reset sets the status to -1.
        EXPECT_EQ(response.statusCode, -1);
        EXPECT_EQ(utf8(response.reason), c.reason);
    }
}

// Anyone on the path of plain HTTP can answer 316 with any reset value: one
// that cannot be a time (near the 64-bit limits it would overflow the offset)
// fails the call and leaves the offset as it was; a time, however far off,
// is followed.
TEST(EncryptedHttpClient, AClockResetThatCannotBeATimeIsRefused) {
    // 253402300799 is the last second before the end of year 9999 and is still followed; one more,
    // negative values, empty or non-digit text are refused.
    struct Case {
        char const* reset;
        bool followed;
    } const cases[] = {
        {"9223372036854775807", false},  // INT64_MAX
        {"9223372036854775806", false},
        {"-9223372036854775808", false},  // INT64_MIN
        {"-9223372036854775807", false},
        {"99999999999999999999999", false},
        {"253402300800", false},  // past the end of year 9999
        {"-1", false},
        {"", false},
        {"12ab", false},
        {"253402300799", true},
        {"0", true},
        {"1700000000", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.reset);
        FakeHttp http;
        EncryptingServer server;
        int requests = 0;
        auto next = server.handler();
        http.answer = [&](HttpRequest const& request, HttpResponse& reply) {
            // Only the first request gets the 316; the retry is answered normally.
            if (++requests > 1) return next(request, reply);
            reply.version = u"HTTP/1.1";
            reply.statusCode = 316;
            reply.headers.set(u"X-Ca-Timestamp-Reset", gt::test::str(c.reset));
            return true;
        };
        EncryptedHttpClient client(&http, kSpec);
        HttpResponse response;
        EXPECT_EQ(c.followed, client.request(plainRequest("x"), &response, false, 5000));
        // A followed reset costs one retry; a refused one sends nothing more.
        EXPECT_EQ(c.followed ? 2 : 1, requests);
        if (c.followed) {
            long long const reset = std::stoll(c.reset);
            // The offset is the reset minus local time: a reset of 0 gives about minus the current
            // epoch seconds.
            EXPECT_LE(std::llabs(client.clockOffset() - (reset - now())), 2);
            long long const sent = http.last().headers.get(u"X-Ca-Timestamp").toInt64();
            EXPECT_LE(std::llabs(sent - reset), 2);
            // Later requests keep using it without a fault.
            EXPECT_TRUE(client.request(plainRequest("y"), &response, false, 5000));
        } else {
            // A refused reset leaves the offset at its initial zero.
            EXPECT_EQ(0, client.clockOffset());
            EXPECT_EQ(-1, response.statusCode);
            // The reason quotes at most 40 characters of the value; every value here is shorter,
            // so it appears whole.
            std::string const value = std::string(c.reset).substr(0, 40);
            EXPECT_EQ(utf8(response.reason),
                      "服务器要求校准时钟 (HTTP 316), 但给出的时间无效: \"" + value + "\", 请稍后重试");
        }
    }
}

}  // namespace
