/*
 * Device-side calls of the cloud API, built on the ApiClient base. login, logout and queryMyDevice
 * hold the base's call lock for the whole request, so they do not interleave on the session. Each
 * call after login sends the session through sessionParams. A successful login passes the reply to
 * takeSession, and its result becomes the login's result.
 */
#include "svr/DeviceApiClient.h"

#include "gt/core/lang/LockGuard.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Dictionary;
using gt::core::String;

namespace tunnel {

char16_t const* const DeviceApiClient::CLIENT_VERSION = u"2.0.7";

DeviceApiClient::DeviceApiClient(gt::util::IHttpAccess* transport, gt::net::URL const& root,
                                 String const& sessionId)
    : ApiClient(transport, root, sessionId) {}

DeviceApiClient::~DeviceApiClient() = default;

bool DeviceApiClient::login(String const& token) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params;
    params.set(u"token", Any(token));
    params.set(u"version", Any(CLIENT_VERSION));
    Dictionary<Any> result;
    if (!call(u"/account", u"login", params, &result, CALL_TIMEOUT_MS)) return false;
    return takeSession(result);
}

void DeviceApiClient::logout() {
    gt::core::LockGuard guard(&callLock());
    // The logout reply is ignored and the session is cleared anyway, so the client counts as
    // logged out even when the call fails.
    call(u"/account", u"logout", sessionParams(), nullptr, CALL_TIMEOUT_MS);
    setSessionId(String());
}

bool DeviceApiClient::queryMyDevice(Dictionary<Any>* device) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> result;
    if (!call(u"/account", u"query_my_device", sessionParams(), &result, CALL_TIMEOUT_MS)) return false;
    Any const* value = result.find(u"device");
    if (value == nullptr || !value->is<Dictionary<Any> >()) {
        // The service logs why its refresh failed: the reply's shape then.
        failCall(missingText(u"device", "对象"));
        return false;
    }
    // device may be null, in which case the call only checks that the reply holds a device object.
    if (device != nullptr) *device = value->cast<Dictionary<Any> >();
    return true;
}

bool DeviceApiClient::enumForwards(Array<Any>* forwards) {
    // The reply's forwards entry is read by callForList into the given array.
    return callForList(u"/instance", u"enum_forwards", sessionParams(), u"forwards", forwards);
}

}  // namespace tunnel
