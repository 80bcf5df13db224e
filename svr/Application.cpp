/*
 * Builds the service program's running state from its encrypted properties and the configured API.
 * The NAT manager and the API access both bind to the local address read from the properties, and
 * each of the four services gets this object as its context. process is one pass of the main loop:
 * it runs the account, NAT update, status and signal services in that order, then sleeps. The
 * account service comes before the NAT update service because the NAT update service reads the
 * account's login count and reload time.
 */
#include "svr/Application.h"

#include "gt/core/io/Thread.h"
#include "gt/core/lang/Fatal.h"
#include "gt/net/socket/IpAddress.h"
#include "svr/SvrConstants.h"
#include "tunnel/Config.h"
#include "tunnel/api/SharedSettings.h"

using gt::core::String;
using gt::net::SocketAddress;

namespace tunnel {

namespace {

// The device endpoints all sit under the configured API root, and the same URL is given to both
// the access layer and the client.
gt::net::URL deviceRoot() { return gt::net::URL(Config::apiUrl() + u"/device"); }

}  // namespace

Application::Application(gt::util::ThreadSafeLogRecorder* log)
    : m_log(log),
      m_properties(SvrConstants::propertiesFile(), SvrConstants::propertiesKey()),
      m_natManager(m_log, _localAddress()),
      m_apiAccess(deviceRoot(), Config::hosts(), Config::encryption(), _localAddress()),
      m_apiClient(&m_apiAccess, deviceRoot(), String()),
      m_accountService(this),
      m_natUpdateService(this),
      m_statusService(this),
      m_signalService(this),
      m_exit(false) {
    GT_ASSERT(m_log);
    // An empty setting leaves the local address unset. A set value that gives a none address is
    // only warned about, and connections are then not bound.
    String const localIp = m_properties.get(SharedSettings::KEY_LOCAL_IP);
    if (!localIp.isEmpty()) {
        m_log->info(u"[Device] The specific local IP address is enabled. IP: " + localIp);
        if (_localAddress().address().isNone()) {
            m_log->warn(
                u"[Device] The local IP address is no IPv4 address to bind to; connections are not bound: " +
                localIp);
        }
    }
}

Application::~Application() = default;

void Application::process() {
    m_accountService.process();
    m_natUpdateService.process();
    m_statusService.process();
    m_signalService.process();
    // The one-second sleep paces the whole loop, so a service timer shorter than that still fires
    // at most once per pass.
    gt::core::Thread::sleep(1000);
}

// Port 0 leaves the port to the system. The property is read on each call.
SocketAddress Application::_localAddress() const {
    return SocketAddress(gt::net::IpAddress(m_properties.get(SharedSettings::KEY_LOCAL_IP)), 0);
}

}  // namespace tunnel
