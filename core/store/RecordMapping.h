// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Folders, connections and credentials to and from their JSON objects. Writers start from the
// object last read for the record so members this version does not know survive.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/records/Conn.h"
#include "core/records/Cred.h"
#include "core/records/Folder.h"
#include "core/store/DocState.h"

namespace brivane {

std::optional<Folder> folderFromJson(const nlohmann::json& object, const std::string& docId);
std::optional<Conn> connFromJson(const nlohmann::json& object, const std::string& docId);
std::optional<Cred> credFromJson(const nlohmann::json& object, const std::string& docId);

nlohmann::json folderToJson(const Folder& folder, const nlohmann::json* old);
nlohmann::json connToJson(const Conn& conn, const nlohmann::json* old);
nlohmann::json credToJson(const Cred& cred, const nlohmann::json* old);

// Fills the state's folders, connections and credentials from an object's three lists, records
// each read object in `raw`, and keeps the elements that are no records. The elements are moved
// out of `object`: its three lists are left with empty elements.
void readRecords(DocState& state, nlohmann::json& object);
// Sets the three lists on `target` from the state's records (and its kept elements).
void writeRecords(const DocState& state, nlohmann::json& target);

}  // namespace brivane
