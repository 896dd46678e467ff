// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An application lock as a user meets it (not in test mode), over an in-memory keyring and a
// login-password check that answers when told to, in a fresh support folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/secrets/AppLock.h"
#include "core/secrets/MemoryKeyring.h"
#include "core/secrets/Vault.h"
#include "core/settings/Settings.h"
#include "core/store/Store.h"
#include "support/FakeDeviceAuth.h"
#include "support/TempDir.h"

namespace brivane::test {

class LockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Store::setSupportDir(dir_.path() / "support");
        Vault::unload();
    }
    void TearDown() override { Vault::unload(); }

    std::unique_ptr<AppLock> makeLock(std::shared_ptr<DeviceAuth> deviceAuth = nullptr) {
        AppLock::Services services;
        services.keyring = keyring_;
        services.deviceAuth = deviceAuth ? std::move(deviceAuth) : auth_;
        services.settings = &settings_;
        return std::make_unique<AppLock>(std::move(services));
    }
    // Opened once with the login password, which makes the vault key; then, when asked, with a
    // master password set and closed again.
    std::unique_ptr<AppLock> makeLock(const std::string& master, bool closed) {
        auto lock = makeLock();
        lock->requestUnlock();
        auth_->answer(DeviceAuth::Outcome::success);
        EXPECT_FALSE(lock->locked());
        if (!master.empty()) {
            EXPECT_TRUE(lock->setMasterPassword(SecretBytes(master)));
        }
        if (closed) lock->lock();
        return lock;
    }

    TempDir dir_;
    std::shared_ptr<MemoryKeyring> keyring_ = std::make_shared<MemoryKeyring>();
    std::shared_ptr<FakeDeviceAuth> auth_ = std::make_shared<FakeDeviceAuth>();
    Settings settings_{dir_.path() / "settings.json"};
};

}  // namespace brivane::test
