// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Security pane shows and does: the lock's switches and which of them can change, and
// setting, changing or removing the master password with the pane's one result line.
#include <optional>
#include <string>

#include "core/crypto/SecretBytes.h"

namespace brivane {

class AppLock;

class SecuritySettingsLogic {
public:
    explicit SecuritySettingsLogic(AppLock& lock) : lock_(lock) {}

    // Section one: the lock's options.
    bool askAtStartSensitive() const;
    // "Unlock with your login password".
    std::string deviceSwitchLabel() const;
    bool deviceSwitchSensitive() const;
    void setDeviceUnlock(bool on);

    // Section two: the master password.
    std::string masterSectionTitle() const;
    bool showsMasterFields() const;  // otherwise only "Unlock your workspaces first."
    bool showsCurrent() const;
    bool showsRemove() const;
    std::string primaryLabel() const;  // "Change" or "Set"
    bool primaryEnabled() const { return !new1_.empty(); }

    void setCurrent(SecretBytes text) { current_ = std::move(text); }
    void setNew(SecretBytes text) { new1_ = std::move(text); }
    void setRepeat(SecretBytes text) { new2_ = std::move(text); }
    const SecretBytes& current() const { return current_; }
    const SecretBytes& newPassword() const { return new1_; }
    const SecretBytes& repeat() const { return new2_; }

    // "Set" or "Change", and "Remove". Every outcome but a wrong current password empties the
    // three fields.
    void setOrChange();
    void remove();
    const std::optional<std::string>& message() const { return message_; }
    // The window stopped showing the pane.
    void forget();

    // User-perceived characters of UTF-8 text.
    static std::size_t characterCount(std::string_view text);
    // Equal as Unicode text: canonically equivalent texts are the same password.
    static bool sameText(std::string_view a, std::string_view b);

private:
    void reset(std::string message);

    AppLock& lock_;
    SecretBytes current_, new1_, new2_;
    std::optional<std::string> message_;
};

}  // namespace brivane
