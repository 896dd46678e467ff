// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/store/SecretBox.h"

namespace brivane {

// Each member is taken only when present with the expected type; any other member keeps its
// default, so a malformed "mode" leaves "keychain".
SecretBox SecretBox::fromJson(const nlohmann::json* value) {
    SecretBox box;
    if (!value || !value->is_object()) return box;
    if (auto it = value->find("mode"); it != value->end() && it->is_string()) box.mode = it->get<std::string>();
    if (auto it = value->find("kdf"); it != value->end() && it->is_object()) box.kdf = *it;
    if (auto it = value->find("check"); it != value->end() && it->is_string()) box.check = it->get<std::string>();
    // The items are all or nothing: one non-string value among them leaves `items` empty rather
    // than partly filled.
    if (auto it = value->find("items"); it != value->end() && it->is_object()) {
        bool allText = true;
        for (const auto& [k, v] : it->items()) allText = allText && v.is_string();
        if (allText)
            for (const auto& [k, v] : it->items()) box.items[k] = v.get<std::string>();
    }
    return box;
}

// "mode" and "items" are always written, "items" as an empty object when there are none; "kdf" and
// "check" only when set.
nlohmann::json SecretBox::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    out["mode"] = mode;
    out["items"] = nlohmann::json::object();
    for (const auto& [k, v] : items) out["items"][k] = v;
    if (kdf) out["kdf"] = *kdf;
    if (check) out["check"] = *check;
    return out;
}

// Absent when there is no "kdf" object, or when its "salt" is missing or not a string.
std::optional<std::string> SecretBox::salt() const {
    if (!kdf) return std::nullopt;
    auto it = kdf->find("salt");
    if (it == kdf->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace brivane
