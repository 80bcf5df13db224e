// The account calls of the desktop client: what each sends, and how each
// reads its reply.
#include <gtest/gtest.h>

#include <functional>

#include "support/CloudSupport.h"
#include "support/FakeHttp.h"
#include "tunnel/api/ApiAccess.h"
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
using gt::test::FakeHttp;
using gt::test::replyWith;
using gt::test::utf8;
using tunnel::ApiClient;

namespace {

// JSON text in the key order our writer uses, whatever order it came in.
std::string canonical(std::string const& json) {
    // Decodes the text and re-encodes the object, so two texts compare equal regardless of key
    // order; a decode failure is reported with the text.
    Dictionary<Any> object;
    EXPECT_TRUE(gt::core::JSON::decode(gt::test::str(json), &object)) << json;
    return gt::test::jsonOf(Any(object));
}

// Builds the fields dictionary that the modify calls send, with a single "label" entry.
Dictionary<Any> labelFields(char const* label) {
    Dictionary<Any> fields;
    fields.set(u"label", Any(gt::test::str(label)));
    return fields;
}

// In the create_acl step below, this policy's white list is sent as one ";"-joined text, with id
// -1, create_time 0 and forwards 0.
tunnel::Acl samplePolicy() {
    tunnel::Acl acl;
    acl.label = u"office";
    acl.ip_filter = u"enabled_white";
    acl.gateway = u"disabled";
    acl.white.add(u"10.0.0.*");
    acl.white.add(u"192.168.1.1");
    tunnel::AclMember member;
    member.name = u"bob";
    member.pwd = u"0123456789abcdef0123456789abcdef";
    member.state = u"enabled";
    acl.members.add(member);
    return acl;
}

// Every call of the catalogue against the double, in an order its state
// accepts; each must succeed and send exactly these params.
TEST(ApiMethodsCloud, EveryCallSendsItsParamsAndReadsItsReply) {
    // The two RELAY addresses reappear as the node's servers in the enum_nodes step.
    gt::test::TestCloud cloud("tests/peers/cloud_demo_state.json", {"RELAY=127.0.0.1:7000,127.0.0.1:7001"});
    tunnel::ApiAccess access(gt::test::apiRoot(cloud.port(), "/user"),
                             Array<String>().add(gt::test::hostEntry(cloud.port())), gt::test::demoSpec());
    ApiClient client(&access, gt::test::apiRoot(cloud.port(), "/user"), String());

    // The login name goes out with the country code in front.
    ASSERT_TRUE(client.login(u"13800000000", u"demo-password")) << utf8(client.errorMessage());
    ASSERT_FALSE(client.sessionId().isEmpty());

    // create_device fills newDevice and token for remove_device, and enum_acls fills acls for
    // modify_acl and remove_acl, so the steps must run in this order.
    long long newDevice = 0;
    String token;
    Array<tunnel::Acl> acls;
    // In params, a leading "-" means session_id must be absent and the rest is compared; an empty
    // text means only session_id is checked and nothing else is compared.
    struct Step {
        char const* method;
        char const* group;
        std::function<bool()> run;
        std::string params;  // without session_id; "-" when it must not be sent
    };
    std::vector<Step> steps = {
        {"enum_configs", "util",
         [&] {
             Dictionary<String> configs;
             return client.enumConfigs(&configs) && utf8(configs.get(u"min_version")) == "2.0.0";
         },
         "-{}"},
        {"query_my_user", "account",
         [&] {
             tunnel::User user;
             // The demo user's phone number comes back masked in phone_part.
             return client.queryMyUser(&user) && user.id == 1 && utf8(user.phone_part) == "138****0000";
         },
         "{}"},
        {"enum_regions", "instance",
         [&] {
             Array<tunnel::Region> regions;
             return client.enumRegions(&regions) && regions.count() == 1 && regions[0].support_tcp &&
                    !regions[0].support_udp && utf8(regions[0].label) == "本机";
         },
         "{}"},
        {"enum_nodes", "instance",
         [&] {
             Array<tunnel::Node> nodes;
             return client.enumNodes(&nodes, 1) && nodes.count() == 1 && nodes[0].servers.count() == 2 &&
                    utf8(nodes[0].servers[1]) == "127.0.0.1:7001";
         },
         "{\"region_id\":1}"},
        {"enum_devices", "instance",
         [&] {
             Array<tunnel::Device> devices;
             return client.enumDevices(&devices) && devices.count() == 1 && devices[0].id == 10 &&
                    devices[0].create_time.seconds() == 1700000000;
         },
         "{}"},
        {"create_device", "instance",
         [&] {
             return client.createDevice(u"new pc", &newDevice, &token) && newDevice > 0 && !token.isEmpty();
         },
         "{\"label\":\"new pc\"}"},
        {"modify_device", "instance", [&] { return client.modifyDevice(10, labelFields("renamed")); },
         "{\"device_id\":10,\"fields\":{\"label\":\"renamed\"}}"},
        {"enum_forwards", "instance",
         [&] {
             Array<tunnel::Forward> forwards;
             return client.enumForwards(&forwards, 10) && forwards.count() == 1 && forwards[0].id == 100 &&
                    forwards[0].acl_id == -1 && utf8(forwards[0].protocol) == "tcp";
         },
         "{\"device_id\":10}"},
        {"create_forward", "instance",
         [&] { return client.createForward(10, 1, u"web", u"tcp", u"", u"", u"", u"127.0.0.1", 8080, 2); },
         "{\"device_id\":10,\"node_id\":1,\"label\":\"web\",\"protocol\":\"tcp\",\"host_prefix\":\"\","
         "\"host_domain\":\"\",\"host_custom\":\"\",\"client_host\":\"127.0.0.1\",\"client_port\":8080,"
         "\"bandwidth\":2}"},
        {"modify_forward", "instance", [&] { return client.modifyForward(100, labelFields("db")); },
         "{\"forward_id\":100,\"fields\":{\"label\":\"db\"}}"},
        {"create_acl", "instance", [&] { return client.createAcl(samplePolicy()); },
         "{\"acl\":{\"id\":-1,\"label\":\"office\",\"ip_filter\":\"enabled_white\",\"gateway\":\"disabled\","
         "\"create_time\":0,\"ip\":{\"white\":\"10.0.0.*;192.168.1.1\",\"black\":\"\"},\"members\":[{"
         "\"name\":\"bob\","
         "\"pwd\":\"0123456789abcdef0123456789abcdef\",\"state\":\"enabled\",\"remark\":\"\",\"expire_time\":"
         "0}],"
         "\"forwards\":0}}"},
        {"enum_acls", "instance",
         [&] {
             // The listed member's pwd is empty even though create_acl sent one.
             return client.enumAcls(&acls) && acls.count() == 1 && acls[0].white.count() == 2 &&
                    acls[0].members.count() == 1 && acls[0].members[0].pwd.isEmpty();
         },
         "{}"},
        {"modify_acl", "instance", [&] { return client.modifyAcl(acls[0].id, acls[0]); }, ""},
        {"remove_acl", "instance", [&] { return client.removeAcl(acls[0].id); }, ""},
        {"enum_prefixes", "product",
         [&] {
             Array<String> names;
             return client.enumPrefixes(&names) && names.count() == 1 && utf8(names[0]) == "demo";
         },
         "{}"},
        {"check_prefix", "product", [&] { return client.checkPrefix(u"fresh"); },
         "{\"prefix_name\":\"fresh\"}"},
        {"create_prefix_free", "product", [&] { return client.createPrefixFree(u"fresh"); },
         "{\"prefix_name\":\"fresh\"}"},
        {"query_plan", "product",
         [&] {
             tunnel::Plan plan;
             return client.queryPlan(&plan) && plan.forward == 10 && plan.remain.seconds() == 2592000;
         },
         "{}"},
        {"query_quota", "product",
         [&] {
             tunnel::QuotaInfo quota;
             return client.queryQuota(&quota) && quota.limit.traffic_free == 1073741824LL &&
                    quota.used.forward == 1 && quota.limit.bandwidth_float == 1;
         },
         "{}"},
        {"remove_forward", "instance", [&] { return client.removeForward(100); }, "{\"forward_id\":100}"},
        {"remove_device", "instance", [&] { return client.removeDevice(newDevice); }, ""},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.method);
        // Counting the recorded calls first lets recorded(cloud, since) return only this step's
        // calls, of which there must be exactly one.
        int since = static_cast<int>(gt::test::recorded(cloud).count());
        ASSERT_TRUE(step.run()) << client.errorCode() << " " << utf8(client.errorMessage());
        Array<Any> calls = gt::test::recorded(cloud, since);
        ASSERT_EQ(calls.count(), 1);
        EXPECT_EQ(gt::test::textOf(calls[0], u"method"), step.method);
        EXPECT_EQ(gt::test::textOf(calls[0], u"group"), step.group);
        Dictionary<Any> params = gt::test::fieldsOf(calls[0]).get(u"params").cast<Dictionary<Any> >();
        // For an empty params text, index 0 is the string's terminating null, so it takes the
        // session branch.
        if (step.params[0] == '-') {
            EXPECT_FALSE(params.contains(u"session_id"));
        } else {
            EXPECT_EQ(params.get(u"session_id").cast<String>(), client.sessionId());
            params.remove(u"session_id");
        }
        if (!step.params.empty() && step.params != "-") {
            std::string expected = step.params[0] == '-' ? step.params.substr(1) : step.params;
            EXPECT_EQ(gt::test::jsonOf(Any(params)), canonical(expected));
        }
    }

