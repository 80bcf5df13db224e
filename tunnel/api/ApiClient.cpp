/*
 * Implements the cloud client. `call` does the following in order: it appends the path to the root
 * URL, sets the web client's time-outs and send-once flag, runs one JSON-RPC request, and turns
 * any exception or unexpected result into an error entry. That entry lives in a thread-local table
 * keyed by the client's serial, so `errorCode`, `errorMessage` and `outcomeUnknown` read only the
 * calling thread's last failure. `takeSession` and `callForList` build on `call` under the same
 * recursive lock.
 */
#include "tunnel/api/ApiClient.h"

#include <atomic>
#include <climits>
#include <unordered_map>

#include "gt/core/lang/Exception.h"
#include "gt/core/lang/Integer.h"
#include "gt/core/lang/LockGuard.h"
#include "gt/core/lang/NumberText.h"
#include "gt/core/util/TickClock.h"
#include "gt/net/HttpResponse.h"
#include "gt/util/JsonRpcClient.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Dictionary;
using gt::core::String;

namespace tunnel {

namespace {

// One thread's record of a client's last failure; `unknown` marks a change the cloud may have
// carried out despite the failure.
struct CallError {
    int code = 0;
    String message;
    bool unknown = false;
};

// Each thread's last error per client (by serial): a thread reads the error
// of its own call, whatever other threads' calls did since.
thread_local std::unordered_map<unsigned long long, CallError> t_errors;
// Starts at 1 and only grows, so each client gets a serial no earlier client in the process had.
std::atomic<unsigned long long> s_nextSerial{1};

String utf8(char const* text) { return String::fromUtf8(text); }

// root with text appended to its path; nothing is added or removed between.
gt::net::URL appendPath(gt::net::URL const& root, String const& path) {
    String text = root.toString(true, true, false, false, false);
    // Root path "/api" plus path "/util" gives "/api/util"; the root's query and fragment then
    // follow the joined path.
    text += root.path();
    text += path;
    if (!root.query().isEmpty()) text += u"?" + root.query();
    if (!root.fragment().isEmpty()) text += u"#" + root.fragment();
    return gt::net::URL(text);
}

}  // namespace

ApiClient::ApiClient(gt::util::IHttpAccess* transport, gt::net::URL const& root, String const& sessionId)
    : m_webClient(transport),
      m_root(root),
      m_serial(s_nextSerial.fetch_add(1)),
      m_sessionId(sessionId),
      m_hasSession(!sessionId.isEmpty()) {}

// Only the destroying thread's entry goes; entries in other threads' tables stay, but no later
// client shares this serial.
ApiClient::~ApiClient() { t_errors.erase(m_serial); }

int ApiClient::errorCode() const {
    auto const found = t_errors.find(m_serial);
    return found == t_errors.end() ? 0 : found->second.code;
}

String ApiClient::errorMessage() const {
    auto const found = t_errors.find(m_serial);
    return found == t_errors.end() ? String() : found->second.message;
}

bool ApiClient::outcomeUnknown() const {
    auto const found = t_errors.find(m_serial);
    return found != t_errors.end() && found->second.unknown;
}

void ApiClient::_fail(int code, String const& message, bool unknown) {
    CallError& error = t_errors[m_serial];
    error.code = code;
    error.message = message;
    error.unknown = unknown;
}

String ApiClient::missingText(String const& key, char const* kind) {
    return utf8("服务器的响应不正确: 'result' 中没有 '") + key + utf8("' ") + utf8(kind) +
           utf8(", 请稍后重试");
}

String ApiClient::tooLongText(String const& what, int count, int limit) {
    return utf8("服务器返回的 ") + what + utf8("有 ") + gt::core::Integer(count).toString() +
           utf8(" 项, 超过了本客户端能处理的 ") + gt::core::Integer(limit).toString() + utf8(" 项, 未能读取");
}

bool ApiClient::call(String const& path, String const& method, Dictionary<Any> const& params,
                     Dictionary<Any>* result, int timeout, Effect effect) {
    gt::core::LockGuard guard(&m_callLock);
    // Clearing first makes a success read as code 0 with an empty text and no unknown outcome.
    t_errors.erase(m_serial);
    m_webClient.forgetLastResponse();
    m_webClient.setExchangeTimeout(timeout);
    m_webClient.setTotalTimeout(timeout);
    // A CHANGES call must not be resent by the web client once it may have reached the server.
    m_webClient.setSendOnce(effect == CHANGES);
    gt::net::URL const url = appendPath(m_root, path);
    // A change that failed after the cloud may have acted on it: no answer
    // in time, a lost connection, or an answer (status 2xx) we could not read.
    auto unknown = [&] {
        if (effect != CHANGES) return false;
        gt::net::HttpResponse const& last = m_webClient.lastResponse();
        // A time-out after sending sets maybeDelivered, and a 2xx status means the server
        // answered; either way the change may have been applied.
        return last.maybeDelivered || (last.statusCode >= 200 && last.statusCode <= 299);
    };

    Any answer;
    try {
        gt::util::JsonRpcClient rpc(&m_webClient, url);
        answer = rpc.call(method, params);
    } catch (gt::util::RpcException const& e) {
        // Dropping the session here turns `hasSession` false for every thread at once.
        if (e.code() == SESSION_INVALID) setSessionId(String());
        String message = e.message();
        if (message.isEmpty()) {
            message = utf8("服务器返回了错误 (代码 ") + gt::core::Integer(e.code()).toString() +
                      utf8("), 但没有说明原因, 请稍后重试");
        }
        // An error reply is a definite answer from the cloud, so the outcome stays known.
        _fail(e.code(), message);
        return false;
    } catch (gt::core::Exception const& e) {
        String message = e.message();
        if (message.isEmpty()) message = utf8("调用服务器失败, 原因不明, 请稍后重试");
        _fail(LOCAL_ERROR, message);
        // Set after `_fail`, whose default argument clears the flag.
        t_errors[m_serial].unknown = unknown();
        return false;
    }

    if (answer.isEmpty()) {
        // A null result still succeeds; emptying result keeps the caller from reading entries of
        // an earlier reply.
        if (result) result->clear();
        return true;
    }
    if (answer.is<Dictionary<Any> >()) {
        if (result) result->swap(answer.cast<Dictionary<Any> >());  // taken over, never copied
        return true;
    }
    _fail(LOCAL_ERROR, utf8("服务器的响应不正确: 'result' 既不是对象也不是 null, 请稍后重试"));
    t_errors[m_serial].unknown = unknown();
    return false;
}

int ApiClient::ping() {
    unsigned const start = gt::core::getTickCount();
    if (!call(u"/util", u"ping", Dictionary<Any>(), nullptr, PING_TIMEOUT_MS)) return -1;
    unsigned const elapsed = gt::core::getTickCount() - start;
    // Unsigned subtraction stays correct across a tick-counter wrap; the mask keeps the returned
    // value non-negative.
    return static_cast<int>(elapsed & 0x7FFFFFFFu);
}

bool ApiClient::takeSession(Dictionary<Any> const& result) {
    gt::core::LockGuard guard(&m_callLock);
    setSessionId(gt::core::toString(result.get(u"session_id")));
    // An empty session text is a failed login, since `setSessionId` has already left `hasSession`
    // false.
    if (!m_sessionId.isEmpty()) return true;
    _fail(LOCAL_ERROR, missingText(u"session_id", "文本"));
    return false;
}

Dictionary<Any> ApiClient::sessionParams() const {
    Dictionary<Any> params;
    params.set(u"session_id", Any(m_sessionId));
    return params;
}

bool ApiClient::callForList(String const& path, String const& method, Dictionary<Any> const& params,
                            String const& key, Array<Any>* items, int maxItems) {
    // Held across `call` and the inspection of its result so another thread's call cannot slip in
    // between; the lock is recursive, so `call` takes it again.
    gt::core::LockGuard guard(&m_callLock);
    Dictionary<Any> result;
    if (!call(path, method, params, &result, CALL_TIMEOUT_MS)) return false;
    Any* list = result.find(key);
    if (!list || !list->is<Array<Any> >()) {
        _fail(LOCAL_ERROR, missingText(key, "列表"));
        return false;
    }
    Array<Any>& found = list->cast<Array<Any> >();
    // A maxItems of 0 or less sets no limit; with 1024, a list of 1025 items fails the call.
    if (maxItems > 0 && found.count() > maxItems) {
        _fail(LOCAL_ERROR, tooLongText(u"'" + key + utf8("' 列表"), found.count(), maxItems));
        return false;
    }
    // Swapping hands the array over without copying it element by element.
    if (items) items->swap(found);
    return true;
}

String normalizeLoginName(String const& name) {
    // The name is parsed and formatted back, so only a name written exactly as its canonical
    // number matches: "13800000000" becomes "8613800000000", while "8613800000000" already begins
    // with "86" and stays.
    long long const value = gt::core::detail::parseDecimal(name, LLONG_MIN, LLONG_MAX);
    String const canonical = gt::core::detail::formatDecimal(value);
    if (canonical == name && !name.startsWith(u"86")) return u"86" + name;
    return name;
}

}  // namespace tunnel
