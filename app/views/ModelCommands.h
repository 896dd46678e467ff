// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model's record and workspace commands as the window's menus, drops and alerts call them.
// An empty function is a command the model does not offer yet: its menu items stay insensitive
// and a drop that needs it does nothing.
#include <functional>
#include <optional>
#include <string>

#include "core/model/Node.h"

namespace brivane {

class AppModel;

struct ModelCommands {
    std::function<void(const std::string& id, const Node& destination)> move;
    std::function<void(const Folder& folder, const std::string& name)> rename;
    std::function<void(const Node& node)> remove;  // asks first
    std::function<void(const Conn& conn)> toggleFavorite;
    std::function<void(const std::optional<std::string>& docId)> importConnections;
    std::function<void(const Doc& doc)> saveDocument;
    std::function<void(const Doc& doc)> saveDocumentAs;
    std::function<void(const Doc& doc)> documentPassword;
    std::function<void(const Doc& doc)> confirmClose;
    std::function<void(const Cred& cred, const std::string& docId)> copyCredential;
    std::function<void(const std::optional<std::string>& docId)> startNewCredential;
    std::function<void(Proto proto)> startNew;
    std::function<void()> newFolder;
    std::function<void()> importCredentials;

    // The commands this model offers.
    static ModelCommands of(AppModel& model);
};

}  // namespace brivane