    // Keeps every call made so far, including the first login, for the check at the end.
    Array<Any> login = gt::test::recorded(cloud);
    int since = static_cast<int>(login.count());
    client.logout();
    EXPECT_TRUE(client.sessionId().isEmpty());
    Array<Any> calls = gt::test::recorded(cloud, since);
    ASSERT_EQ(calls.count(), 1);
    EXPECT_EQ(gt::test::textOf(calls[0], u"method"), "logout");
    client.logout();  // no session: nothing is sent
    EXPECT_EQ(gt::test::recorded(cloud, since).count(), 1);

    // The login name "13800000000" must have gone out as "8613800000000", together with the fixed
    // version "2.0.9".
    for (Any const& call : login) {
        if (gt::test::textOf(call, u"method") != "login") continue;
        EXPECT_EQ(gt::test::jsonOf(gt::test::fieldsOf(call).get(u"params")),
                  canonical("{\"name\":\"8613800000000\",\"pwd\":\"demo-password\",\"version\":\"2.0.9\"}"));
    }
}

// ---- reply shapes, with an in-process transport ----

struct Fixture {
    // The client sends through FakeHttp with the session id "sid" already set.
    FakeHttp http;
    ApiClient client{&http, gt::net::URL(u"http://api.test/user"), u"sid"};
};

