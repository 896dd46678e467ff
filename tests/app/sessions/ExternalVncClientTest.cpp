// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessions/ExternalVncClient.h"

#include <gtest/gtest.h>

namespace brivane {
namespace {

TEST(ExternalVncClient, BuildsTheAddressWithoutAPasswordAndWithTheUserOnlyWhenThereIsOne) {
    const struct {
        const char* name;
        const char* user;
        const char* host;
        int port;
        std::optional<std::string> expected;
    } cases[] = {
        {"user and host", "alice", "render.lan", 5900, "vnc://alice@render.lan:5900"},
        {"no user", "", "192.0.2.7", 5901, "vnc://192.0.2.7:5901"},
        {"IPv6 host in brackets", "", "2001:db8::7", 5900, "vnc://[2001:db8::7]:5900"},
        {"user escaped", "a b@c:d", "h", 5900, "vnc://a%20b%40c%3Ad@h:5900"},
        {"no host", "alice", "", 5900, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conn login;
        login.proto = Proto::vnc;
        login.username = c.user;
        login.host = c.host;
        login.port = c.port;
        EXPECT_EQ(ExternalVncClient::address(login), c.expected);
    }
}

}  // namespace
}  // namespace brivane
