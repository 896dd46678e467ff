// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Credentials page lists and does, without drawing: the library's credentials by name,
// the workspaces a credential can be copied into, each row's texts, and the page's actions,
// which all go to the model. The page owns no data.
#include <optional>
#include <string>
#include <vector>

#include "core/records/Cred.h"
#include "core/records/Doc.h"

namespace brivane {

class AppModel;

class CredentialsPageLogic {
public:
    static constexpr const char* kTitle = "Credentials";
    static constexpr const char* kSubtitle =
        "Usable by connections in every workspace. Drag one onto a workspace in the sidebar, or use Copy to, to "
        "give that workspace its own copy.";
    static constexpr const char* kEmptyText = "No credentials yet. Add one, or import them from an .rtsz file.";

    explicit CredentialsPageLogic(AppModel& model) : model_(model) {}

    // The library's credentials by name in the one natural order; equal names keep the model's order.
    std::vector<Cred> creds() const;
    // The workspaces a credential can be copied into: shown, not the library, and not waiting
    // for their own workspace password.
    std::vector<Doc> workspaces() const;
    // The credential a context menu or a double-click is about: the first clicked id, looked up.
    std::optional<Cred> clicked(const std::vector<std::string>& ids) const;

    static std::string symbol(const Cred& cred);
    static std::string logsInWith(const Cred& cred);
    // "Passphrase", "Password", or absent for "Asks each time".
    static std::optional<std::string> saved(const Cred& cred);

    void edit(const Cred& cred);
    void copy(const Cred& cred, const std::string& docId);
    void remove(const Cred& cred);
    void importCredentials();
    void newCredential();

private:
    AppModel& model_;
};

}  // namespace brivane
