// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One tab of the main window's strip: a connection's session or file-transfer tab, or a page.
// Two tabs are equal when id and kind are; a page kind carries no connection id.
#include <string>

#include "core/records/Uuid.h"

namespace brivane {

// A tab's identity: a new lower-case UUID text for every tab.
using TabId = std::string;

struct TabKind {
    enum class Case { session, files, keys, plugins, help, credentials };

    Case kind = Case::keys;
    std::string connId;  // session and files only

    static TabKind session(std::string connId) { return {Case::session, std::move(connId)}; }
    static TabKind files(std::string connId) { return {Case::files, std::move(connId)}; }
    static TabKind keys() { return {Case::keys, {}}; }
    static TabKind plugins() { return {Case::plugins, {}}; }
    static TabKind help() { return {Case::help, {}}; }
    static TabKind credentials() { return {Case::credentials, {}}; }

    // A tab that shows a connection (its main session or its file transfer).
    bool showsConnection() const { return kind == Case::session || kind == Case::files; }
    bool operator==(const TabKind&) const = default;
};

struct AppTab {
    TabId id = newRecordId();
    TabKind kind;

    bool operator==(const AppTab&) const = default;
};

}  // namespace brivane
