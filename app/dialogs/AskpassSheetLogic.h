// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the askpass sheet shows and does for one request: a trust question, a plain secret
// entry, or the login form where the user may type the login, pick a credential or make a new
// one before answering. Every way out calls the request's reply once and takes the request off
// the model's queue; a changed login restarts the session instead of answering.
#include <optional>
#include <string>
#include <vector>

#include "core/model/AppModel.h"

namespace brivane {

class AskpassSheetLogic {
public:
    enum class Mode { trust, plainEntry, loginForm };
    // What the login form shows under "Log in with".
    enum class Form { credential, newCredential, manual };
    struct Choice {
        std::string label;
        std::string value;  // "" type manually, "+new" new credential, else a credential id
        bool operator==(const Choice&) const = default;
    };
    static constexpr const char* kNewChoice = "+new";

    // Sets up the form from the request (user name, key and credential of the tried login).
    AskpassSheetLogic(AppModel& model, AskpassRequest request);

    const AskpassRequest& request() const { return request_; }
    Mode mode() const;
    static std::string symbolFor(const AskpassRequest& request);
    std::string defaultButton() const;

    // ---- The login form ----
    std::vector<Choice> choices() const;
    const std::string& choice() const { return choice_; }
    void pick(const std::string& value);
    Form form() const;
    std::optional<Cred> picked() const;
    // The hand-typed login offers "Password" / "Private key" only for ssh and file transfer.
    bool offersAuthentication() const;
    // The hand-typed login offers "Save in Brivane" only for a saved connection.
    bool offersSaveInBrivane() const;
    // The secret field of the current form.
    std::string secretLabel() const;
    std::string secretPlaceholder() const;
    std::string newNamePlaceholder() const;
    // "Private key" of a picked credential, with the home folder as "~".
    static std::string abbreviatedPath(const std::string& path);

    // The view's fields, bound both ways.
    std::string answer;
    bool save = true;
    std::string user;
    std::string newName;
    bool newUseKey = false;
    std::optional<std::string> newKey;
    bool manualKey = false;
    std::optional<std::string> manualKeyPath;

    const std::optional<std::string>& error() const { return error_; }
    bool finished() const { return finished_; }

    // ---- Ways out ----
    // "Continue" / "Trust and Connect" and Return.
    void accept();
    // "Cancel" and Escape.
    void cancel();
    // The login form's Continue.
    void submit();

private:
    void finish(const std::optional<std::string>& reply);
    // The hand-typed login uses a key: only where key logins exist.
    bool manualUsesKey() const { return manualKey && offersAuthentication(); }

    AppModel& model_;
    AskpassRequest request_;
    std::string choice_;
    std::optional<std::string> error_;
    bool finished_ = false;
};

}  // namespace brivane
