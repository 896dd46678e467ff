// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the credential editor shows and does, without drawing: a private working copy of the
// credential with the typed secrets, where it may be kept, the key generated for it, and Save's
// checks. Cancel and Save both return to a connection editor that is waiting for the credential.
#include <optional>
#include <string>
#include <vector>

#include "app/editors/Choice.h"
#include "core/crypto/SecretBytes.h"
#include "core/records/Cred.h"

namespace brivane {

class AppModel;

class CredentialEditorLogic {
public:
    struct Submission {
        Cred cred;
        std::optional<std::string> password;
        std::optional<std::string> passphrase;
    };

    CredentialEditorLogic(AppModel& model, Cred initial, bool isNew);

    bool isNew() const { return isNew_; }
    const Cred& cred() const { return c_; }
    // Fields without rules of their own (name, user name, key path, description, notes).
    Cred& cred() { return c_; }

    // Hiding the key rows keeps the key path and passphrase; only Save drops them.
    void setUseKey(bool useKey);
    bool useKey() const { return useKey_; }
    // "Keep in" (new records): a folder belongs to one workspace, so it is cleared.
    void setDocId(const std::string& docId);
    void setPassword(SecretBytes password) { password_ = std::move(password); }
    void setPassphrase(SecretBytes passphrase) { passphrase_ = std::move(passphrase); }
    const SecretBytes& passphrase() const { return passphrase_; }
    const std::optional<std::string>& error() const { return error_; }

    // ---- What the form shows ----
    std::string headerTitle() const;
    std::string headerSubtitle() const;
    int usedBy() const;
    std::string explanation() const;
    std::string namePlaceholder() const;
    std::string passwordPlaceholder() const;
    std::vector<Choice> keepInChoices() const;
    std::string keptIn() const;
    bool showsFolder() const;

    // "Generate a new key…": the model shows the key generation sheet.
    void generateKey();
    // To be called on each change of the model's generated key: a new key, while the key rows
    // are shown, becomes the key path, with its passphrase when it has one. True when it did.
    bool followGeneratedKey();

    std::optional<Submission> check();
    // "Save": check(), then the model's save, which closes the editor (or returns to the waiting
    // connection editor) on success.
    bool submit();
    // Closes the editor; a connection editor waiting for this credential comes back unchanged.
    void cancel();

private:
    std::optional<std::string> generatedName() const;

    AppModel& model_;
    const bool isNew_;
    Cred c_;
    SecretBytes password_;
    SecretBytes passphrase_;
    bool useKey_;
    std::optional<std::string> error_;
    std::optional<std::string> seenGenerated_;
};

}  // namespace brivane
