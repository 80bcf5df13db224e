// reply_memory: the desktop client's peak memory while one account call
// reads a hostile reply of nearly the largest size the transport takes
// (SaHttpClient::MAX_REPLY_BYTES). Each shape runs in a child process of its
// own: a loopback server thread answers every call with the shape, and the
// client calls through the whole request stack (ApiAccess, plain bodies) and
// the API client's account member; the child prints its peak resident
// memory (VmHWM) before and after the call.
//
//     reply_memory            every shape
//     reply_memory NAME ...   the shapes named
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gt/core/lang/String.h"
#include "gt/core/util/Array.h"
#include "gt/core/util/Dictionary.h"
#include "tunnel/api/ApiAccess.h"
#include "tunnel/api/ApiClient.h"
#include "tunnel/api/SaHttpClient.h"
#include "tunnel/api/user/Acl.h"
#include "tunnel/api/user/Forward.h"
#include "tunnel/api/user/Node.h"

using gt::core::Array;
using gt::core::String;

namespace {

// Room left in the reply for the envelope around the shape.
constexpr std::size_t kShapeBytes = tunnel::SaHttpClient::MAX_REPLY_BYTES - 256;
constexpr int kRecords = tunnel::ApiClient::MAX_LIST_RECORDS;

// Reads the VmHWM line of /proc/self/status, the process's peak resident set in KiB; substr(6)
// drops "VmHWM:" and stoll skips the spaces and stops before " kB". It returns -1 when no such
// line is found. A high-water mark never falls, so a later reading in the same process can only be
// equal or higher.
long long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    }
    return -1;
}

// Repeats unit (joined by sep) to fill about bytes.
std::string repeated(std::string const& unit, std::string const& sep, std::size_t bytes) {
    // The loop adds a unit only while the next separator and unit stay under bytes, so the text
    // stays shorter than bytes. For example, unit "0", sep "," and bytes 6 give "0", then "0,0",
    // then "0,0,0" (5 bytes); one more unit would make 7. The reserve keeps appends from
    // reallocating.
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() + unit.size() + sep.size() < bytes) {
        if (!text.empty()) text += sep;
        text += unit;
    }
    return text;
}

// Wraps items as the reply's "result" member, an object whose one key holds the array; serve adds
// the JSON-RPC envelope around it.
std::string list(char const* key, std::string const& items) {
    return std::string("\"result\":{\"") + key + "\":[" + items + "]}";
}

// kRecords objects, each made by one(i, bytes) with an equal share of the room.
std::string records(char const* key, std::function<std::string(std::size_t)> const& one) {
    // Each record's share of the room, less 64 bytes for the record's own keys, quotes and the
    // comma before it.
    std::size_t const share = kShapeBytes / kRecords - 64;
    std::string items;
    items.reserve(kShapeBytes);
    for (int i = 0; i < kRecords; ++i) {
        if (i) items += ",";
        items += one(share);
    }
    return list(key, items);
}

// A shape is picked on the command line by name. make builds the "result" text once in its child
// process. call runs one ApiClient method and gives back whether it read the reply.
struct Shape {
    char const* name;
    std::function<std::string()> make;  // the reply's "result" member
    std::function<bool(tunnel::ApiClient&)> call;
};

// The window's stores keep a copy of what a call read, made while the call's
// list still lives (tunnel::RecordStore::setRecords).
template <class Record>
bool keep(bool ok, Array<Record> const& read) {
    // The copy is made while the call's array still exists, so the measured peak holds both, as it
    // would when the window stores a call's list; ok passes through unchanged.
    Array<Record> const copy(read);
    return ok;
}

bool forwards(tunnel::ApiClient& api) {
    Array<tunnel::Forward> out;
    return keep(api.enumForwards(&out, 1), out);
}

bool acls(tunnel::ApiClient& api) {
    Array<tunnel::Acl> out;
    return keep(api.enumAcls(&out), out);
}