// Every wrong shape of reply fails the call with a reason the window can
// show ("未能刷新" with an empty text tells the user nothing), and leaves
// the caller's outputs alone.
// A cloud that acts on a call and drops the connection before answering:
// every call that changes something is sent once and reported with an
// unknown outcome (a resend would create, or act, twice); a read is simply
// sent again.
TEST(ApiMethodsCloud, ChangesAreSentOnceAndLeftUnknownWhenTheAnswerIsLost) {
    gt::test::TestCloud cloud("tests/peers/cloud_demo_state.json", {"RELAY=127.0.0.1:7000"});
    tunnel::ApiAccess access(gt::test::apiRoot(cloud.port(), "/user"),
                             Array<String>().add(gt::test::hostEntry(cloud.port())), gt::test::demoSpec());
    ApiClient client(&access, gt::test::apiRoot(cloud.port(), "/user"), String());
    ASSERT_TRUE(client.login(u"13800000000", u"demo-password")) << utf8(client.errorMessage());

    long long aclId = 0;
    // The create step's answer was lost, so the ACL id is found by listing again; this fails when
    // the list is empty.
    auto findAcl = [&] {
        Array<tunnel::Acl> acls;
        if (!client.enumAcls(&acls) || acls.isEmpty()) return false;
        aclId = acls[0].id;
        return true;
    };
    struct Step {
        char const* method;
        bool changes;
        std::function<bool()> run;
    };
    std::vector<Step> const steps = {
        {"enum_forwards", false, [&] { return client.enumForwards(nullptr, 10); }},
        {"create_acl", true, [&] { return client.createAcl(samplePolicy()); }},
        {"modify_acl", true, [&] { return findAcl() && client.modifyAcl(aclId, samplePolicy()); }},
        {"remove_acl", true, [&] { return findAcl() && client.removeAcl(aclId); }},
        {"create_forward", true,
         [&] { return client.createForward(10, 1, u"web", u"tcp", u"", u"", u"", u"127.0.0.1", 8080, 2); }},
        {"modify_forward", true, [&] { return client.modifyForward(100, labelFields("renamed")); }},
        {"remove_forward", true, [&] { return client.removeForward(100); }},
        {"create_device", true, [&] { return client.createDevice(u"new pc", nullptr, nullptr); }},
        {"modify_device", true, [&] { return client.modifyDevice(10, labelFields("renamed")); }},
        {"create_prefix_free", true, [&] { return client.createPrefixFree(u"fresh"); }},
        {"remove_device", true, [&] { return client.removeDevice(10); }},
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.method);
        // Makes the cloud drop the answer to the next call of this method, once; the "ok" prefix
        // confirms the command was taken.
        ASSERT_EQ(cloud.command(std::string("fault lost times=1 method=") + step.method).substr(0, 2), "ok");
        int const since = static_cast<int>(gt::test::recorded(cloud).count());
        // A read is sent again and succeeds, so it returns true; a change fails and is marked with
        // an unknown outcome.
        EXPECT_EQ(step.run(), !step.changes) << utf8(client.errorMessage());
        EXPECT_EQ(client.outcomeUnknown(), step.changes);
        int sent = 0;
        for (Any const& call : gt::test::recorded(cloud, since))
            sent += gt::test::textOf(call, u"method") == step.method ? 1 : 0;
        // A lost read is seen twice (first try and resend), and a change only once.
        EXPECT_EQ(sent, step.changes ? 1 : 2);
        ASSERT_EQ(cloud.command("clear").substr(0, 2), "ok");
    }
}

