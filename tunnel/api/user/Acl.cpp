/*
 * Converts one access policy between the API's dictionary form and the Acl record. fromDictionary
 * reads the scalar fields, splits the "ip" object's "white" and "black" texts on ";" into lists,
 * and builds each member from its own object. toDictionary goes the other way, joining the lists
 * with ";" through ipToDictionary. entriesOf reports how big a list would be without building it,
 * and for the address lists it relies on pieceCount giving the same count that splitList would.
 */
#include "tunnel/api/user/Acl.h"

#include "gt/core/util/Strings.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Dictionary;
using gt::core::String;

namespace tunnel {

char16_t const* const Acl::DISABLED = u"disabled";
char16_t const* const Acl::ENABLED = u"enabled";
char16_t const* const Acl::ENABLED_WHITE = u"enabled_white";
char16_t const* const Acl::ENABLED_BLACK = u"enabled_black";

namespace {

// Every piece between the separators, empty ones included; an empty text
// gives an empty list.
Array<String> splitList(String const& text) {
    Array<String> list;
    for (String const& piece : gt::core::Strings(text, u";"))
        list.add(piece);
    return list;
}

// How many entries splitList makes of text.
int pieceCount(String const& text) {
    // An empty text counts as 0, which matches splitList's empty list. Any other text has one more
    // piece than it has separators, so "a;;b" counts 3, the empty middle piece included.
    if (text.isEmpty()) return 0;
    int count = 1;
    char16_t const* p = text.data();
    for (int i = 0; i < text.length(); ++i)
        if (p[i] == u';') ++count;
    return count;
}

String joinList(Array<String> const& list) {
    String text;
    for (int i = 0; i < list.count(); ++i) {
        // The separator goes only between entries, so ["a","b"] becomes "a;b". A list holding a
        // single empty string also becomes empty text, and splitList reads that back as no entries
        // at all.
        if (i > 0) text += u";";
        text += list[i];
    }
    return text;
}

}  // namespace

Acl::Acl() : id(-1), create_time(0), forwards(0) {}

Acl::~Acl() = default;

Acl Acl::fromDictionary(Dictionary<Any> const& object) {
    Acl acl;
    acl.id = gt::core::toLong(object.get(u"id"));
    acl.label = gt::core::toString(object.get(u"label"));
    acl.ip_filter = gt::core::toString(object.get(u"ip_filter"));
    acl.gateway = gt::core::toString(object.get(u"gateway"));
    acl.create_time = gt::core::DateTime(gt::core::toLong(object.get(u"create_time")));
    // When "ip" is missing or is not an object, both address lists stay empty and no error is
    // raised.
    Any const& ip = object.get(u"ip");
    if (ip.is<Dictionary<Any> >()) {
        Dictionary<Any> const& lists = ip.cast<Dictionary<Any> >();
        acl.white = splitList(gt::core::toString(lists.get(u"white")));
        acl.black = splitList(gt::core::toString(lists.get(u"black")));
    }
    acl.forwards = gt::core::toInt(object.get(u"forwards"));
    Any const& members = object.get(u"members");
    if (members.is<Array<Any> >()) {
        // When "members" is not an array, the list stays empty. Elements of the array that are not
        // objects are skipped.
        for (Any const& element : members.cast<Array<Any> >()) {
            if (element.is<Dictionary<Any> >())
                acl.members.add(AclMember::fromDictionary(element.cast<Dictionary<Any> >()));
        }
    }
    return acl;
}

int Acl::entriesOf(Dictionary<Any> const& object, char16_t const* key) {
    String const name(key);
    // "members" counts the array's length, including elements that are not objects, so this count
    // can be higher than the number of members fromDictionary builds.
    if (name == u"members") {
        Any const& members = object.get(name);
        return members.is<Array<Any> >() ? members.cast<Array<Any> >().count() : 0;
    }
    Any const& ip = object.get(u"ip");
    if (!ip.is<Dictionary<Any> >()) return 0;
    // A text is counted in place; any other value converts to a short one.
    Any const& value = ip.cast<Dictionary<Any> >().get(name);
    // Any other key, "white" or "black", is looked up inside "ip". When "ip" is not an object the
    // result is 0, as fromDictionary would leave that list empty.
    return value.is<String>() ? pieceCount(value.cast<String>()) : pieceCount(gt::core::toString(value));
}

Dictionary<Any> Acl::ipToDictionary(Array<String> const& white, Array<String> const& black) {
    Dictionary<Any> ip;
    ip.set(u"white", Any(joinList(white)));
    ip.set(u"black", Any(joinList(black)));
    return ip;
}

Dictionary<Any> Acl::toDictionary() const {
    Dictionary<Any> object;
    object.set(u"id", Any(id));
    object.set(u"label", Any(label));
    object.set(u"ip_filter", Any(ip_filter));
    object.set(u"gateway", Any(gateway));
    object.set(u"create_time", Any(create_time.seconds()));
    object.set(u"ip", Any(ipToDictionary(white, black)));
    Array<Any> list;
    for (AclMember const& member : members)
        list.add(Any(member.toDictionary()));
    object.set(u"members", Any(list));
    object.set(u"forwards", Any(forwards));
    return object;
}

}  // namespace tunnel
