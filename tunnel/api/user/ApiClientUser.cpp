// The account calls of ApiClient that only the desktop client makes.
#include "gt/core/lang/LockGuard.h"
#include "gt/core/lang/Long.h"
#include "tunnel/api/ApiClient.h"
#include "tunnel/api/user/Acl.h"
#include "tunnel/api/user/Device.h"
#include "tunnel/api/user/Forward.h"
#include "tunnel/api/user/Node.h"
#include "tunnel/api/user/Plan.h"
#include "tunnel/api/user/QuotaInfo.h"
#include "tunnel/api/user/Region.h"
#include "tunnel/api/user/User.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Dictionary;
using gt::core::String;

namespace tunnel {

namespace {

// These are the path prefixes handed to call and callForList; each method below then names its own
// method within one of them.
char16_t const kUtil[] = u"/util";
char16_t const kAccount[] = u"/account";
char16_t const kInstance[] = u"/instance";
char16_t const kProduct[] = u"/product";

// The version the cloud is told at login.
char16_t const kClientVersion[] = u"2.0.9";

// Turns the UTF-8 literals used in error messages into String.
String utf8(char const* text) { return String::fromUtf8(text); }

bool isObject(Any const& value) { return value.is<Dictionary<Any> >(); }

Dictionary<Any> const& asObject(Any const& value) { return value.cast<Dictionary<Any> >(); }

// One record per object element of items, in order; other elements skipped.
// Each element is let go once its record is made, so that the reply's tree
// and the records are not held whole side by side.
template <class T, class Convert>
void fillList(Array<Any>& items, Array<T>* out, Convert convert) {
    // The target is cleared first, so old content never mixes with the new records. fillList runs
    // only after the call has succeeded and the caller has passed a target, so a failed call
    // leaves the caller's list untouched.
    out->clear();
    for (Any& element : items) {
        if (isObject(element)) out->add(convert(asObject(element)));
        element.reset();
    }
}

}  // namespace

bool ApiClient::enumConfigs(Dictionary<String>* configs) {
    // Every method here holds callLock for its whole body, so a request and the checks on its
    // reply run as one step among callers sharing the lock.
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> result;
    if (!call(kUtil, u"enum_configs", Dictionary<Any>(), &result, CALL_TIMEOUT_MS)) return false;
    Any const& found = result.get(u"configs");
    // The call itself succeeded, but a reply without a "configs" object still fails, with its own
    // message naming the missing key.
    if (!isObject(found)) {
        failCall(missingText(u"configs", "对象"));
        return false;
    }
    // The size is checked before anything is copied, so an oversized reply leaves the caller's
    // dictionary unchanged.
    if (asObject(found).count() > MAX_LIST_RECORDS) {
        failCall(tooLongText(utf8("'configs' 对象"), asObject(found).count(), MAX_LIST_RECORDS));
        return false;
    }
    if (configs) {
        configs->clear();
        for (auto const& entry : asObject(found))
            configs->set(entry.first, gt::core::toString(entry.second));
    }
    return true;
}

bool ApiClient::login(String const& name, String const& password) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params;
    // The name goes out through normalizeLoginName, not as the caller typed it.
    params.set(u"name", Any(normalizeLoginName(name)));
    params.set(u"pwd", Any(password));
    params.set(u"version", Any(kClientVersion));
    Dictionary<Any> result;
    if (!call(kAccount, u"login", params, &result, CALL_TIMEOUT_MS)) return false;
    // Success also depends on takeSession accepting the reply, not only on the call going through.
    return takeSession(result);
}

void ApiClient::logout() {
    gt::core::LockGuard guard(&callLock());
    // Without a session, nothing is sent.
    if (sessionId().isEmpty()) return;
    call(kAccount, u"logout", sessionParams(), nullptr, CALL_TIMEOUT_MS);
    // The session id is cleared whatever the call returned, so even a failed logout leaves this
    // client without a session.
    setSessionId(String());
}

bool ApiClient::queryMyUser(User* user) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> result;
    if (!call(kAccount, u"query_my_user", sessionParams(), &result, CALL_TIMEOUT_MS)) return false;
    Any const& found = result.get(u"user");
    if (!isObject(found)) {
        failCall(missingText(u"user", "对象"));
        return false;
    }
    // A null user still gets the reply checked for a "user" object, but nothing is copied.
    if (user) *user = User::fromDictionary(asObject(found));
    return true;
}

bool ApiClient::enumRegions(Array<Region>* regions) {
    gt::core::LockGuard guard(&callLock());
    Array<Any> items;
    if (!callForList(kInstance, u"enum_regions", sessionParams(), u"regions", &items, MAX_LIST_RECORDS))
        return false;
    // With a null target, the list is still fetched and bounded by callForList, but it is not
    // converted.
    if (!regions) return true;
    fillList(items, regions, Region::fromDictionary);
    return true;
}

