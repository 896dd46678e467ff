// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the live test modes share: the check of the port argument and the login they build from
// their arguments (password authentication, a fresh id, everything else left at its default),
// and how they answer ssh.
#include <string>

#include "core/records/Conn.h"

namespace brivane {

// An optional "+" or "-", then digits only.
bool isDecimalInteger(const std::string& text);

Conn liveTestLogin(Proto proto, const std::string& host, const std::string& port, const std::string& user);

// The answer to one of ssh's questions: "yes" to a host key not seen before, else the password.
std::string liveTestAnswer(const std::string& prompt, const std::string& password);

}  // namespace brivane
