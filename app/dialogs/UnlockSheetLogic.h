// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the unlock sheet shows and does over the application lock: which parts are shown, when
// "Unlock" is enabled, and the submit of a master password. The sheet's widgets only draw it.
#include <optional>
#include <string>

#include "core/crypto/SecretBytes.h"

namespace brivane {

class AppLock;

class UnlockSheetLogic {
public:
    explicit UnlockSheetLogic(AppLock& lock) : lock_(lock) {}

    bool showsMasterPassword() const;
    bool showsDeviceButton() const;
    // "Use your login password".
    std::string deviceButtonLabel() const;
    const std::optional<std::string>& error() const;
    // The vault key is lost: the sheet explains it and offers to set the old passwords aside.
    bool showsStartOver() const;
    bool unlockEnabled() const { return !master_.empty(); }

    void setMaster(SecretBytes master) { master_ = std::move(master); }
    const SecretBytes& master() const { return master_; }

    // Opens the lock with the key the typed password unwraps, else shows "Wrong master
    // password."; the typed password is forgotten either way. Return in the field calls it even
    // when the field is empty.
    void submit();
    void useDevice();
    void startOver();
    void cancel();

private:
    AppLock& lock_;
    SecretBytes master_;
};

}  // namespace brivane