// key is the result member each call reads, and list says whether that member should hold an
// array.
TEST(ApiMethods, AReplyOfTheWrongShapeFailsWithAReasonAndLeavesOutputsAlone) {
    struct Call {
        char const* key;
        bool list;
        std::function<bool(ApiClient&)> run;
    };
    // devices and configs are filled beforehand so the test can show that failed calls leave them
    // as they were.
    Array<tunnel::Device> devices;
    devices.add(tunnel::Device());
    Dictionary<String> configs;
    configs.set(u"kept", u"1");
    Call const calls[] = {
        {"configs", false, [&](ApiClient& c) { return c.enumConfigs(&configs); }},
        {"user", false, [](ApiClient& c) { return c.queryMyUser(nullptr); }},
        {"quota", false, [](ApiClient& c) { return c.queryQuota(nullptr); }},
        {"regions", true, [](ApiClient& c) { return c.enumRegions(nullptr); }},
        {"nodes", true, [](ApiClient& c) { return c.enumNodes(nullptr, 1); }},
        {"forwards", true, [](ApiClient& c) { return c.enumForwards(nullptr, 1); }},
        {"devices", true, [&](ApiClient& c) { return c.enumDevices(&devices); }},
        {"acls", true, [](ApiClient& c) { return c.enumAcls(nullptr); }},
        {"prefixes", true, [](ApiClient& c) { return c.enumPrefixes(nullptr); }},
    };
    struct Shape {
        char const* name;
        std::string (*member)(Call const&);  // the reply's member for a call
        bool namesKey;                       // the reason names the call's key
    } const shapes[] = {
        {"result null", [](Call const&) { return std::string("\"result\":null"); }, true},
        {"result without the key", [](Call const&) { return std::string("\"result\":{\"other\":1}"); }, true},
        {"key of the other kind",
         [](Call const& c) {
             // For "devices", a list, this gives "result":{"devices":{}}; for "user" it gives
             // "result":{"user":[]}.
             return std::string("\"result\":{\"") + c.key + "\":" + (c.list ? "{}" : "[]") + "}";
         },
         true},
        {"key is a number", [](Call const& c) { return std::string("\"result\":{\"") + c.key + "\":5}"; },
         true},
        {"key is a text", [](Call const& c) { return std::string("\"result\":{\"") + c.key + "\":\"x\"}"; },
         true},
        {"key is null", [](Call const& c) { return std::string("\"result\":{\"") + c.key + "\":null}"; },
         true},
        {"result is a list", [](Call const&) { return std::string("\"result\":[]"); }, false},
        {"result is a number", [](Call const&) { return std::string("\"result\":7"); }, false},
        {"result is a text", [](Call const&) { return std::string("\"result\":\"x\""); }, false},
        {"result is true", [](Call const&) { return std::string("\"result\":true"); }, false},
    };
    for (Shape const& shape : shapes) {
        for (Call const& c : calls) {
            SCOPED_TRACE(std::string(c.key) + ": " + shape.name);
            Fixture f;
            f.http.answer = replyWith(shape.member(c));
            EXPECT_FALSE(c.run(f.client));
            EXPECT_EQ(f.client.errorCode(), ApiClient::LOCAL_ERROR);
            std::string const reason = utf8(f.client.errorMessage());
            // rfind from position 0 only matches at the start, so this checks that the reason
            // begins with the fixed prefix.
            EXPECT_EQ(reason.rfind("服务器的响应不正确: ", 0), 0u) << reason;
            // Shapes where "result" itself has the wrong kind fail before any key is looked up, so
            // only the others must name the key.
            if (shape.namesKey) {
                EXPECT_NE(reason.find(std::string("'") + c.key + "'"), std::string::npos) << reason;
            }
        }
    }
    // After all 90 failing runs (10 shapes times 9 calls), the devices list still has its one
    // element and configs still holds only "kept".
    EXPECT_EQ(devices.count(), 1);
    EXPECT_EQ(configs.count(), 1);
    EXPECT_TRUE(configs.contains(u"kept"));

    // An error reply without a message still says what happened.
    Fixture f;
    // An error reply keeps the cloud's code, and a missing message is replaced with a fixed text.
    f.http.answer = replyWith("\"error\":{\"code\":5}");
    EXPECT_FALSE(f.client.enumDevices(nullptr));
    EXPECT_EQ(f.client.errorCode(), 5);
    EXPECT_EQ(utf8(f.client.errorMessage()), "服务器返回了错误 (代码 5), 但没有说明原因, 请稍后重试");
}

