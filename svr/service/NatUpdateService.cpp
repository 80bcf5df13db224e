/*
 * Once a second, while the account is logged in and either its reload time or its login count
 * differs from the pair last applied, fetches the forward list. It filters the list through
 * validForwards and applies the result to the NAT manager. apply first removes the workers whose
 * ids are no longer listed, then creates or updates one worker per record, so the manager ends up
 * holding exactly the listed ids. The applied pair is stored only after a successful fetch, so a
 * failed fetch is retried on the next tick.
 */
#include "svr/service/NatUpdateService.h"

#include <set>

#include "gt/core/lang/Fatal.h"
#include "gt/core/lang/Integer.h"
#include "gt/core/lang/Long.h"
#include "svr/DeviceApiClient.h"
#include "svr/IContext.h"
#include "svr/service/AccountService.h"
#include "tunnel/nat/NatManager.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Dictionary;
using gt::core::String;
using gt::util::ILogRecorder;

namespace tunnel {

namespace {

// Renders a forward id in decimal for the log lines.
String idText(long long id) { return gt::core::Long(id).toString(); }

// Anything that is not an array gives an empty list. Each element is converted with toString,
// whatever its type.
Array<String> stringList(Any const& value) {
    Array<String> out;
    if (!value.is<Array<Any> >()) return out;
    for (Any const& element : value.cast<Array<Any> >())
        out.add(gt::core::toString(element));
    return out;
}

}  // namespace

NatUpdateService::NatUpdateService(IContext* context)
    : m_context(context), m_timer(1000), m_lastLoaded(0), m_lastLogin(0) {
    GT_ASSERT(m_context);
}

NatUpdateService::~NatUpdateService() = default;

void NatUpdateService::process() {
    if (!m_timer.isExpired()) return;
    m_timer.rearm();
    _reload();
}

void NatUpdateService::_reload() {
    AccountService* account = m_context->accountService();
    if (!account->isLoggedIn()) return;
    gt::core::DateTime const reloadTime = account->reloadTime();
    long long const login = account->loginCount();
    // Both values are compared because a new login sets the reload time back to zero. If a zero
    // was also loaded earlier, only the changed login count triggers the load.
    if (reloadTime == m_lastLoaded && login == m_lastLogin) return;
    Array<Any> list;
    DeviceApiClient* api = m_context->apiClient();
    if (!api->enumForwards(&list)) {
        m_context->logRecorder()->warn(u"[Device] Failed to reload forwards: " + api->errorMessage());
        return;
    }
    apply(validForwards(list, m_context->logRecorder()), m_context->natManager(), m_context->logRecorder());
    // These are recorded only after the list was fetched and applied.
    m_lastLoaded = reloadTime;
    m_lastLogin = login;
}

Array<Dictionary<Any> > NatUpdateService::validForwards(Array<Any> const& list, ILogRecorder* log) {
    Array<Dictionary<Any> > out;
    int skipped = 0;
    // Every skipped element is counted, but only the first MAX_SKIP_WARNINGS are written. For
    // example, 20 bad elements give 16 lines here and one closing line that counts 4 more.
    auto skip = [&](int i, char16_t const* why) {
        if (++skipped <= MAX_SKIP_WARNINGS)
            log->warn(u"[Forward] Skipped element " + gt::core::Integer(i).toString() +
                      u" of the forward list: " + why);
    };
    for (int i = 0; i < list.count(); ++i) {
        Any const& element = list[i];
        if (!element.is<Dictionary<Any> >()) {
            skip(i, u"not an object.");
            continue;
        }
        Dictionary<Any> const& record = element.cast<Dictionary<Any> >();
        long long const id = gt::core::toLong(record.get(u"id"));
        // The id is the worker's key in the manager, so zero and negative ids are skipped.
        if (id <= 0) {
            skip(i, u"no valid id.");
            continue;
        }
        // The cap is checked only when one more valid record is reached. A list with exactly
        // MAX_FORWARDS valid records followed by invalid ones therefore gets no cap warning. The
        // elements from i on are not examined, so they are not counted as skips either.
        if (out.count() == MAX_FORWARDS) {
            log->warn(u"[Forward] Skipped elements " + gt::core::Integer(i).toString() + u" to " +
                      gt::core::Integer(list.count() - 1).toString() + u" of the forward list: more than " +
                      gt::core::Integer(MAX_FORWARDS).toString() + u" forwards.");
            break;
        }
        out.add(record);
    }
    if (skipped > MAX_SKIP_WARNINGS)
        log->warn(u"[Forward] Skipped " + gt::core::Integer(skipped - MAX_SKIP_WARNINGS).toString() +
                  u" more elements of the forward list: not an object or no valid id.");
    return out;
}

void NatUpdateService::apply(Array<Dictionary<Any> > const& forwards, NatManager* manager,
                             ILogRecorder* log) {
    // Removal comes first, so the workers of dropped ids are gone before any new ones are created.
    _removeDeleted(forwards, manager, log);
    _updateForwards(forwards, manager, log);
}

void NatUpdateService::_removeDeleted(Array<Dictionary<Any> > const& forwards, NatManager* manager,
                                      ILogRecorder* log) {
    // The ids are collected before anything is removed, so the manager is never changed while it
    // is being iterated.
    std::set<long long> listed;
    for (Dictionary<Any> const& record : forwards)
        listed.insert(gt::core::toLong(record.get(u"id")));
    Array<long long> gone;
    // Each entry's first member is the forward id.
    for (auto it = manager->begin(); it != manager->end(); ++it)
        if (listed.count(it->first) == 0) gone.add(it->first);
    for (long long id : gone) {
        manager->remove(id);
        log->info(u"[Forward] Removed. #" + idText(id));
    }
}

void NatUpdateService::_updateForwards(Array<Dictionary<Any> > const& forwards, NatManager* manager,
                                       ILogRecorder* log) {
    for (Dictionary<Any> const& record : forwards) {
        long long const id = gt::core::toLong(record.get(u"id"));
        Nat* nat = manager->get(id);
        // An unknown id gets a new worker. A known id keeps its worker, and only the worker's
        // settings are replaced.
        if (nat == nullptr) {
            nat = manager->create(id);
            log->info(u"[Forward] Append. #" + idText(id));
        }
        String const accessKey = gt::core::toString(record.get(u"access_key"));
        String const protocol = gt::core::toString(record.get(u"protocol"));
        String const address = gt::core::toString(record.get(u"address"));
        Array<String> const primary = stringList(record.get(u"primary_servers"));
        Array<String> const standby = stringList(record.get(u"standby_servers"));
        Any const& aclValue = record.get(u"acl");
        // An acl that is not an object becomes an empty dictionary, and the record is still
        // applied.
        Dictionary<Any> const acl =
            aclValue.is<Dictionary<Any> >() ? aclValue.cast<Dictionary<Any> >() : Dictionary<Any>();
        // Every setter runs for each record, even when nothing changed, and each record is logged
        // as updated.
        nat->setAccessKey(accessKey);
        nat->setTarget(protocol, address);
        nat->setPrimaryServers(primary);
        nat->setStandbyServers(standby);
        nat->setAcl(acl);
        log->info(u"[Forward] Updated. #" + idText(id));
    }
}

}  // namespace tunnel
