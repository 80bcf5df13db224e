// The account's access policies, each with its member list, as the cloud
// last listed them (enum_acls). The main window owns one and replaces its
// list after each successful refresh; pages and editors read it to fill
// their tables and choices.
#pragma once

#include "app/RecordStore.h"
#include "tunnel/api/user/Acl.h"

namespace tunnel {

class AclManager : public RecordStore<Acl> {
public:
    AclManager();
    ~AclManager() override;

    gt::core::Array<Acl> const& acls() const { return records(); }
    void setAcls(gt::core::Array<Acl> const& acls) { setRecords(acls); }
    // The index of the policy that shows sent saved as it was sent (label,
    // modes and both address lists): the one of sent's id, or for a new
    // policy (id < 0) one whose id is not among known, the ids listed before
    // it was sent; -1 when there is none. A save whose answer never came is
    // settled by it once the list has been read again: a policy created
    // twice would be two records of one name.
    int savedAs(Acl const& sent, gt::core::Array<long long> const& known) const;
};

}  // namespace tunnel