// A list longer than any account holds (four million empty records fit in
// one reply) is refused whole, before a record is built, with the count and
// the limit; up to the limit every element is read.
TEST(ApiMethods, AListLongerThanTheLimitIsRefusedWithItsCount) {
    struct Case {
        char const* key;
        // run returns the call's result and stores the count of records left in the caller's list.
        std::function<bool(ApiClient&, int*)> run;  // the records read
    };
    Case const cases[] = {
        {"regions",
         [](ApiClient& c, int* n) {
             Array<tunnel::Region> out;
             bool ok = c.enumRegions(&out);
             *n = out.count();
             return ok;
         }},
        {"nodes",
         [](ApiClient& c, int* n) {
             Array<tunnel::Node> out;
             bool ok = c.enumNodes(&out, 1);
             *n = out.count();
             return ok;
         }},
        {"forwards",
         [](ApiClient& c, int* n) {
             Array<tunnel::Forward> out;
             bool ok = c.enumForwards(&out, 1);
             *n = out.count();
             return ok;
         }},
        {"devices",
         [](ApiClient& c, int* n) {
             Array<tunnel::Device> out;
             bool ok = c.enumDevices(&out);
             *n = out.count();
             return ok;
         }},
        {"acls",
         [](ApiClient& c, int* n) {
             Array<tunnel::Acl> out;
             bool ok = c.enumAcls(&out);
             *n = out.count();
             return ok;
         }},
        {"prefixes",
         [](ApiClient& c, int* n) {
             Array<String> out;
             bool ok = c.enumPrefixes(&out);
             *n = out.count();
             return ok;
         }},
    };
    // For example, listOf("regions", 2) gives "result":{"regions":[{},{}]}.
    auto listOf = [](char const* key, int count) {
        std::string text = std::string("\"result\":{\"") + key + "\":[";
        for (int i = 0; i < count; ++i)
            text += i ? ",{}" : "{}";
        return text + "]}";
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        Fixture f;
        int read = -1;
        // Exactly MAX_LIST_RECORDS records are all read and leave no error.
        f.http.answer = replyWith(listOf(c.key, ApiClient::MAX_LIST_RECORDS));
        EXPECT_TRUE(c.run(f.client, &read));
        EXPECT_EQ(read, ApiClient::MAX_LIST_RECORDS);
        EXPECT_EQ(f.client.errorCode(), 0);

        // 4 * 1024 + 3 = 4099, the count the message must report; the message also gives the limit
        // as 1024.
        f.http.answer = replyWith(listOf(c.key, 4 * ApiClient::MAX_LIST_RECORDS + 3));
        read = -1;
        EXPECT_FALSE(c.run(f.client, &read));
        EXPECT_EQ(read, 0);  // the caller's empty list stays empty
        EXPECT_EQ(f.client.errorCode(), ApiClient::LOCAL_ERROR);
        EXPECT_EQ(utf8(f.client.errorMessage()),
                  std::string("服务器返回的 '") + c.key +
                      "' 列表有 4099 项, 超过了本客户端能处理的 1024 项, 未能读取");
    }
}

