/*
 * Sends a JSON-RPC 2.0 request as an HTTP POST through a WebClient and turns the reply into a
 * result or an exception. call wraps method and params in a request with a fresh sequence id,
 * encodes it, sends it through post, and parses the reply under a value budget. It then checks the
 * reply in a fixed order: the budget, the shape, the "error" member, the "result" member and
 * finally the id. The two-argument call uses the endpoint given to the constructor.
 */
#include "gt/util/JsonRpcClient.h"

#include <utility>

#include "gt/core/lang/Exception.h"
#include "gt/core/lang/Integer.h"
#include "gt/core/lang/Sequence.h"
#include "gt/core/util/JSON.h"
#include "gt/core/util/JsonParser.h"

namespace gt {
namespace util {

using core::Any;
using core::Dictionary;
using core::Exception;
using core::String;

namespace {

String utf8(char const* text) { return String::fromUtf8(text); }

// How much of a reply that is not JSON goes into the error message.
constexpr int kQuotedReplyLength = 64;

}  // namespace

JsonRpcClient::JsonRpcClient(WebClient* client, net::URL const& endpoint)
    : m_client(client), m_endpoint(endpoint) {}

JsonRpcClient::~JsonRpcClient() = default;

Any JsonRpcClient::call(String const& method, Dictionary<Any> const& params) {
    return call(m_endpoint, method, params);
}

Any JsonRpcClient::call(net::URL const& url, String const& method, Dictionary<Any> const& params) {
    // The id comes from a process-wide sequence and is compared with the reply's "id" once a
    // result is found.
    int const id = core::nextSequence();
    Dictionary<Any> request;
    request.set(u"jsonrpc", Any(u"2.0"));
    request.set(u"id", Any(id));
    request.set(u"method", Any(method));
    request.set(u"params", Any(params));
    String text;
    if (!core::JSON::encode(request, &text, true)) throw Exception(utf8("未能将请求内容转换为JSON格式"));

    String replyText = post(url, text);
    // Taken before the reply text is moved into the parser at the next steps, so format errors can
    // still quote the reply's first 64 units.
    String const quoted = replyText.left(kQuotedReplyLength);
    core::JsonParser parser;
    // The budget is set before begin so that it applies to the whole parse.
    parser.setValueBudget(MAX_REPLY_VALUES);
    parser.begin(std::move(replyText));  // the reply's text is held once
    Any root;
    bool const parsed = parser.parse(&root);
    parser.end();
    // Checked before the format test, so a reply that ran over the budget gets the size message
    // rather than the generic format one.
    if (parser.overBudget()) {
        throw Exception(utf8("服务器的响应过大: 超过了本客户端能处理的 ") +
                        core::Integer(MAX_REPLY_VALUES).toString() + utf8(" 个值, 未能读取"));
    }
    if (!parsed || !root.is<Dictionary<Any> >()) {
        throw Exception(utf8("响应内容不是有效JSON格式: '") + quoted + u"...'");
    }
    Dictionary<Any> reply;
    // Swapping moves the parsed tree into reply instead of copying it.
    reply.swap(root.cast<Dictionary<Any> >());

    // An "error" member wins over "result": a reply with both throws, and its id is not compared.
    if (Any const* error = reply.find(u"error")) {
        if (!error->is<Dictionary<Any> >()) {
            throw Exception(utf8("收到一个 JSON-RPC 异常, 但 'error' 字段结构不正确, 未能读取异常描述"));
        }
        Dictionary<Any> const& fields = error->cast<Dictionary<Any> >();
        int code = core::toInt(fields.get(u"code"));
        String message = core::toString(fields.get(u"message")).elided(MAX_MESSAGE_CHARS);
        // These are the JSON-RPC 2.0 codes for "method not found" and "invalid params"; any other
        // code goes into a plain RpcException.
        if (code == -32601) throw RpcMethodNotFoundException(message);
        if (code == -32602) throw RpcBadParamsException(message);
        throw RpcException(message, code);
    }
    Any* result = reply.find(u"result");
    if (!result) {
        throw Exception(utf8("JSON-RPC 收到一个不正确的响应结构, 既没有 'error' 字段也没有 'result' 字段"));
    }
    if (core::toInt(reply.get(u"id")) != id) throw Exception(utf8("JSON-RPC 响应中的 'id' 与请求的不一致"));
    // Taken out of the reply, not copied: a copy of a large tree would
    // double the call's peak memory.
    Any taken;
    taken.swap(*result);
    return taken;
}

String JsonRpcClient::post(net::URL const& url, String const& text) {
    HttpContent content(u"application/json", text.toBinary());
    // Redirects are followed; with a null client nothing is sent and the failure path below
    // reports no network.
    if (m_client && m_client->request(u"POST", url, Dictionary<String>(), content, true)) {
        return m_client->body().utf8ToString();
    }
    int status = m_client ? m_client->statusCode() : -1;
    String reason = m_client ? m_client->reason().elided(MAX_MESSAGE_CHARS) : String();
    // A negative status is treated as no HTTP answer at all, so only the reason, if any, can
    // explain the failure.
    if (status < 0) {
        if (reason.isEmpty()) throw Exception(utf8("HTTP: 无法访问网络"));
        throw Exception(u"HTTP: " + reason);
    }
    // Any answer the WebClient does not count as success ends here, for example status 502 with
    // reason "Bad Gateway" gives "HTTP: 502 - Bad Gateway".
    String message = u"HTTP: " + core::Integer(status).toString();
    if (!reason.isEmpty()) message += u" - " + reason;
    throw Exception(message);
}

}  // namespace util
}  // namespace gt
