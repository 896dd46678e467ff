// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/AppLock.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "core/crypto/Base64.h"
#include "core/crypto/DocCrypto.h"
#include "core/crypto/Scrypt.h"
#include "core/records/StoreError.h"
#include "core/secrets/Keyring.h"
#include "core/secrets/MemoryKeyring.h"
#include "core/secrets/PamDeviceAuth.h"
#include "core/secrets/ScreenLockObserver.h"
#include "core/secrets/SecretServiceKeyring.h"
#include "core/secrets/Vault.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsMigration.h"

// The POSIX environment list, read by environmentNames.
extern char** environ;

namespace brivane {
namespace {

// This is the vault key length in bytes and also the scrypt output length, so a master key derived
// from a password has the vault key's size.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSaltSize = 16;
// These scrypt costs serve both wrapKey and olderFormMatches. Changing them makes every stored
// wrapped key and verifier fail to open.
constexpr std::uint64_t kN = 32768, kR = 8, kP = 1;

constexpr const char* kUseMasterPassword = "Use the master password.";
constexpr const char* kCannotCheckIdentity = "This computer can't check your identity.";
constexpr const char* kCouldNotReadKey = "Couldn't read the key from the keyring.";
constexpr const char* kWrongMasterPassword = "Wrong master password.";
constexpr const char* kKeyLost =
    "Your saved passwords can't be unlocked: their key is no longer in the keyring.";
constexpr const char* kCouldNotSetAside = "Couldn't set the old saved passwords aside.";
constexpr const char* kUnlockReason = "unlock your workspaces and saved passwords";

// The arguments are NUL-separated; each NUL ends one argument, and a last piece without a NUL is
// still kept. An unreadable file gives an empty list.
std::vector<std::string> processArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] != '\0') continue;
        arguments.push_back(all.substr(start, i - start));
        start = i + 1;
    }
    if (start < all.size()) arguments.push_back(all.substr(start));
    return arguments;
}

// Only names are collected, meaning the text before '='. An entry without '=' is kept whole,
// because find returns npos and substr then takes everything.
std::vector<std::string> environmentNames() {
    std::vector<std::string> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        names.emplace_back(text.substr(0, text.find('=')));
    }
    return names;
}

// A stored key: base64 of exactly 32 bytes.
std::optional<SecretBytes> decodeKey(const SecretBytes& text) {
    // Anything that is not valid base64 or does not decode to exactly 32 bytes is rejected.
    auto bytes = base64Decode(text.view());
    if (!bytes || bytes->size() != kKeySize) return std::nullopt;
    return SecretBytes(std::move(*bytes));
}

SecretBytes encodeKey(const SecretBytes& key) { return SecretBytes(base64Encode(key.view())); }

// Scrypt output depends on the salt, so the same password gives a different master key for each
// stored salt.
std::optional<SecretBytes> deriveMasterKey(const SecretBytes& password, std::string_view salt) {
    return Scrypt::derive(password.view(), salt, kN, kR, kP, kKeySize);
}