// The lists inside a reply are bounded as the lists are: a policy's address
// lists (one ";"-joined text each, where a text of semicolons alone makes
// millions of entries) and members, each and all the policies' together,
// and the entries of "configs". Up to each limit all is read; past it the
// call fails with the count and the limit, before a record is built, and
// the caller's output stays as it was.
TEST(ApiMethods, InnerListsAndConfigsAreBoundedLikeLists) {
    // Joins count copies of one with sep; entries(3, "", ";") is ";;", three empty entries, and a
    // count of 0 gives an empty text.
    auto entries = [](int count, char const* one, char const* sep) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::string(i ? sep : "") + one;
        return text;
    };
    // Builds one ACL object whose white list holds only empty entries, whose black list repeats
    // one address, and whose members are empty objects.
    auto policy = [&](int id, int white, int black, int members) {
        return "{\"id\":" + std::to_string(id) + ",\"ip\":{\"white\":\"" + entries(white, "", ";") +
               "\",\"black\":\"" + entries(black, "1.2.3.4", ";") + "\"},\"members\":[" +
               entries(members, "{}", ",") + "]}";
    };
    // The messages below fix this limit at 1024, so limit + 1 is 1025.
    int const limit = tunnel::Acl::MAX_LIST_ENTRIES;
    std::string const tooMany = " 项, 超过了本客户端能处理的 " + std::to_string(limit) + " 项, 未能读取";
    struct Case {
        char const* name;
        std::string policies;
        std::string reason;  // empty: read
    } const cases[] = {
        {"every list at the limit", policy(3, limit, limit, limit), ""},
        {"white past it", policy(1, 2, 0, 0) + "," + policy(7, limit + 1, 0, 0),
         "服务器返回的 访问策略 (id 7) 的 'white' 列表有 1025" + tooMany},
        {"black past it", policy(7, 0, limit + 1, 0),
         "服务器返回的 访问策略 (id 7) 的 'black' 列表有 1025" + tooMany},
        {"members past it", policy(7, 0, 0, 3 * limit),
         "服务器返回的 访问策略 (id 7) 的 'members' 列表有 3072" + tooMany},
        {"all together past theirs",
         [&] {
             std::string all;
             // With a limit of 1024, 65536 / 1024 = 64 policies at the white limit add up to the
             // whole-reply limit, and one extra member makes 65537.
             for (int i = 0; i < ApiClient::MAX_INNER_ENTRIES / limit; ++i)
                 all += policy(i, limit, 0, 0) + ",";
             return all + policy(99, 0, 0, 1);
         }(),
         "服务器返回的 访问策略的地址和成员列表共有 65537 项, 超过了本客户端能处理的 65536 项, 未能读取"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.http.answer = replyWith("\"result\":{\"acls\":[" + c.policies + "]}");
        Array<tunnel::Acl> acls;
        // A default Acl has id -1, which the failure branch checks to show the list was not
        // replaced.
        acls.add(tunnel::Acl());
        bool const read = f.client.enumAcls(&acls);
        EXPECT_EQ(utf8(f.client.errorMessage()), c.reason);
        if (c.reason.empty()) {
            ASSERT_TRUE(read);
            ASSERT_EQ(acls.count(), 1);
            EXPECT_EQ(acls[0].white.count(), limit);
            EXPECT_EQ(acls[0].black.count(), limit);
            EXPECT_EQ(acls[0].members.count(), limit);
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(f.client.errorCode(), ApiClient::LOCAL_ERROR);
            ASSERT_EQ(acls.count(), 1);
            EXPECT_EQ(acls[0].id, -1);
        }
    }

    // Builds keys k0 to k(count-1) with numeric values; the values are read as text, so k1023
    // gives "1023".
    auto configs = [&](int count) {
        std::string text = "\"result\":{\"configs\":{";
        for (int i = 0; i < count; ++i)
            text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        return text + "}}";
    };
    Fixture f;
    Dictionary<String> read;
    f.http.answer = replyWith(configs(ApiClient::MAX_LIST_RECORDS));
    ASSERT_TRUE(f.client.enumConfigs(&read));
    EXPECT_EQ(read.count(), ApiClient::MAX_LIST_RECORDS);
    EXPECT_EQ(utf8(read.get(u"k1023")), "1023");
    f.http.answer = replyWith(configs(ApiClient::MAX_LIST_RECORDS + 1));
    EXPECT_FALSE(f.client.enumConfigs(&read));
    EXPECT_EQ(f.client.errorCode(), ApiClient::LOCAL_ERROR);
    EXPECT_EQ(utf8(f.client.errorMessage()),
              "服务器返回的 'configs' 对象有 1025 项, 超过了本客户端能处理的 1024 项, 未能读取");
    // The refused reply left the 1024 entries from the earlier call in place.
    EXPECT_EQ(read.count(), ApiClient::MAX_LIST_RECORDS);
}

TEST(ApiMethods, ListsSkipNonObjectsKeepOrderAndReplaceTheCallersList) {
    Fixture f;
    // The elements 5, "x" and null are skipped; the two objects stay in order, and support_udp 1
    // is read as true.
    f.http.answer = replyWith(
        "\"result\":{\"regions\":[5,{\"id\":7,\"label\":\"东\",\"support_udp\":1},\"x\",null,{\"id\":8}]}");
    Array<tunnel::Region> regions;
    // The entry put in beforehand is replaced rather than appended to, so only the two read
    // regions remain.
    regions.add(tunnel::Region());
    ASSERT_TRUE(f.client.enumRegions(&regions));
    ASSERT_EQ(regions.count(), 2);
    EXPECT_EQ(regions[0].id, 7);
    EXPECT_TRUE(regions[0].support_udp);
    EXPECT_EQ(utf8(regions[0].label), "东");
    EXPECT_EQ(regions[1].id, 8);

    // An empty list in the reply empties the caller's list.
    f.http.answer = replyWith("\"result\":{\"devices\":[]}");
    Array<tunnel::Device> devices;
    devices.add(tunnel::Device());
    ASSERT_TRUE(f.client.enumDevices(&devices));
    EXPECT_TRUE(devices.isEmpty());

    // A text where servers should be an array gives no servers, and the number 7 among the domains
    // becomes the text "7".
    f.http.answer = replyWith(
        "\"result\":{\"nodes\":[{\"id\":1,\"servers\":\"a:1\",\"domains\":[\"d.test\",7]},{\"id\":2,"
        "\"servers\":[\"b:2\"]}]}");
    Array<tunnel::Node> nodes;
    ASSERT_TRUE(f.client.enumNodes(&nodes, 3));
    ASSERT_EQ(nodes.count(), 2);
    EXPECT_TRUE(nodes[0].servers.isEmpty());
    ASSERT_EQ(nodes[0].domains.count(), 2);
    EXPECT_EQ(utf8(nodes[0].domains[1]), "7");
    EXPECT_TRUE(nodes[1].domains.isEmpty());
    EXPECT_EQ(utf8(nodes[1].servers[0]), "b:2");

    // The bare "b" is skipped; names come from "name" members, so 5 becomes "5" and {} gives an
    // empty name.
    f.http.answer = replyWith("\"result\":{\"prefixes\":[{\"name\":\"a\"},\"b\",{\"name\":5},{}]}");
    Array<String> names;
    ASSERT_TRUE(f.client.enumPrefixes(&names));
    ASSERT_EQ(names.count(), 3);
    EXPECT_EQ(utf8(names[1]), "5");
    EXPECT_TRUE(names[2].isEmpty());
}

