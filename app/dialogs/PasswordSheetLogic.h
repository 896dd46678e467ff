// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the workspace password sheet shows and does for one password prompt: its fields and
// buttons by mode, the checks of the typed text, and the hand-over to the prompt's `done`, whose
// answer closes the sheet or reports a wrong password. The sheet's widgets only draw it.
#include <optional>
#include <string>

#include "core/crypto/SecretBytes.h"
#include "core/model/PasswordPrompt.h"

namespace brivane {

class AppModel;

class PasswordSheetLogic {
public:
    // The model outlives the sheet. The prompt is kept as it was: the model may replace its own
    // while `done` runs.
    PasswordSheetLogic(AppModel& model, PasswordPrompt prompt);

    const PasswordPrompt& prompt() const { return prompt_; }
    // Not when unlocking.
    bool showsRepeat() const;
    // "Unlock", "Set Password" or "Create".
    std::string primaryLabel() const;
    // "Forgot Password…" when unlocking, else "No Password".
    std::string firstButtonLabel() const;
    std::optional<std::string> firstButtonTooltip() const;

    void setPassword(SecretBytes text) { password_ = std::move(text); }
    void setRepeat(SecretBytes text) { repeat_ = std::move(text); }
    void setRemember(bool remember) { remember_ = remember; }
    const SecretBytes& password() const { return password_; }
    bool remember() const { return remember_; }
    // Shown in red; stays until another message replaces it.
    const std::optional<std::string>& error() const { return error_; }

    // The default button: checks the fields, then hands the password to the prompt.
    void submit();
    // The first button: "No Password" hands no password over; "Forgot Password…" asks the model
    // to remove the workspace password.
    void firstButton();
    // Takes the prompt down without calling `done`.
    void cancel();

private:
    void finish(const std::optional<std::string>& password);
    // Clears the model's prompt while it is still this one.
    void dismiss();

    AppModel& model_;
    PasswordPrompt prompt_;
    SecretBytes password_, repeat_;
    bool remember_ = true;
    std::optional<std::string> error_;
};

}  // namespace brivane
