// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application lock: workspace contents and saved passwords stay unusable until it opens.
// Open, it holds the vault key in `Vault::key()`; closed, the key is only in the keyring, as
// the device key (read after the owner's login password) and/or wrapped by the master password.
// It publishes its state through signalChanged() and tells the model through onChange.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "core/crypto/SecretBytes.h"
#include "core/secrets/DeviceAuth.h"

namespace brivane {

class Keyring;
class ScreenLockObserver;
class Settings;

class AppLock {
public:
    // Keyring accounts of the vault key.
    static constexpr const char* kDeviceKeyAccount = "app/vault-key";
    static constexpr const char* kMasterKeyAccount = "app/vault-key-master";
    static constexpr const char* kOlderMasterAccount = "app/master-password";  // read once, then replaced
    // Stored settings.
    static constexpr const char* kEnabledKey = "appLockEnabled";
    static constexpr const char* kWithScreenKey = "appLockWithScreen";

    struct Services {
        std::shared_ptr<Keyring> keyring;
        std::shared_ptr<DeviceAuth> deviceAuth;
        Settings* settings = nullptr;  // outlives the lock
        bool testMode = false;
        // The settings carry-over, run before any setting is read (not in test mode).
        std::function<void()> migrateSettings;
    };

    // The one lock of the process, made on first use: in test mode with an in-memory keyring
    // and a fresh random key, touching neither the Secret Service nor D-Bus; otherwise with the
    // user's keyring, PAM and the screen-lock observer.
    static AppLock& shared();
    // "--selftest" among the process arguments, or BRIVANE_HOME or any BRIVANE_TEST_* set.
    static bool testMode();
    static bool testMode(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
    // The words naming the device unlock method in the interface.
    static std::string deviceMethodName() { return "your login password"; }

    explicit AppLock(Services services);
    ~AppLock();
    AppLock(const AppLock&) = delete;
    AppLock& operator=(const AppLock&) = delete;

    // Published state.
    bool locked() const { return locked_; }
    const std::optional<std::string>& error() const { return error_; }
    bool prompting() const { return prompting_; }  // the unlock sheet is to be shown
    bool enabled() const { return enabled_; }      // ask to unlock at start
    bool lockWithScreen() const { return lockWithScreen_; }
    bool hasMasterPassword() const { return hasMasterPassword_; }
    bool deviceUnlock() const { return deviceUnlock_; }  // the login password may open the lock
    // The owner proved who they are, but the vault key is gone from the keyring while the vault
    // still holds entries under it and no master password exists: nothing can open the lock
    // until the old entries are set aside (setAsideSecretsAndStartOver).
    bool keyLost() const { return keyLost_; }

    // Each writes its setting at once and does nothing else.
    void setEnabled(bool enabled);
    void setLockWithScreen(bool lockWithScreen);
    // For the unlock sheet: dismissing it, and its own messages.
    void setPrompting(bool prompting);
    void setError(std::optional<std::string> error);

    // Fired after any published field changed.
    sigc::signal<void()>& signalChanged() { return changed_; }
    // Called with the new `locked` value after every change between locked and open.
    std::function<void(bool locked)> onChange;

    void lock();
    // Device unlock straight away when there is no master password, else the unlock sheet.
    void requestUnlock();
    // Asks for the login password; the reply comes back later on the main context.
    void unlockWithDevice();
    // Sets or (empty) removes the master password; needs the lock open. False when the keyring
    // refused; the device key stays when a master password is set.
    bool setMasterPassword(const SecretBytes& password);
    // The sheet's submit: opens with the master password, else error "Wrong master password.".
    bool unlockWithMasterPassword(const SecretBytes& password);
    // The Security settings' switch for device unlock; false when it could not take effect
    // (lock closed, keyring refused, or no master password to fall back on).
    bool setDeviceUnlock(bool on);
    // Only while keyLost: renames the vault file beside itself (kept, never deleted), then opens
    // with a new vault key stored as the device key. False, with `error` set, when either failed.
    bool setAsideSecretsAndStartOver();
    // The screen-lock observer's callback.
    void screenLocked();
    // The interface that asks for the login password.
    void setPasswordAsker(DeviceAuth::PasswordAsker asker, std::function<void()> dismiss = {});

    // For the lock's own views only.
    std::optional<SecretBytes> masterKey(const SecretBytes& password);
    void open(std::optional<SecretBytes> key);
    void refreshState();

private:
    void publish() { changed_.emit(); }
    void deviceReply(const DeviceAuth::Reply& reply);
    // The very first vault key, made only when no key item exists and nothing in the vault
    // was encrypted under an earlier key; stored as the device key.
    std::optional<SecretBytes> makeFirstKey();
    std::optional<SecretBytes> readDeviceKey(bool& missing);

    Services services_;
    bool locked_ = true;
    std::optional<std::string> error_;
    bool prompting_ = false;
    bool enabled_ = true;
    bool lockWithScreen_ = true;
    bool hasMasterPassword_ = false;
    bool deviceUnlock_ = true;
    bool lookupFailed_ = false;    // the keyring could not say which key items exist
    bool deviceChecking_ = false;  // a login-password check is under way
    bool keyLost_ = false;
    sigc::signal<void()> changed_;
    std::unique_ptr<ScreenLockObserver> screenObserver_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // device replies check it
};

}  // namespace brivane
