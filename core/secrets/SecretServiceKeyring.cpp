// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/SecretServiceKeyring.h"

#include <libsecret/secret.h>

#include <memory>

#include "core/util/GObjectPtr.h"

namespace brivane {
namespace {

// Items are matched by their attributes alone, so items another tool stored under the same
// service and account are found as well.
const SecretSchema* schema() {
    // The attribute list ends with an entry whose name is null, which is how libsecret finds its
    // end, and the fields after it are left zero. The schema is built on the first call and lives
    // for the process, so the pointer handed to every search, store and clear stays valid.
    static const SecretSchema kSchema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &kSchema;
}

// Drops the caller's reference when an Attributes goes out of scope. That covers the tables built
// here and the table that secret_item_get_attributes returns for each item in accounts().
struct HashTableUnref {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The keys and values stay owned by the caller and must outlive the table.
Attributes attributesFor(const std::string* account) {
    // The table has no destroy functions, so freeing it never frees a key or value. This is why
    // the const_casts below are harmless to the table. It is also why the account string must
    // outlive it; in every caller both are locals of the same function.
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(Keyring::kService));
    // With a null account only the service is matched. accounts() relies on this to list every
    // item of the service whatever its account.
    if (account) g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account->c_str()));
    return table;
}

// Owns the list from a search: each node and the reference it holds to its item. first() lends the
// first item without a reference of its own, so it is usable only while the list lives; an empty
// list gives null.
struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
    SecretItem* first() const { return items ? static_cast<SecretItem*>(items->data) : nullptr; }
};

struct SecretValueUnref {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};

// The shared connection to the Secret Service with a session for moving secrets; absent when
// there is no session bus or no keyring daemon.
GObjectPtr<SecretService> service() {
    // The error is only freed here. Callers learn of a missing bus or daemon from an empty result
    // alone.
    GError* raw = nullptr;
    SecretService* found = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    GErrorPtr error(raw);
    return adopt(found);
}

// Searches without unlocking: locked items are listed too, with their attributes but no secret.
bool search(SecretService* secrets, GHashTable* attributes, SecretSearchFlags flags, ItemList& out) {
    GError* raw = nullptr;
    // Without SECRET_SEARCH_ALL libsecret returns at most the first match, so has, read and write
    // look at one item even when several share the attributes.
    out.items = secret_service_search_sync(secrets, schema(), attributes, flags, nullptr, &raw);
    GErrorPtr error(raw);
    return !error;
}

}  // namespace

// No unlock flag, so a locked item still counts as found and the user is never prompted just to
// learn presence.
KeyringStatus SecretServiceKeyring::has(const std::string& account) {
    auto secrets = service();
    if (!secrets) return KeyringStatus::failed;
    auto attributes = attributesFor(&account);
    ItemList list;
    if (!search(secrets.get(), attributes.get(), SECRET_SEARCH_NONE, list)) return KeyringStatus::failed;
    return list.first() ? KeyringStatus::found : KeyringStatus::notFound;
}

KeyringRead SecretServiceKeyring::read(const std::string& account) {
    auto secrets = service();
    if (!secrets) return {};
    auto attributes = attributesFor(&account);
    ItemList list;
    // UNLOCK may prompt the user to open the collection. LOAD_SECRETS fetches the secret during
    // the search, so secret_item_get_secret below needs no further call to the daemon.
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    if (!search(secrets.get(), attributes.get(), flags, list)) return {};
    SecretItem* item = list.first();
    if (!item) return {KeyringStatus::notFound, {}};
    // An item still locked here means the user dismissed the unlock prompt or it could not be shown.
    if (secret_item_get_locked(item)) return {};
    std::unique_ptr<SecretValue, SecretValueUnref> value(secret_item_get_secret(item));
    if (!value) return {};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The length from secret_value_get is used rather than a terminator, so a secret holding a
    // zero byte is kept whole.
    return {KeyringStatus::found, SecretBytes(std::string_view(bytes, length))};
}

bool SecretServiceKeyring::write(const std::string& account, const SecretBytes& value) {
    auto secrets = service();
    if (!secrets) return false;
    auto attributes = attributesFor(&account);
    // The size is passed explicitly and is never negative, so libsecret takes exactly these bytes
    // instead of looking for a terminator.
    std::unique_ptr<SecretValue, SecretValueUnref> secret(
        secret_value_new(reinterpret_cast<const gchar*>(value.data()), static_cast<gssize>(value.size()), "text/plain"));

    ItemList list;
    // Unlocking first lets an existing item be updated in place instead of a second item being
    // stored beside it.
    if (!search(secrets.get(), attributes.get(), SECRET_SEARCH_UNLOCK, list)) return false;
    GError* raw = nullptr;
    if (SecretItem* item = list.first()) {
        // Never add a second item beside one we could not unlock.
        if (secret_item_get_locked(item)) return false;
        // Replaces only the secret; the item keeps its label and attributes.
        bool stored = secret_item_set_secret_sync(item, secret.get(), nullptr, &raw);
        GErrorPtr error(raw);
        return stored && !error;
    }
    const std::string label = Keyring::label(account);
    bool stored = secret_service_store_sync(secrets.get(), schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                            label.c_str(), secret.get(), nullptr, &raw);
    GErrorPtr error(raw);
    return stored && !error;
}

KeyringStatus SecretServiceKeyring::remove(const std::string& account) {
    auto secrets = service();
    if (!secrets) return KeyringStatus::failed;
    auto attributes = attributesFor(&account);
    GError* raw = nullptr;
    // Deletes every item matching service and account; deleted tells whether there was any.
    bool deleted = secret_service_clear_sync(secrets.get(), schema(), attributes.get(), nullptr, &raw);
    GErrorPtr error(raw);
    // An error counts as failed even if some items were already deleted.
    if (error) return KeyringStatus::failed;
    return deleted ? KeyringStatus::found : KeyringStatus::notFound;
}

std::optional<std::vector<std::string>> SecretServiceKeyring::accounts(std::string_view prefix) {
    auto secrets = service();
    if (!secrets) return std::nullopt;
    auto attributes = attributesFor(nullptr);
    ItemList list;
    // Lists every item of the service, locked ones included, without prompting to unlock.
    if (!search(secrets.get(), attributes.get(), SECRET_SEARCH_ALL, list)) return std::nullopt;
    std::vector<std::string> found;
    for (GList* node = list.items; node; node = node->next) {
        Attributes itemAttributes(secret_item_get_attributes(static_cast<SecretItem*>(node->data)));
        if (!itemAttributes) continue;
        auto* account = static_cast<const char*>(g_hash_table_lookup(itemAttributes.get(), "account"));
        if (!account) continue;
        std::string name(account);
        // substr clamps its count, so a name shorter than the prefix just compares unequal: prefix
        // "app/" and name "ap" gives "ap", no match. An empty prefix keeps every account.
        if (std::string_view(name).substr(0, prefix.size()) == prefix) found.push_back(std::move(name));
    }
    return found;
}

}  // namespace brivane
