// SPDX-License-Identifier: GPL-3.0-or-later
// The vault checks: a saved secret is stored encrypted, and nothing of it can be read or
// replaced while the vault key is away.
#include <fstream>
#include <iterator>
#include <string>

#include "core/secrets/AppLock.h"
#include "core/secrets/Vault.h"
#include "selftest/SelfTestContext.h"

namespace brivane {
namespace {

constexpr const char* kAccount = "selftest/vault/password";
constexpr const char* kValue = "vault-secret";  // 12 characters, never written in the clear

}  // namespace

void runVaultStep(SelfTestContext& context) {
    // In test mode the lock has opened itself with a key that lives only in memory.
    AppLock::shared();
    Vault::set(kAccount, std::string_view(kValue));
    std::ifstream in(Vault::file(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool ok = text.find(Vault::kPrefix) != std::string::npos && text.find(kValue) == std::string::npos &&
                    Vault::get(kAccount) == std::optional<std::string>(kValue);
    context.report.check("saved secret is encrypted", ok);
}

void runVaultLockedStep(SelfTestContext& context) {
    // Taking the key away stands for a locked application.
    auto kept = Vault::key();
    Vault::setKey(std::nullopt);
    const bool ok = Vault::has(kAccount) && !Vault::get(kAccount) && !Vault::set(kAccount, std::string_view("x"));
    context.report.check("locked: saved secret unreadable", ok);
    Vault::setKey(std::move(kept));
    Vault::set(kAccount, std::nullopt);
}

}  // namespace brivane
