// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device-owner authentication: the user proves to own this computer with their login password.
// The interface draws the question (the password asker); the check itself runs off the main
// thread and its reply always comes back on the main context.
#include <functional>
#include <optional>
#include <string>

#include "core/crypto/SecretBytes.h"

namespace brivane {

class DeviceAuth {
public:
    enum class Outcome { success, cancelled, failed };
    struct Reply {
        Outcome outcome = Outcome::failed;
        std::optional<std::string> message;  // why it failed, when known
    };
    using Done = std::function<void(Reply)>;

    // What the asker shows: the reason, to finish "… to <reason>", the cancel button's title, and
    // when it asks again, why the previous answer was refused.
    struct Question {
        std::string reason;
        std::string cancelTitle;
        std::optional<std::string> problem;
    };
    // Shows the question and calls `answer` once on the main context: the typed password, or
    // nothing when the user cancelled.
    using PasswordAsker =
        std::function<void(const Question& question, std::function<void(std::optional<SecretBytes>)> answer)>;

    virtual ~DeviceAuth() = default;

    // `dismiss` runs once a question is settled for good (accepted, refused at last, cancelled),
    // so an asker may keep its question open while the answer is checked.
    void setPasswordAsker(PasswordAsker asker, std::function<void()> dismiss = {}) {
        asker_ = std::move(asker);
        dismiss_ = std::move(dismiss);
    }

    // Absent when the owner's identity can be checked now; otherwise why not (empty when no
    // reason is known).
    virtual std::optional<std::string> unavailableReason() const = 0;
    // Asks and checks; `done` runs once on the main context.
    virtual void authenticate(const Question& question, Done done) = 0;

protected:
    PasswordAsker asker_;
    std::function<void()> dismiss_;
};

}  // namespace brivane
