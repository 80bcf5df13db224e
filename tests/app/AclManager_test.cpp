/*
 * Tests AclManager's copying and matching. Policies read out with find or findByLabel are copies
 * whose changes do not reach the store, and setAcls keeps its own copy of the list. savedAs finds
 * the stored policy that settles a save whose reply was lost. The policy helper builds an Acl with
 * one white entry and one member, so that copying of both lists can be checked.
 */
#include "app/AclManager.h"

#include <gtest/gtest.h>

#include "support/Text.h"

using gt::core::Array;
using gt::core::String;
using gt::test::utf8;
using tunnel::Acl;
using tunnel::AclManager;
using tunnel::AclMember;

namespace {

Acl policy(long long id, char const* label, char const* member) {
    Acl acl;
    acl.id = id;
    acl.label = gt::test::str(label);
    acl.white.add(u"10.0.0.*");
    AclMember m;
    m.name = gt::test::str(member);
    acl.members.add(m);
    return acl;
}

// A policy copied out carries its lists and members, and changing the copy
// leaves the store alone.
TEST(AclManager, PoliciesComeOutWholeAndAsCopies) {
    AclManager store;
    Array<Acl> list;
    list.add(policy(3, "office", "amy"));
    list.add(policy(4, "Office", "bob"));
    store.setAcls(list);

    Acl out;
    ASSERT_TRUE(store.find(4, &out));
    EXPECT_EQ(utf8(out.label), "Office");
    ASSERT_EQ(out.members.count(), 1);
    EXPECT_EQ(utf8(out.members[0].name), "bob");
    ASSERT_EQ(out.white.count(), 1);
    // The copy is changed in three ways: a member's name, the white list and the member list.
    out.members[0].name = u"eve";
    out.white.add(u"1.1.1.1");
    out.members.add(AclMember());

    Acl again;
    // The label lookup is case-sensitive. "Office" finds id 4 rather than the "office" with id 3,
    // and "OFFICE" below finds nothing.
    ASSERT_TRUE(store.findByLabel(u"Office", &again));
    EXPECT_EQ(again.id, 4);
    EXPECT_EQ(utf8(again.members[0].name), "bob");
    EXPECT_EQ(again.members.count(), 1);
    EXPECT_EQ(again.white.count(), 1);

    Acl untouched = policy(9, "kept", "zed");
    // A failed lookup leaves its output as it was, which is checked through the id and member of a
    // prefilled policy.
    EXPECT_FALSE(store.find(-1, &untouched));
    EXPECT_FALSE(store.findByLabel(u"OFFICE", &untouched));
    EXPECT_EQ(untouched.id, 9);
    EXPECT_EQ(utf8(untouched.members[0].name), "zed");
}

TEST(AclManager, ReplacementKeepsNothingOfTheArgument) {
    AclManager store;
    Array<Acl> list;
    list.add(policy(3, "office", "amy"));
    store.setAcls(list);
    // Changing the argument after setAcls leaves the stored member name unchanged.
    list[0].members[0].name = u"changed";
    EXPECT_EQ(utf8(store.acls()[0].members[0].name), "amy");

    // Passing the store's own list back in keeps that list intact.
    store.setAcls(store.acls());
    ASSERT_EQ(store.acls().count(), 1);
    EXPECT_EQ(utf8(store.acls()[0].members[0].name), "amy");

    store.setAcls(Array<Acl>());
    EXPECT_EQ(store.acls().count(), 0);
}

}  // namespace

// A save whose answer never came is settled from the list read again: the
// policy of the sent id, or a new one (not listed before) holding all that
// was sent; a near match is not taken for it.
TEST(AclManager, SavedAsFindsThePolicyHoldingWhatWasSent) {
    AclManager store;
    Acl office = policy(5, "office", "m");
    // All three policies share the label and the member. Id 12 differs only by a black entry, so
    // only its address lists tell it apart.
    Acl again = policy(9, "office", "m");
    Acl other = policy(12, "office", "m");
    other.black.add(u"1.2.3.4");
    store.setAcls(Array<Acl>().add(office).add(again).add(other));

    Acl created = policy(-1, "office", "m");
    Acl blocked = created;
    blocked.black.add(u"1.2.3.4");
    Acl renamed = office;
    renamed.label = u"home";
    Acl whiteOff = office;
    whiteOff.ip_filter = u"disabled";
    // Each case gives what was sent, the ids listed before the save and the expected index into
    // the stored list, or -1 for none. created with 5 known matches 9 at index 1, the new one.
    // With 5 and 9 known, no new match is left. blocked matches only 12. office keeps id 5 at
    // index 0. A changed label or ip_filter matches nothing.
    struct Case {
        char const* name;
        Acl sent;
        Array<long long> known;
        int index;
    } const cases[] = {
        {"a new policy not listed before", created, Array<long long>().add(5), 1},
        {"each match was listed before", created, Array<long long>().add(5).add(9), -1},
        {"another list of addresses", blocked, Array<long long>().add(5).add(9), 2},
        {"a stored policy saved as sent", office, Array<long long>().add(5).add(9).add(12), 0},
        {"a stored policy under another name", renamed, Array<long long>().add(5), -1},
        {"a stored policy in another mode", whiteOff, Array<long long>(), -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE names the failing case in the test output.
        EXPECT_EQ(store.savedAs(c.sent, c.known), c.index);
    }
}
