// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One question for the user that nothing saved could answer: trust a server, or type a
// password, passphrase or other text. It carries its own reply, which the askpass sheet calls
// exactly once on the main context before removing the request from the model's queue.
#include <functional>
#include <optional>
#include <string>

#include "core/records/Conn.h"
#include "core/records/Enums.h"
#include "core/records/Uuid.h"

namespace brivane {

struct AskpassRequest {
    enum class Kind {
        hostKey,  // trust a server's identity: "yes", or none to refuse
        secret,   // typed text, unchanged and possibly empty, or none to cancel
    };

    std::string id = newRecordId();  // the sheet is shown, and the request removed, by this id
    Kind kind = Kind::secret;
    std::string title;
    std::string message;  // the question as asked, maybe after an explanation; may span lines
    std::optional<SecretKind> saveKind;  // what a typed answer is, when it could be saved
    std::optional<Conn> conn;            // the connection's record when asked: the sheet's login form
    std::optional<Conn> attempt;         // the login that was tried
    bool failed = false;                 // a saved secret was sent for this question and refused
    std::function<void()> restart;       // empty: the session can't be restarted from here
    // None: cancelled, or the login changed and `restart` follows the reply.
    std::function<void(std::optional<std::string> answer)> reply;
};

}  // namespace brivane