// Policies whose lists reach the limits, each list and all together, with
// entries as long as the room allows: address lists of texts, or members
// with a name.
std::string fullPolicies(bool members) {
    // All lists together stay within MAX_INNER_ENTRIES. Address policies carry two lists each
    // (white and black), so they get half as many policies as member policies. For example, 100
    // entries per list and 1000 inner entries give 10 lists: 5 address policies or 10 member
    // policies.
    int const perList = tunnel::Acl::MAX_LIST_ENTRIES;
    int const lists = tunnel::ApiClient::MAX_INNER_ENTRIES / perList;
    int const policies = members ? lists : lists / 2;
    // The room is split over every entry of every list, less 24 bytes for an entry's quotes,
    // separator and member wrapper.
    std::size_t const entryBytes = kShapeBytes / (static_cast<std::size_t>(lists) * perList) - 24;
    std::string const one =
        members ? "{\"name\":\"" + std::string(entryBytes, 'm') + "\"}" : std::string(entryBytes, '1');
    std::string const entries = repeated(one, members ? "," : ";", (one.size() + 1) * perList - 1);
    std::string items;
    for (int i = 0; i < policies; ++i) {
        if (i) items += ",";
        if (members)
            items += "{\"id\":1,\"members\":[" + entries + "]}";
        else
            items += "{\"id\":1,\"ip\":{\"white\":\"" + entries + "\",\"black\":\"" + entries + "\"}}";
    }
    return list("acls", items);
}

