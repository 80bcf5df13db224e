/*
 * Finds, among the policies last listed, the one that matches a policy as it was sent: the id or
 * the set of known ids picks the candidates, and the label, both modes and both address lists must
 * all agree.
 */
#include "app/AclManager.h"

#include <algorithm>

namespace tunnel {

AclManager::AclManager() = default;

AclManager::~AclManager() = default;

namespace {

// Order counts: lists holding the same entries in another order do not match, so {"a","b"} and
// {"b","a"} differ.
bool sameEntries(gt::core::Array<gt::core::String> const& a, gt::core::Array<gt::core::String> const& b) {
    if (a.count() != b.count()) return false;
    for (int i = 0; i < a.count(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

int AclManager::savedAs(Acl const& sent, gt::core::Array<long long> const& known) const {
    gt::core::Array<Acl> const& listed = acls();
    for (int i = 0; i < listed.count(); ++i) {
        Acl const& acl = listed[i];
        // With a real id, only that record is compared. For a new policy with known {4, 7},
        // records 4 and 7 are skipped and record 9 is compared.
        if (sent.id >= 0 ? acl.id != sent.id : std::find(known.begin(), known.end(), acl.id) != known.end())
            continue;
        if (acl.label == sent.label && acl.ip_filter == sent.ip_filter && acl.gateway == sent.gateway &&
            sameEntries(acl.white, sent.white) && sameEntries(acl.black, sent.black))
            return i;
    }
    return -1;
}

}  // namespace tunnel
