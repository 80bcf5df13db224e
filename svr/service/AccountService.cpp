/*
 * Keeps the device logged in to the cloud with the token stored in the shared properties, and
 * refreshes the device record while logged in. process runs the login check and then the refresh.
 * Every LOGIN_CHECK_MS the login check reloads the properties, logs out when the token changed and
 * logs in with the new one. Every REFRESH_MS the refresh queries the device and keeps its
 * reload_time. Other services compare the login count and reload time to notice a new login or a
 * changed device.
 */
#include "svr/service/AccountService.h"

#include "gt/core/io/Console.h"
#include "gt/core/lang/Fatal.h"
#include "gt/core/util/Any.h"
#include "gt/core/util/Dictionary.h"
#include "svr/DeviceApiClient.h"
#include "svr/IContext.h"
#include "tunnel/api/EncryptedProperties.h"
#include "tunnel/api/SharedSettings.h"

using gt::core::Any;
using gt::core::Dictionary;
using gt::core::String;

namespace tunnel {

AccountService::AccountService(IContext* context)
    : m_context(context),
      m_loginTimer(LOGIN_CHECK_MS),
      m_refreshTimer(REFRESH_MS),
      m_reloadTime(0),
      m_loginCount(0) {
    GT_ASSERT(m_context);
    // Advancing each timer by its remaining time makes it expire at once. The first process then
    // logs in and refreshes without waiting a full period.
    m_loginTimer.advance(m_loginTimer.remaining());
    refreshNow();
}

// Logging out here ends the cloud session, so the API client must still exist when this service is
// destroyed.
AccountService::~AccountService() { m_context->apiClient()->logout(); }

void AccountService::process() {
    _checkLogin();
    _refreshDevice();
}

bool AccountService::isLoggedIn() const { return !m_context->apiClient()->sessionId().isEmpty(); }

void AccountService::refreshNow() { m_refreshTimer.advance(m_refreshTimer.remaining()); }

void AccountService::_checkLogin() {
    if (!m_loginTimer.isExpired()) return;
    m_loginTimer.reset();
    EncryptedProperties* properties = m_context->properties();
    // Reloading on every check lets a token written to the file take effect within one interval.
    properties->load();
    String const token = properties->get(SharedSettings::KEY_DEVICE_TOKEN);
    DeviceApiClient* api = m_context->apiClient();
    gt::util::ILogRecorder* log = m_context->logRecorder();
    // A file that is there but gives nothing looks like a missing one below
    // ("not ready" every few seconds): its reason is said once per change.
    String const problem = properties->lastLoadError();
    if (problem != m_settingsProblem) {
        if (!problem.isEmpty()) log->warn(u"[Device] " + problem);
        m_settingsProblem = problem;
    }
    if (isLoggedIn()) {
        // The same token while logged in needs nothing more. A different token, including an empty
        // one, first logs out.
        if (token == m_token) return;
        log->info(u"[Device] Account changed, logout.");
        api->logout();
    }
    if (token.isEmpty()) {
        log->info(u"[Device] Device account is not ready.");
        return;
    }
    if (!api->login(token)) {
        log->warn(u"[Device] Failed to login: " + api->errorMessage());
        return;
    }
    if (!isLoggedIn()) {
        // A reply without a session is no login, whatever the call said.
        log->warn(u"[Device] Failed to login: the reply holds no session.");
        return;
    }
    // Only the last four characters of the token reach the log.
    log->info(u"[Device] logged in. Token: ****" + token.right(4));
    refreshNow();
    // Zeroing the reload time and raising the login count makes the NAT update service load the
    // forwards again after each login, even when the device's reload time did not change.
    m_reloadTime = gt::core::DateTime(0);
    m_token = token;
    ++m_loginCount;
}

void AccountService::_refreshDevice() {
    if (!isLoggedIn() || !m_refreshTimer.isExpired()) return;
    // The timer is rearmed before the query, so a failed refresh waits a full period before the
    // next try.
    m_refreshTimer.rearm();
    DeviceApiClient* api = m_context->apiClient();
    Dictionary<Any> device;
    if (!api->queryMyDevice(&device)) {
        m_context->logRecorder()->warn(u"[Device] Failed to refresh: " + api->errorMessage());
        return;
    }
    // The NAT update service reloads the forwards whenever this value differs from the one it last
    // applied.
    m_reloadTime = gt::core::DateTime(gt::core::toLong(device.get(u"reload_time")));
    gt::core::Console::println(u"DEBUG: reload_time=" + m_reloadTime.toString());
}

}  // namespace tunnel