TEST(ApiMethods, DeviceFieldsReadThroughTheValueConversions) {
    struct Case {
        char const* isOnline;
        bool expected;
    };
    // A text "TRUE" and the number 1 read as true, while "yes", 0 and null read as false.
    Case const cases[] = {{"\"TRUE\"", true}, {"\"yes\"", false}, {"1", true}, {"0", false}, {"null", false}};
    for (Case const& c : cases) {
        Fixture f;
        f.http.answer = replyWith(std::string("\"result\":{\"devices\":[{\"is_online\":") + c.isOnline +
                                  ",\"forwards\":\"12\",\"create_time\":1700000000}]}");
        Array<tunnel::Device> devices;
        ASSERT_TRUE(f.client.enumDevices(&devices));
        ASSERT_EQ(devices.count(), 1);
        EXPECT_EQ(devices[0].is_online, c.expected) << c.isOnline;
        // The text "12" is converted to the number 12.
        EXPECT_EQ(devices[0].forwards, 12);
        EXPECT_EQ(devices[0].id, 0);  // read, not blank
        EXPECT_EQ(devices[0].create_time.seconds(), 1700000000);
    }
}

TEST(ApiMethods, PlanAndQuotaShapes) {
    Fixture f;
    tunnel::Plan plan;
    plan.forward = 3;
    // A null plan still succeeds and resets the output to defaults, so forward drops from 3 to 0.
    f.http.answer = replyWith("\"result\":{\"plan\":null}");
    ASSERT_TRUE(f.client.queryPlan(&plan));
    EXPECT_EQ(plan.forward, 0);
    EXPECT_EQ(plan.remain.seconds(), 0);

    f.http.answer = replyWith("\"result\":{\"plan\":{\"remain\":86400}}");
    ASSERT_TRUE(f.client.queryPlan(&plan));
    EXPECT_EQ(plan.remain.seconds(), 86400);
    EXPECT_EQ(plan.bandwidth, 0);
    // A null output is accepted for a plan.
    EXPECT_TRUE(f.client.queryPlan(nullptr));

    // Unlike a null plan, a null quota fails and leaves the output as it was.
    f.http.answer = replyWith("\"result\":{\"quota\":null}");
    tunnel::QuotaInfo quota;
    quota.used.forward = 9;
    EXPECT_FALSE(f.client.queryQuota(&quota));
    EXPECT_EQ(quota.used.forward, 9);

    // Here limit is a number rather than an object, so its fields stay 0 while the used fields are
    // read; 5000000000 is too large for 32 bits.
    f.http.answer = replyWith(
        "\"result\":{\"quota\":{\"used\":{\"traffic_paid\":5000000000,\"forward\":2},\"limit\":7}}");
    ASSERT_TRUE(f.client.queryQuota(&quota));
    EXPECT_EQ(quota.used.traffic_paid, 5000000000LL);
    EXPECT_EQ(quota.used.forward, 2);
    EXPECT_EQ(quota.limit.forward, 0);
    EXPECT_EQ(quota.limit.traffic_free, 0);
}