// The master-wrapped form: base64(salt) ":" secret text of the key's base64.
std::optional<SecretBytes> wrapKey(const SecretBytes& key, const SecretBytes& password) {
    // A fresh salt is drawn on each call, so wrapping the same key twice stores different text.
    const std::string salt = DocCrypto::randomBytes(kSaltSize);
    auto masterKey = deriveMasterKey(password, salt);
    if (!masterKey) return std::nullopt;
    // An encryption failure surfaces as StoreError and is turned into nullopt, so callers only see
    // that wrapping failed.
    try {
        return SecretBytes(base64Encode(salt) + ":" + DocCrypto::encrypt(encodeKey(key).view(), *masterKey));
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

// This splits on ':' and drops empty pieces: "a::b" gives "a" and "b", and ":a:" gives "a". The
// loop runs while start <= size so the piece after the last colon is read; start = size + 1 ends
// it.
std::vector<std::string_view> splitNonEmpty(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<SecretBytes> unwrapKey(const SecretBytes& stored, const SecretBytes& password) {
    auto parts = splitNonEmpty(stored.view());
    // The stored form must hold exactly two non-empty pieces, salt and ciphertext; doubled colons
    // between them are tolerated.
    if (parts.size() != 2) return std::nullopt;
    auto salt = base64Decode(parts[0]);
    if (!salt) return std::nullopt;
    auto masterKey = deriveMasterKey(password, *salt);
    if (!masterKey) return std::nullopt;
    auto text = DocCrypto::decrypt(parts[1], *masterKey);
    if (!text) return std::nullopt;
    // The decrypted text is the key's base64, so it must still decode to 32 bytes.
    return decodeKey(SecretBytes(std::move(*text)));
}

// The older form is a verifier: base64(salt) ":" base64(scrypt hash of the password).
bool olderFormMatches(const SecretBytes& stored, const SecretBytes& password) {
    std::string_view text = stored.view();
    const std::size_t colon = text.find(':');
    // Unlike the wrapped form, this older form must contain exactly one colon.
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) return false;
    auto salt = base64Decode(text.substr(0, colon));
    auto hash = base64Decode(text.substr(colon + 1));
    if (!salt || !hash) return false;
    auto derived = deriveMasterKey(password, *salt);
    // The derived 32 bytes must equal the stored hash, so a stored hash of any other length never
    // matches.
    return derived && *derived == SecretBytes(std::move(*hash));
}

}  // namespace

// Test mode is on with a "--selftest" argument or any environment variable named BRIVANE_HOME or
// starting with BRIVANE_TEST_; rfind at position 0 is a prefix test.
bool AppLock::testMode(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    for (const auto& argument : arguments)
        if (argument == "--selftest") return true;
    for (const auto& name : environment)
        if (name == "BRIVANE_HOME" || name.rfind("BRIVANE_TEST_", 0) == 0) return true;
    return false;
}

bool AppLock::testMode() { return testMode(processArguments(), environmentNames()); }

AppLock& AppLock::shared() {
    // Never destroyed: the model and views may still ask it while the process exits.
    static AppLock* instance = [] {
        // Test mode uses a memory keyring and skips device authentication, settings migration and
        // the screen-lock observer.
        Services services;
        services.testMode = testMode();
        services.settings = &Settings::shared();
        if (services.testMode) {
            // Never locks, so it never asks for the login password either.
            services.keyring = std::make_shared<MemoryKeyring>();
        } else {
            services.keyring = std::make_shared<SecretServiceKeyring>();
            services.deviceAuth = std::make_shared<PamDeviceAuth>();
            services.migrateSettings = [] { SettingsMigration::migrateSettings(); };
        }
        auto* lock = new AppLock(std::move(services));
        // The observer holds the raw pointer; this is sound because the instance is never
        // destroyed.
        if (!lock->services_.testMode)
            lock->screenObserver_ = std::make_unique<ScreenLockObserver>([lock] { lock->screenLocked(); });
        return lock;
    }();
    return *instance;
}

AppLock::AppLock(Services services) : services_(std::move(services)) {
    // Migration runs before any setting is read, so the values read below are the migrated ones.
    if (!services_.testMode && services_.migrateSettings) services_.migrateSettings();
    Settings& settings = *services_.settings;
    // Both the lock and locking with the screen default to on.
    settings.registerDefaults({{kEnabledKey, true}, {kWithScreenKey, true}});
    enabled_ = settings.boolValue(kEnabledKey);
    lockWithScreen_ = settings.boolValue(kWithScreenKey);

    if (services_.testMode) {
        // A key that lives only in memory: what the run saves means nothing afterwards.
        open(SecretBytes(DocCrypto::randomBytes(kKeySize)));
        return;
    }
    // refreshState must run first, because it fills the flags that unlocking relies on.
    refreshState();
    // With the lock off, the vault opens at start from the device key; otherwise open is not
    // called here and unlocking waits for requestUnlock.
    if (!enabled_ && services_.keyring->has(kDeviceKeyAccount) == KeyringStatus::found) {
        bool missing = false;
        if (auto key = readDeviceKey(missing))
            open(std::move(key));
        else
            // The item exists: replacing it with a new key would strand every saved secret.
            error_ = kCouldNotReadKey;
    }
}

AppLock::~AppLock() = default;

void AppLock::setEnabled(bool enabled) {
    enabled_ = enabled;
    services_.settings->set(kEnabledKey, enabled);
    publish();
}

void AppLock::setLockWithScreen(bool lockWithScreen) {
    lockWithScreen_ = lockWithScreen;
    services_.settings->set(kWithScreenKey, lockWithScreen);
    publish();
}

void AppLock::setPrompting(bool prompting) {
    prompting_ = prompting;
    publish();
}

void AppLock::setError(std::optional<std::string> error) {
    error_ = std::move(error);
    publish();
}

void AppLock::setPasswordAsker(DeviceAuth::PasswordAsker asker, std::function<void()> dismiss) {
    if (services_.deviceAuth) services_.deviceAuth->setPasswordAsker(std::move(asker), std::move(dismiss));
}

// A null key does nothing, so callers can pass a read result straight through. The key is set
// before Vault::migrate runs, and onChange(false) is called only after the state has been
// published.
void AppLock::open(std::optional<SecretBytes> key) {
    if (!key) return;
    Vault::setKey(std::move(key));
    if (!services_.testMode) Vault::migrate(*services_.keyring);
    locked_ = false;
    prompting_ = false;
    keyLost_ = false;
    error_.reset();
    publish();
    if (onChange) onChange(false);
}

// Test mode never locks. A lock while already locked is a no-op, so onChange(true) fires once per
// lock.
void AppLock::lock() {
    if (services_.testMode || locked_) return;
    Vault::setKey(std::nullopt);
    locked_ = true;
    error_.reset();
    publish();
    if (onChange) onChange(true);
}

void AppLock::screenLocked() {
    if (lockWithScreen_) lock();
}

// The order matters: a failed keyring lookup shows the master-password prompt with an error, then
// device unlock is tried when there is no master password, and otherwise the prompt is shown.
void AppLock::requestUnlock() {
    if (!locked_) return;
    error_.reset();
    keyLost_ = false;
    // A keyring that did not answer at start may answer now.
    if (lookupFailed_) refreshState();
    if (lookupFailed_) {
        error_ = std::string(kCouldNotReadKey);
        prompting_ = true;
        publish();
        return;
    }
    // Without a master password, the device check starts at once and prompting_ stays as it was.
    if (!hasMasterPassword_ && deviceUnlock_) {
        publish();
        unlockWithDevice();
        return;
    }
    prompting_ = true;
    publish();
}

void AppLock::unlockWithDevice() {
    if (!deviceUnlock_) {
        setError(std::string(kUseMasterPassword));
        return;
    }
    auto unavailable = services_.deviceAuth ? services_.deviceAuth->unavailableReason() : std::string();
    if (unavailable) {
        // An empty reason is replaced by the generic message.
        error_ = unavailable->empty() ? std::string(kCannotCheckIdentity) : *unavailable;
        prompting_ = true;
        publish();
        return;
    }
    // While a check is pending, further requests return without asking again.
    if (deviceChecking_) return;  // one question at a time
    deviceChecking_ = true;
    // The reply may arrive after this object is gone; the expired weak pointer then keeps the
    // callback from touching it.
    std::weak_ptr<int> alive = alive_;
    services_.deviceAuth->authenticate({kUnlockReason, "Cancel", std::nullopt}, [this, alive](DeviceAuth::Reply reply) {
        if (alive.expired()) return;
        deviceChecking_ = false;
        deviceReply(reply);
    });
}

void AppLock::deviceReply(const DeviceAuth::Reply& reply) {
    // A cancel leaves the state as it was and sets no error.
    if (reply.outcome == DeviceAuth::Outcome::cancelled) return;
    if (reply.outcome == DeviceAuth::Outcome::failed) {
        setError(reply.message);
        return;
    }
    bool missing = false;
    std::optional<SecretBytes> key = readDeviceKey(missing);
    // A first key is made only when the device item is absent, never when the read failed, so an
    // unreadable key is not replaced.
    if (!key && missing) key = makeFirstKey();
    if (key) {
        open(std::move(key));
        return;
    }
    // The key is counted as lost when there is no device key and no master key, yet the vault
    // holds encrypted entries it can no longer open; setAsideSecretsAndStartOver is allowed only
    // in that state.
    keyLost_ = missing && services_.keyring->has(kMasterKeyAccount) == KeyringStatus::notFound &&
               Vault::holdsEncryptedEntries();
    error_ = keyLost_ ? kKeyLost : kCouldNotReadKey;
    prompting_ = true;
    publish();
}

// This works only while locked with a lost key. Old entries are set aside before makeFirstKey,
// which refuses while the vault holds encrypted entries.
bool AppLock::setAsideSecretsAndStartOver() {
    if (!locked_ || !keyLost_) return false;
    if (!Vault::setAside()) {
        setError(std::string(kCouldNotSetAside));
        return false;
    }
    keyLost_ = false;
    if (auto key = makeFirstKey()) {
        open(std::move(key));
        return true;
    }
    setError(std::string(kCouldNotReadKey));
    return false;
}

// missing is true only for notFound; a failed read leaves it false, and callers create no new key
// on that path.
std::optional<SecretBytes> AppLock::readDeviceKey(bool& missing) {
    KeyringRead item = services_.keyring->read(kDeviceKeyAccount);
    missing = item.status == KeyringStatus::notFound;
    if (item.status != KeyringStatus::found) return std::nullopt;
    return decodeKey(item.value);
}

// Creation is refused unless the master item is definitely absent and the vault holds no encrypted
// entries, since a new key could open neither. The key is returned only after it is stored.
std::optional<SecretBytes> AppLock::makeFirstKey() {
    if (services_.keyring->has(kMasterKeyAccount) != KeyringStatus::notFound) return std::nullopt;
    if (Vault::holdsEncryptedEntries()) return std::nullopt;
    SecretBytes key(DocCrypto::randomBytes(kKeySize));
    if (!services_.keyring->write(kDeviceKeyAccount, encodeKey(key))) return std::nullopt;
    return key;
}

// A found wrapped key is unwrapped. A failed lookup gives nullopt without trying the older form.
// Only notFound falls through to the older verifier, which is then upgraded to a wrapped key.
std::optional<SecretBytes> AppLock::masterKey(const SecretBytes& password) {
    Keyring& keyring = *services_.keyring;
    KeyringRead wrapped = keyring.read(kMasterKeyAccount);
    if (wrapped.status == KeyringStatus::found) return unwrapKey(wrapped.value, password);
    if (wrapped.status == KeyringStatus::failed) return std::nullopt;

    KeyringRead older = keyring.read(kOlderMasterAccount);
    if (older.status != KeyringStatus::found || !olderFormMatches(older.value, password)) return std::nullopt;
    // The password is right: find the vault key, then replace the verifier with the wrapped key.
    std::optional<SecretBytes> key = Vault::key();
    if (!key) {
        bool missing = false;
        key = readDeviceKey(missing);
        if (!key && missing) key = makeFirstKey();
    }
    if (!key) return std::nullopt;
    auto form = wrapKey(*key, password);
    if (!form || !keyring.write(kMasterKeyAccount, *form)) return std::nullopt;
    // The verifier is removed only after the wrapped key is written, so a failed write never
    // leaves both forms missing.
    keyring.remove(kOlderMasterAccount);
    return key;
}

bool AppLock::unlockWithMasterPassword(const SecretBytes& password) {
    if (auto key = masterKey(password)) {
        open(std::move(key));
        return true;
    }
    setError(std::string(kWrongMasterPassword));
    return false;
}

// This needs an open vault. A non-empty password stores the wrapped key and leaves the device item
// untouched. An empty password stores the device key before removing both master forms, so one
// form of the key is always in the keyring.
bool AppLock::setMasterPassword(const SecretBytes& password) {
    const auto key = Vault::key();
    if (!key) return false;
    Keyring& keyring = *services_.keyring;
    bool stored = false;
    if (!password.empty()) {
        auto form = wrapKey(*key, password);
        stored = form && keyring.write(kMasterKeyAccount, *form);
        if (stored) keyring.remove(kOlderMasterAccount);
    } else {
        // The device key first: only once it is stored may the master-wrapped key go.
        stored = keyring.write(kDeviceKeyAccount, encodeKey(*key));
        if (stored) {
            keyring.remove(kMasterKeyAccount);
            keyring.remove(kOlderMasterAccount);
        }
    }
    refreshState();
    return stored;
}

// Device unlock can be turned off only while a master key exists; otherwise the call returns false
// and nothing is removed.
bool AppLock::setDeviceUnlock(bool on) {
    const auto key = Vault::key();
    if (!key) return false;
    Keyring& keyring = *services_.keyring;
    bool ok = false;
    if (on)
        ok = keyring.write(kDeviceKeyAccount, encodeKey(*key));
    else if (keyring.has(kMasterKeyAccount) == KeyringStatus::found)
        ok = keyring.remove(kDeviceKeyAccount) == KeyringStatus::found;
    refreshState();
    return ok;
}

// Example: master lookup failed and device found gives deviceUnlock_ true and lookupFailed_ false.
// lookupFailed_ needs both lookups to fail, and hasMasterPassword_ also counts the older verifier.
void AppLock::refreshState() {
    Keyring& keyring = *services_.keyring;
    const KeyringStatus master = keyring.has(kMasterKeyAccount);
    const KeyringStatus device = keyring.has(kDeviceKeyAccount);
    hasMasterPassword_ =
        master == KeyringStatus::found || keyring.has(kOlderMasterAccount) == KeyringStatus::found;
    // A lookup that failed is not taken for a missing master password.
    deviceUnlock_ = device == KeyringStatus::found || master == KeyringStatus::notFound;
    lookupFailed_ = master == KeyringStatus::failed && device == KeyringStatus::failed;
    publish();
}

}  // namespace brivane
