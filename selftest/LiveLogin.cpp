// SPDX-License-Identifier: GPL-3.0-or-later
#include "selftest/LiveLogin.h"

#include <glib.h>

#include "core/util/GObjectPtr.h"
#include "core/util/ParseInteger.h"

namespace brivane {

Conn liveTestLogin(Proto proto, const std::string& host, const std::string& port, const std::string& user) {
    Conn conn;
    conn.docId = "t";
    conn.name = "t";
    conn.proto = proto;
    conn.host = host;
    conn.port = parseInteger(port).value_or(0);
    conn.username = user;
    conn.authMethod = AuthMethod::password;
    return conn;
}

std::string liveTestAnswer(const std::string& prompt, const std::string& password) {
    GCharPtr lower(g_utf8_strdown(prompt.c_str(), -1));
    return std::string(lower.get()).find("continue connecting") != std::string::npos ? "yes" : password;
}

}  // namespace brivane