bool ApiClient::enumNodes(Array<Node>* nodes, long long regionId) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    // The region id is sent as given; nothing here checks that it names a region.
    params.set(u"region_id", Any(regionId));
    Array<Any> items;
    if (!callForList(kInstance, u"enum_nodes", params, u"nodes", &items, MAX_LIST_RECORDS)) return false;
    if (!nodes) return true;
    fillList(items, nodes, Node::fromDictionary);
    return true;
}

bool ApiClient::enumForwards(Array<Forward>* forwards, long long deviceId) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"device_id", Any(deviceId));
    Array<Any> items;
    if (!callForList(kInstance, u"enum_forwards", params, u"forwards", &items, MAX_LIST_RECORDS))
        return false;
    if (!forwards) return true;
    fillList(items, forwards, Forward::fromDictionary);
    return true;
}

bool ApiClient::enumDevices(Array<Device>* devices) {
    gt::core::LockGuard guard(&callLock());
    Array<Any> items;
    if (!callForList(kInstance, u"enum_devices", sessionParams(), u"devices", &items, MAX_LIST_RECORDS))
        return false;
    if (!devices) return true;
    fillList(items, devices, Device::fromDictionary);
    return true;
}

bool ApiClient::createDevice(String const& label, long long* deviceId, String* deviceToken) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"label", Any(label));
    Dictionary<Any> result;
    if (!call(kInstance, u"create_device", params, &result, CALL_TIMEOUT_MS, CHANGES)) return false;
    // The client binds this computer with both: an id that names no device
    // or an empty token would be saved as a binding the service cannot use.
    // The cloud answered the creation all the same: the device may exist.
    long long const id = gt::core::toLong(result.get(u"device_id"));
    String const token = gt::core::toString(result.get(u"device_token"));
    // An id of 0 or below counts as missing. The outputs are written only after both the id and
    // the token pass, so a caller never receives half a binding.
    if (id <= 0) {
        failCall(missingText(u"device_id", "编号"), true);
        return false;
    }
    if (token.isEmpty()) {
        failCall(missingText(u"device_token", "文本"), true);
        return false;
    }
    if (deviceId) *deviceId = id;
    if (deviceToken) *deviceToken = token;
    return true;
}

bool ApiClient::modifyDevice(long long deviceId, Dictionary<Any> const& fields) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"device_id", Any(deviceId));
    // fields is passed through whole as one nested object; nothing here checks its keys or values.
    params.set(u"fields", Any(fields));
    return call(kInstance, u"modify_device", params, nullptr, CALL_TIMEOUT_MS, CHANGES);
}

bool ApiClient::removeDevice(long long deviceId) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"device_id", Any(deviceId));
    return call(kInstance, u"remove_device", params, nullptr, CALL_TIMEOUT_MS, CHANGES);
}

bool ApiClient::createForward(long long deviceId, long long nodeId, String const& label,
                              String const& protocol, String const& hostPrefix, String const& hostDomain,
                              String const& hostCustom, String const& clientHost, int clientPort,
                              int bandwidth) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"device_id", Any(deviceId));
    params.set(u"node_id", Any(nodeId));
    params.set(u"label", Any(label));
    params.set(u"protocol", Any(protocol));
    params.set(u"host_prefix", Any(hostPrefix));
    params.set(u"host_domain", Any(hostDomain));
    params.set(u"host_custom", Any(hostCustom));
    params.set(u"client_host", Any(clientHost));
    // The port and bandwidth are sent as given, with no range check here.
    params.set(u"client_port", Any(clientPort));
    params.set(u"bandwidth", Any(bandwidth));
    return call(kInstance, u"create_forward", params, nullptr, CALL_TIMEOUT_MS, CHANGES);
}

bool ApiClient::modifyForward(long long forwardId, Dictionary<Any> const& fields) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"forward_id", Any(forwardId));
    params.set(u"fields", Any(fields));
    return call(kInstance, u"modify_forward", params, nullptr, CALL_TIMEOUT_MS, CHANGES);
}

bool ApiClient::removeForward(long long forwardId) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"forward_id", Any(forwardId));
    return call(kInstance, u"remove_forward", params, nullptr, CALL_TIMEOUT_MS, CHANGES);
}

