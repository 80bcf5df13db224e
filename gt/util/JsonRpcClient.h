// JSON-RPC 2.0 calls over HTTP POST through a WebClient. Every failure is
// an exception: gt::core::Exception for transport, HTTP and format errors,
// the RpcException family for "error" replies.
#pragma once

#include "gt/core/lang/String.h"
#include "gt/core/util/Any.h"
#include "gt/net/URL.h"
#include "gt/util/WebClient.h"

namespace gt {
namespace util {

class JsonRpcClient {
public:
    // The most JSON values (objects, arrays, texts, numbers, keywords and
    // object keys, see core::JsonParser) one reply may hold. Far above any
    // answer of our calls (a thousand records of a few dozen fields), it
    // keeps a hostile reply from building tens of millions of small objects
    // (a 16 MiB reply of "0," would make eight million) before its caller
    // can look at it: a longer reply fails the call.
    static constexpr int MAX_REPLY_VALUES = 512 * 1024;
    // The longest text from the server that a failure's message carries (the
    // "error" reply's message, the HTTP status line's reason), in UTF-16
    // units: both end up in a dialog and in the service's log, which a
    // megabyte message would stall or flood on every try.
    static constexpr int MAX_MESSAGE_CHARS = 1024;

    // client is not owned.
    JsonRpcClient(WebClient* client, net::URL const& endpoint);
    JsonRpcClient(JsonRpcClient const&) = delete;
    JsonRpcClient& operator=(JsonRpcClient const&) = delete;
    virtual ~JsonRpcClient();

    // The call's "result" (an empty Any for null).
    core::Any call(core::String const& method, core::Dictionary<core::Any> const& params);
    core::Any call(net::URL const& url, core::String const& method,
                   core::Dictionary<core::Any> const& params);
    // POSTs text as application/json; the reply body as text.
    core::String post(net::URL const& url, core::String const& text);

private:
    WebClient* m_client;
    net::URL m_endpoint;
};

}  // namespace util
}  // namespace gt
