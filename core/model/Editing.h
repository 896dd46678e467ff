// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record open in the editor inspector: a connection or a credential, new or saved.
#include <string>
#include <variant>

#include "core/records/Conn.h"
#include "core/records/Cred.h"

namespace brivane {

struct Editing {
    std::variant<Conn, Cred> record;
    bool isNew = false;

    static Editing connection(Conn conn, bool isNew) { return {std::move(conn), isNew}; }
    static Editing credential(Cred cred, bool isNew) { return {std::move(cred), isNew}; }

    const Conn* conn() const { return std::get_if<Conn>(&record); }
    const Cred* cred() const { return std::get_if<Cred>(&record); }
    // "conn:" or "cred:" followed by the record's id.
    std::string id() const { return conn() ? "conn:" + conn()->id : "cred:" + cred()->id; }
};

}  // namespace brivane
