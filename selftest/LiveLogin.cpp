// SPDX-License-Identifier: GPL-3.0-or-later
#include "selftest/LiveLogin.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "core/util/GObjectPtr.h"

namespace brivane {

bool isDecimalInteger(const std::string& text) {
    std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    return text.size() > start && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                                              [](unsigned char c) { return std::isdigit(c); });
}

Conn liveTestLogin(Proto proto, const std::string& host, const std::string& port, const std::string& user) {
    Conn conn;
    conn.docId = "t";
    conn.name = "t";
    conn.proto = proto;
    conn.host = host;
    long long number = std::strtoll(port.c_str(), nullptr, 10);
    conn.port = static_cast<int>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
    conn.username = user;
    conn.authMethod = AuthMethod::password;
    return conn;
}

std::string liveTestAnswer(const std::string& prompt, const std::string& password) {
    GCharPtr lower(g_utf8_strdown(prompt.c_str(), -1));
    return std::string(lower.get()).find("continue connecting") != std::string::npos ? "yes" : password;
}

}  // namespace brivane