// The order here is the order main runs and prints the shapes.
std::vector<Shape> shapes() {
    return {
        {"numbers", [] { return list("forwards", repeated("0", ",", kShapeBytes)); }, forwards},
        {"empty-objects", [] { return list("forwards", repeated("{}", ",", kShapeBytes)); }, forwards},
        {"empty-texts", [] { return list("forwards", repeated("\"\"", ",", kShapeBytes)); }, forwards},
        {"object-keys",
         [] {
             std::string keys;
             keys.reserve(kShapeBytes);
             // One configs object with keys "0", "1" and so on, each valued 0, added until the
             // next key would come within 16 bytes of the room.
             for (int i = 0; keys.size() + 16 < kShapeBytes; ++i)
                 keys += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
             return "\"result\":{\"configs\":{" + keys + "}}";
         },
         [](tunnel::ApiClient& api) {
             gt::core::Dictionary<String> out;
             return api.enumConfigs(&out);
         }},
        {"long-labels",
         [] {
             return records("forwards", [](std::size_t share) {
                 return "{\"id\":1,\"label\":\"" + std::string(share, 'x') + "\",\"protocol\":\"tcp\"}";
             });
         },
         forwards},
        {"one-label",
         [] { return list("forwards", "{\"label\":\"" + std::string(kShapeBytes - 64, 'x') + "\"}"); },
         forwards},
        {"acl-members",
         [] {
             return records("acls", [](std::size_t share) {
                 return "{\"id\":1,\"label\":\"p\",\"members\":[" + repeated("{}", ",", share) + "]}";
             });
         },
         acls},
        {"acl-ip-lists",
         [] {
             return records("acls", [](std::size_t share) {
                 std::string const half = repeated("1", ";", share / 2);
                 return "{\"id\":1,\"label\":\"p\",\"ip\":{\"white\":\"" + half + "\",\"black\":\"" + half +
                        "\"}}";
             });
         },
         acls},
        {"acl-empty-ips",
         [] {
             return records("acls", [](std::size_t share) {
                 return "{\"id\":1,\"ip\":{\"white\":\"" + std::string(share, ';') + "\"}}";
             });
         },
         acls},
        {"acl-ips-full", [] { return fullPolicies(false); }, acls},
        {"acl-members-full", [] { return fullPolicies(true); }, acls},
        {"deep-lists",
         [] {
             // Lists nested as deep as the parser takes, side by side.
             std::string const one = std::string(200, '[') + std::string(200, ']');
             // Each unit is 400 bytes: 200 opening brackets, then 200 closing ones.
             return list("forwards", repeated(one, ",", kShapeBytes));
         },
         forwards},
        {"one-key", [] { return list("forwards", "{\"" + std::string(kShapeBytes - 64, 'k') + "\":0}"); },
         forwards},
        {"many-keys",
         [] {
             return records("forwards", [](std::size_t share) {
                 std::string keys;
                 // Each record gets up to 250 keys of share/250-16 bytes, so 250 of them nearly
                 // fill the share. The loop stops early once the keys come within 64 bytes of it.
                 // The "id" key comes last, so no comma trails.
                 for (int i = 0; keys.size() + 64 < share && i < 250; ++i)
                     keys += "\"" + std::to_string(i) + std::string(share / 250 - 16, 'k') + "\":\"v\",";
                 return "{" + keys + "\"id\":1}";
             });
         },
         forwards},
        {"escaped-labels",
         [] {
             return records("forwards", [](std::size_t share) {
                 return "{\"id\":1,\"label\":\"" + repeated("\\u0000\\ud800", "", share) + "\"}";
             });
         },
         forwards},
        {"wide-labels",
         [] {
             // Three bytes of UTF-8 that are one UTF-16 unit, and bytes that
             // are no UTF-8 at all (one U+FFFD each).
             return records("forwards", [](std::size_t share) {
                 return "{\"id\":1,\"label\":\"" + repeated("\xe4\xb8\xad\xff", "", share) + "\"}";
             });
         },
         forwards},
        {"long-number",
         [] { return list("forwards", "{\"id\":0." + std::string(kShapeBytes - 64, '1') + "}"); }, forwards},
        {"long-integer",
         [] { return list("forwards", "{\"id\":" + std::string(kShapeBytes - 64, '9') + "}"); }, forwards},
        {"node-numbers",
         [] {
             // Numbers become texts of their own in the node's lists.
             return records("nodes", [](std::size_t share) {
                 // The servers and domains lists each get half the share as bare 0s.
                 std::string const half = repeated("0", ",", share / 2);
                 return "{\"id\":1,\"servers\":[" + half + "],\"domains\":[" + half + "]}";
             });
         },
         [](tunnel::ApiClient& api) {
             Array<tunnel::Node> out;
             return keep(api.enumNodes(&out, 1), out);
         }},
        {"configs-texts",
         [] {
             std::string keys;
             // kRecords keys with text values of equal length; the 32 bytes per key cover the
             // key's digits, quotes, colon and comma.
             std::size_t const each = kShapeBytes / kRecords - 32;
             for (int i = 0; i < kRecords; ++i)
                 keys += (i ? ",\"" : "\"") + std::to_string(i) + "\":\"" + std::string(each, 'c') + "\"";
             return "\"result\":{\"configs\":{" + keys + "}}";
         },
         [](tunnel::ApiClient& api) {
             gt::core::Dictionary<String> out;
             return api.enumConfigs(&out);
         }},
        {"node-servers",
         [] {
             return records("nodes", [](std::size_t share) {
                 // Within the value budget: 500 texts each, as long as the room allows.
                 std::string const server = "\"" + std::string(share / 500 - 3, 's') + "\"";
                 return "{\"id\":1,\"servers\":[" + repeated(server, ",", (server.size() + 1) * 500 - 1) +
                        "]}";
             });
         },
         [](tunnel::ApiClient& api) {
             Array<tunnel::Node> out;
             // Unlike the other node shape, nothing is copied here, so only the call's own reading
             // counts.
             return api.enumNodes(&out, 1);
         }},
    };
}

