// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the connection editor shows and does, without drawing: a private working copy of the
// connection with the typed secrets, the rules that tie fields together (a new type moves a
// default port and the way of logging in; a new workspace drops folder and credential), the
// rows each picker offers, and Save's checks. Nothing reaches the model before a save succeeds.
#include <optional>
#include <string>
#include <vector>

#include "core/crypto/SecretBytes.h"
#include "core/records/Conn.h"
#include "core/records/Cred.h"
#include "core/records/Doc.h"

namespace brivane {

class AppModel;

class ConnectionEditorLogic {
public:
    static constexpr const char* kNewCredentialTag = "+new";

    // What Save hands to the model: absent secrets stay as saved, empty ones are forgotten.
    struct Submission {
        Conn conn;
        std::optional<std::string> password;
        std::optional<std::string> passphrase;
    };
    // The Credential picker's rows: the connection's workspace first, then the "Library" group.
    struct CredentialRows {
        std::vector<Cred> workspace;
        std::vector<Cred> library;
    };

    ConnectionEditorLogic(AppModel& model, Conn initial, bool isNew);

    bool isNew() const { return isNew_; }
    const Conn& conn() const { return c_; }
    // The fields without rules of their own (name, host, user name, domain, notes…) are set here.
    Conn& conn() { return c_; }

    // A port the user left at the old type's default follows the new type; crossing between
    // SSH-like and desktop types switches SSH to key login and desktops to password login.
    void setProto(Proto proto);
    // The Port field as typed; text that is not a whole number leaves an invalid port (0), which
    // Save refuses.
    void setPortText(std::string text);
    const std::string& portText() const { return portText_; }
    // A folder and a credential of the old workspace do not carry over.
    void setDocId(const std::string& docId);
    // The Credential picker: a credential id, "" for none, or kNewCredentialTag, which parks the
    // connection in the model and opens the credential editor.
    std::string credentialChoice() const;
    void setCredentialChoice(const std::string& tag);

    void setPassword(SecretBytes password) { password_ = std::move(password); }
    void setPassphrase(SecretBytes passphrase) { passphrase_ = std::move(passphrase); }
    void setForgetPassword(bool forget) { forgetPassword_ = forget; }
    bool forgetPassword() const { return forgetPassword_; }
    const std::optional<std::string>& error() const { return error_; }

    // ---- What the form shows ----
    std::string headerSymbol() const;
    std::string headerTitle() const;
    std::optional<std::string> headerSubtitle() const;
    std::string namePlaceholder() const;
    // The chosen credential, when it still exists.
    std::optional<Cred> cred() const;
    CredentialRows credentialRows() const;
    // RDP and VNC always; SSH and SFTP only with password login.
    bool usesPassword() const;
    std::string usernameLabel() const;
    std::string usernamePlaceholder() const;
    bool showsDomainNote() const;
    bool showsAuthentication() const;
    bool showsKey() const;
    bool showsPassword() const;
    std::string passwordLabel() const;
    std::string passwordPlaceholder() const;
    bool showsForgetPassword() const;
    std::string loginAsPlaceholder() const;
    std::string overrideNote() const;
    std::string usingText() const;
    bool showsWorkspacePicker() const;
    std::vector<Doc> workspaceRows() const;

    // Save's checks in order: the host is trimmed in place, the first failed rule becomes
    // error() and nothing comes back; an unnamed connection takes its host as name.
    std::optional<Submission> check();
    // "Save" and "Save & Connect": check(), the model's save (which closes the editor on success),
    // then the connection when asked. The model may destroy the editor during the save.
    bool submit(bool connect);
    void cancel();

private:
    AppModel& model_;
    const bool isNew_;
    Conn c_;
    std::string portText_;
    SecretBytes password_;
    SecretBytes passphrase_;
    bool forgetPassword_ = false;
    std::optional<std::string> error_;
};

}  // namespace brivane