bool ApiClient::enumAcls(Array<Acl>* acls) {
    gt::core::LockGuard guard(&callLock());
    Array<Any> items;
    if (!callForList(kInstance, u"enum_acls", sessionParams(), u"acls", &items, MAX_LIST_RECORDS))
        return false;
    // A policy's lists are bounded as the list of policies is, each and
    // all together: refused whole, with the policy and the count, before a
    // record is built.
    int total = 0;
    // Every policy is checked before any record is built. For example, a policy with 1000 white
    // entries and 30 black ones passes, since each list is within 1024, and adds 1030 to the
    // total. A single list of 1025 entries fails at once and names that policy's id.
    for (Any const& element : items) {
        // Elements that are not objects are skipped here, just as fillList skips them, so they add
        // nothing to the total.
        if (!isObject(element)) continue;
        for (char16_t const* key : {u"white", u"black", u"members"}) {
            int const entries = Acl::entriesOf(asObject(element), key);
            if (entries > Acl::MAX_LIST_ENTRIES) {
                // The id is read from the raw element, so the message names the policy exactly as
                // the cloud sent it.
                String const id = gt::core::Long(gt::core::toLong(asObject(element).get(u"id"))).toString();
                failCall(tooLongText(utf8("访问策略 (id ") + id + utf8(") 的 '") + key + utf8("' 列表"),
                                     entries, Acl::MAX_LIST_ENTRIES));
                return false;
            }
            total += entries;
        }
    }
    // Lists that each stay within bounds can still add up past MAX_INNER_ENTRIES across many
    // policies; the whole reply is refused in that case.
    if (total > MAX_INNER_ENTRIES) {
        failCall(tooLongText(utf8("访问策略的地址和成员列表共"), total, MAX_INNER_ENTRIES));
        return false;
    }
    // The bounds are checked even with a null target, so a null target still reports an oversized
    // reply as a failure.
    if (!acls) return true;
    fillList(items, acls, Acl::fromDictionary);
    return true;
}

bool ApiClient::createAcl(Acl const& acl) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    // The full record is sent; toDictionary always writes all eight keys.
    params.set(u"acl", Any(acl.toDictionary()));
    return call(kInstance, u"create_acl", params, nullptr, CALL_TIMEOUT_MS, CHANGES);
}

bool ApiClient::modifyAcl(long long aclId, Acl const& acl) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    // acl_id goes out beside the id inside the record, and the two are not compared here.
    params.set(u"acl_id", Any(aclId));
    params.set(u"acl", Any(acl.toDictionary()));
    return call(kInstance, u"modify_acl", params, nullptr, CALL_TIMEOUT_MS, CHANGES);
}

bool ApiClient::removeAcl(long long aclId) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"acl_id", Any(aclId));
    return call(kInstance, u"remove_acl", params, nullptr, CALL_TIMEOUT_MS, CHANGES);
}

bool ApiClient::enumPrefixes(Array<String>* names) {
    gt::core::LockGuard guard(&callLock());
    Array<Any> items;
    if (!callForList(kProduct, u"enum_prefixes", sessionParams(), u"prefixes", &items, MAX_LIST_RECORDS))
        return false;
    if (!names) return true;
    // Each prefix object is reduced to the text of its "name" entry.
    fillList(items, names,
             [](Dictionary<Any> const& fields) { return gt::core::toString(fields.get(u"name")); });
    return true;
}

bool ApiClient::checkPrefix(String const& prefixName) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"prefix_name", Any(prefixName));
    // Only success or failure counts here; the reply body is not read.
    return call(kProduct, u"check_prefix", params, nullptr, CALL_TIMEOUT_MS);
}

bool ApiClient::createPrefixFree(String const& prefixName) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> params = sessionParams();
    params.set(u"prefix_name", Any(prefixName));
    return call(kProduct, u"create_prefix_free", params, nullptr, CALL_TIMEOUT_MS, CHANGES);
}

bool ApiClient::queryPlan(Plan* plan) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> result;
    if (!call(kProduct, u"query_plan", sessionParams(), &result, CALL_TIMEOUT_MS)) return false;
    if (!plan) return true;
    Any const& found = result.get(u"plan");
    *plan = isObject(found) ? Plan::fromDictionary(asObject(found)) : Plan();
    return true;
}

bool ApiClient::queryQuota(QuotaInfo* quota) {
    gt::core::LockGuard guard(&callLock());
    Dictionary<Any> result;
    if (!call(kProduct, u"query_quota", sessionParams(), &result, CALL_TIMEOUT_MS)) return false;
    // Only a missing "quota" object fails the call.
    Any const& found = result.get(u"quota");
    if (!isObject(found)) {
        failCall(missingText(u"quota", "对象"));
        return false;
    }
    if (quota) {
        Dictionary<Any> const& parts = asObject(found);
        Any const& used = parts.get(u"used");
        Any const& limit = parts.get(u"limit");
        // A missing or non-object "used" or "limit" part becomes a blank Quota rather than a
        // failure.
        quota->used = isObject(used) ? Quota::fromDictionary(asObject(used)) : Quota();
        quota->limit = isObject(limit) ? Quota::fromDictionary(asObject(limit)) : Quota();
    }
    return true;
}

}  // namespace tunnel