// Reads one request (headers and a Content-Length body); false at the end.
bool readRequest(int fd, std::string* body) {
    std::string data;
    char buffer[65536];
    std::size_t end;
    // Reads until the blank line that ends the headers; a closed or failed socket ends the loop
    // with false.
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t const n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t length = 0;
    std::size_t const at = data.find("Content-Length:");
    // Content-Length counts only if it appears before the blank line; stoul skips the space after
    // the 15-character name. Without it the length is 0 and the body is whatever arrived with the
    // headers.
    if (at != std::string::npos && at < end) length = std::stoul(data.substr(at + 15));
    *body = data.substr(end + 4);
    // Receives until the body holds at least Content-Length bytes.
    while (body->size() < length) {
        ssize_t const n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        body->append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool writeAll(int fd, char const* data, std::size_t size) {
    while (size > 0) {
        // Loops over partial sends. MSG_NOSIGNAL makes a closed peer give an error instead of
        // raising SIGPIPE; an error or a zero-byte send ends with false.
        ssize_t const n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Answers "ping" with null and every other call with the shape.
void serve(int fd, std::string const& shape) {
    std::string request;
    while (readRequest(fd, &request)) {
        // The reply echoes the request's JSON-RPC id: the digits after its first "id" key, or 0
        // when there is none.
        std::size_t const at = request.find("\"id\"");
        std::string id = "0";
        if (at != std::string::npos) {
            std::size_t digits = request.find_first_of("0123456789", at);
            id = request.substr(digits, request.find_first_not_of("0123456789", digits) - digits);
        }
        // Any request with "ping" anywhere in its body gets a null result.
        bool const ping = request.find("\"ping\"") != std::string::npos;
        std::string const head = "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",";
        std::string const& member = ping ? std::string("\"result\":null") : shape;
        // The length covers the envelope head, the member and the closing brace written last.
        std::size_t const length = head.size() + member.size() + 1;
        std::string const headers =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) +
            "\r\n\r\n";
        if (!writeAll(fd, headers.data(), headers.size()) || !writeAll(fd, head.data(), head.size()) ||
            !writeAll(fd, member.data(), member.size()) || !writeAll(fd, "}", 1))
            break;
    }
    ::close(fd);
}

void runShape(Shape const& shape) {
    std::string const member = shape.make();
    // The address is zeroed, so the socket binds to loopback port 0 and the kernel picks a free
    // port; getsockname then reads that port back into address.
    int const listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("listen");
        return;
    }
    // The acceptor and each connection's server run on detached threads that read the same member
    // text.
    std::thread([listener, &member] {
        while (true) {
            int const fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::thread(serve, fd, std::cref(member)).detach();
        }
    }).detach();

    std::string const host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    String const root = String::fromUtf8(("http://" + host + "/user").c_str());
    Array<String> hosts;
    hosts.add(String::fromUtf8(host.c_str()));
    // The baseline is taken after the shape's text is built and the server runs, so the difference
    // shows the client's reading alone.
    long long const before = peakKiB();
    bool ok = false;
    String error;
    {
        tunnel::ApiAccess access{gt::net::URL(root), hosts, String()};
        tunnel::ApiClient api(&access, gt::net::URL(root), u"session");
        ok = shape.call(api);
        error = api.errorMessage();
    }
    long long const after = peakKiB();
    gt::core::Binary const bytes = error.toBinary();
    std::string reason(reinterpret_cast<char const*>(bytes.data()), static_cast<std::size_t>(bytes.length()));
    // Long error messages are cut to 120 bytes plus "...".
    if (reason.size() > 120) reason = reason.substr(0, 120) + "...";
    // Reply bytes are divided by 2^20 and KiB readings by 1024 to print MiB.
    std::printf("%-14s reply %5.1f MiB  peak before %6.1f MiB  after %6.1f MiB  (+%6.1f)  %s %s\n",
                shape.name, static_cast<double>(member.size()) / (1 << 20), before / 1024.0, after / 1024.0,
                (after - before) / 1024.0, ok ? "read" : "refused:", reason.c_str());
    // The child ends with _Exit, which does not flush stdio, so the line is flushed here.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Shape> const all = shapes();
    for (Shape const& shape : all) {
        // With no arguments every shape runs. Otherwise a shape runs when any argument equals its
        // name, and a name that matches no shape runs nothing.
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], shape.name) == 0;
        if (!wanted) continue;
        // Each shape runs in a fresh child, so its peak does not include an earlier shape's. The
        // parent waits for each child before forking the next, which keeps the output lines in
        // order.
        pid_t const child = ::fork();
        if (child == 0) {
            runShape(shape);
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return 0;
}