TEST(ApiMethods, LoginAndLogoutKeepTheSessionRules) {
    Fixture f;
    // A good login stores the new session and sends name, pwd and version, with the name "alice"
    // sent unchanged.
    f.http.answer = replyWith("\"result\":{\"session_id\":\"s2\"}");
    ASSERT_TRUE(f.client.login(u"alice", u"pw"));
    EXPECT_EQ(utf8(f.client.sessionId()), "s2");
    EXPECT_TRUE(f.client.hasSession());
    EXPECT_EQ(gt::test::paramsJson(f.http.last()),
              canonical("{\"name\":\"alice\",\"pwd\":\"pw\",\"version\":\"2.0.9\"}"));

    // A failed login keeps the session, unless the cloud says it is gone.
    f.http.answer = replyWith("\"error\":{\"code\":102,\"message\":\"bad\"}");
    EXPECT_FALSE(f.client.login(u"alice", u"wrong"));
    EXPECT_EQ(utf8(f.client.sessionId()), "s2");

    // A reply without a usable session is no login: it leaves none and
    // says why.
    for (char const* reply : {"{}", "{\"session_id\":\"\"}", "{\"session_id\":null}",
                              "{\"session_id\":[\"s4\"]}", "{\"session_id\":{}}"}) {
        SCOPED_TRACE(reply);
        f.http.answer = replyWith(std::string("\"result\":") + reply);
        EXPECT_FALSE(f.client.login(u"alice", u"pw"));
        EXPECT_TRUE(f.client.sessionId().isEmpty());
        EXPECT_FALSE(f.client.hasSession());
        EXPECT_EQ(f.client.errorCode(), ApiClient::LOCAL_ERROR);
        EXPECT_NE(utf8(f.client.errorMessage()).find("'session_id'"), std::string::npos)
            << utf8(f.client.errorMessage());
    }

    // Calls without a session still send it, empty.
    f.http.answer = replyWith("\"result\":{\"devices\":[]}");
    EXPECT_TRUE(f.client.enumDevices(nullptr));
    EXPECT_EQ(gt::test::paramsJson(f.http.last()), "{\"session_id\":\"\"}");

    // Logout without a session sends nothing; with one it always ends it.
    size_t sent = f.http.requests().size();
    f.client.logout();
    EXPECT_EQ(f.http.requests().size(), sent);
    f.http.answer = replyWith("\"result\":{\"session_id\":\"s3\"}");
    ASSERT_TRUE(f.client.login(u"alice", u"pw"));
    // With no answer from the transport, logout still clears the session after sending s3.
    f.http.answer = nullptr;
    f.client.logout();
    EXPECT_TRUE(f.client.sessionId().isEmpty());
    EXPECT_FALSE(f.client.hasSession());
    EXPECT_EQ(gt::test::paramsJson(f.http.last()), "{\"session_id\":\"s3\"}");
}

TEST(ApiMethods, CreateDeviceWritesOutputsOnlyOnSuccess) {
    Fixture f;
    // -5 and "keep" are markers for checking that the outputs are untouched on failure.
    long long id = -5;
    String token(u"keep");
    f.http.answer = replyWith("\"error\":{\"code\":201,\"message\":\"no\"}");
    EXPECT_FALSE(f.client.createDevice(u"pc", &id, &token));
    EXPECT_EQ(id, -5);
    EXPECT_EQ(utf8(token), "keep");
    // The id arrives as the text "42" and is converted; a null output is skipped while the other
    // is still filled.
    f.http.answer = replyWith("\"result\":{\"device_id\":\"42\",\"device_token\":\"t\"}");
    EXPECT_TRUE(f.client.createDevice(u"pc", &id, nullptr));
    EXPECT_EQ(id, 42);
    EXPECT_TRUE(f.client.createDevice(u"pc", nullptr, &token));
    EXPECT_EQ(utf8(token), "t");
}

// The client saves what create_device returns as this computer's binding:
// a reply whose id names no device or whose token is empty fails with the
// missing key named, and the outputs keep what they held. The cloud
// answered, so the device may have been made: the outcome is unknown, and
// the caller reads the list again instead of offering to create another.
TEST(ApiMethods, CreateDeviceRefusesAReplyThatBindsNothing) {
    // Each reply leaves the device unbound: no token, an empty token or one of another kind, or an
    // id that is missing, zero or negative.
    struct Case {
        char const* name;
        char const* result;
        char const* missing;
    } const cases[] = {
        {"no token", "{\"device_id\":42}", "'device_token'"},
        {"empty token", "{\"device_id\":42,\"device_token\":\"\"}", "'device_token'"},
        {"token of another kind", "{\"device_id\":42,\"device_token\":[\"t\"]}", "'device_token'"},
        {"no id", "{\"device_token\":\"t\"}", "'device_id'"},
        {"id zero", "{\"device_id\":0,\"device_token\":\"t\"}", "'device_id'"},
        {"negative id", "{\"device_id\":-3,\"device_token\":\"t\"}", "'device_id'"},
        {"nothing", "{}", "'device_id'"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        long long id = -5;
        String token(u"keep");
        f.http.answer = replyWith(std::string("\"result\":") + c.result);
        EXPECT_FALSE(f.client.createDevice(u"pc", &id, &token));
        EXPECT_EQ(id, -5);
        EXPECT_EQ(utf8(token), "keep");
        EXPECT_EQ(f.client.errorCode(), ApiClient::LOCAL_ERROR);
        EXPECT_NE(utf8(f.client.errorMessage()).find(c.missing), std::string::npos)
            << utf8(f.client.errorMessage());
        // The cloud did answer, so the device may exist, and the failure is marked with an unknown
        // outcome.
        EXPECT_TRUE(f.client.outcomeUnknown());
    }
}

}  // namespace
