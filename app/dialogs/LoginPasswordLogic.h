// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The login-password question: its text, when it can be answered, and the wait while PAM
// checks an answer (the question stays open, so a wrong password is asked again in place).
#include <optional>
#include <string>

#include "core/crypto/SecretBytes.h"
#include "core/secrets/DeviceAuth.h"

namespace brivane {

class LoginPasswordLogic {
public:
    explicit LoginPasswordLogic(DeviceAuth::Question question) : question_(std::move(question)) {}

    // "Enter your login password to <reason>."
    std::string body() const;
    const std::string& cancelTitle() const { return question_.cancelTitle; }
    const std::optional<std::string>& problem() const { return question_.problem; }
    bool checking() const { return checking_; }
    bool canSubmit() const { return !checking_ && !typed_.empty(); }

    void setTyped(SecretBytes typed) { typed_ = std::move(typed); }
    // The typed password, handed to the check; the field empties and the question waits.
    SecretBytes submit();
    // The check refused the answer: the same question again, with why.
    void askAgain(DeviceAuth::Question question);

private:
    DeviceAuth::Question question_;
    SecretBytes typed_;
    bool checking_ = false;
};

}  // namespace brivane
