// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The askpass state of one session token: which saved secrets were sent and whether the user
// gave up. A fresh one is written at every (re)start of the session.
#include <string>

namespace brivane {

struct AskContext {
    std::string connId;
    bool triedPassword = false;
    bool triedPassphrase = false;
    bool cancelled = false;  // every later prompt of the token is refused
};

}  // namespace brivane
