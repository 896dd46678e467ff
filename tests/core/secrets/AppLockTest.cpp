// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/AppLock.h"

#include <gtest/gtest.h>

#include "core/crypto/Base64.h"
#include "core/crypto/DocCrypto.h"
#include "core/crypto/Scrypt.h"
#include "core/secrets/MemoryKeyring.h"
#include "core/secrets/Vault.h"
#include "core/settings/Settings.h"
#include "core/store/Store.h"
#include "support/FakeDeviceAuth.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

// Wraps plain text as SecretBytes, the type that keyring writes and password calls take.
SecretBytes text(std::string_view value) { return SecretBytes(value); }

using test::FakeDeviceAuth;

// Vault is process-wide state, so every test unloads it before and after; each test gets its own
// temporary support directory, which also holds the vault file.
class AppLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must run before anything touches the Vault, so that Vault::file() lies under this test's
        // directory.
        Store::setSupportDir(dir_.path() / "support");
        Vault::unload();
    }
    void TearDown() override { Vault::unload(); }

    // The lock gets the current keyring_ and auth_ pointers, so replacing keyring_ before the call
    // gives a new lock a new keyring. migrateSettings only counts its calls. onChange is installed
    // after construction, so a lock that opens in its constructor records no change.
    std::unique_ptr<AppLock> makeLock(bool testMode = false) {
        AppLock::Services services;
        services.keyring = keyring_;
        services.deviceAuth = auth_;
        services.settings = &settings_;
        services.testMode = testMode;
        services.migrateSettings = [this] { ++migrations_; };
        auto lock = std::make_unique<AppLock>(std::move(services));
        lock->onChange = [this](bool locked) { changes_.push_back(locked); };
        return lock;
    }

    // The first device unlock: makes the vault key and opens.
    std::unique_ptr<AppLock> openLock() {
        // Relies on the first device unlock making a new vault key, as the next test checks.
        auto lock = makeLock();
        lock->requestUnlock();
        auth_->answer(DeviceAuth::Outcome::success);
        EXPECT_FALSE(lock->locked());
        return lock;
    }

    // Stores the key in base64 under the device account, the form the lock reads at startup.
    void storeDeviceKey(const SecretBytes& key) { keyring_->write(AppLock::kDeviceKeyAccount, text(base64Encode(key.view()))); }

    TempDir dir_;
    // Shared with every lock the fixture makes; tests inspect it through peek, size, labelOf and
    // failures.
    std::shared_ptr<MemoryKeyring> keyring_ = std::make_shared<MemoryKeyring>();
    std::shared_ptr<FakeDeviceAuth> auth_ = std::make_shared<FakeDeviceAuth>();
    Settings settings_{dir_.path() / "settings.json"};
    // Counts calls of the migrateSettings service.
    int migrations_ = 0;
    // Each entry is the locked state passed to onChange, in order.
    std::vector<bool> changes_;
};

TEST_F(AppLockTest, FirstDeviceUnlockMakesStoresAndOpensWithANewVaultKey) {
    auto lock = makeLock();
    EXPECT_TRUE(lock->locked());
    EXPECT_TRUE(lock->enabled());
    EXPECT_TRUE(lock->deviceUnlock());
    EXPECT_FALSE(lock->hasMasterPassword());
    // The settings carry-over ran exactly once, during construction.
    EXPECT_EQ(migrations_, 1);

    lock->requestUnlock();
    // The unlock request asks the device exactly one question, with the reason and cancel title
    // shown here.
    ASSERT_EQ(auth_->questions.size(), 1u);
    EXPECT_EQ(auth_->questions[0].reason, "unlock your workspaces and saved passwords");
    EXPECT_EQ(auth_->questions[0].cancelTitle, "Cancel");
    EXPECT_TRUE(lock->locked()) << "opens only when the reply comes";
    // Asking the device is not the password sheet, so prompting stays false while the question is
    // open.
    EXPECT_FALSE(lock->prompting());

    auth_->answer(DeviceAuth::Outcome::success);
    EXPECT_FALSE(lock->locked());
    ASSERT_TRUE(Vault::key());
    // A new vault key is 32 bytes and is stored in the keyring as its base64 form.
    EXPECT_EQ(Vault::key()->size(), 32u);
    EXPECT_EQ(keyring_->peek(AppLock::kDeviceKeyAccount), base64Encode(Vault::key()->view()));
    EXPECT_EQ(keyring_->labelOf(AppLock::kDeviceKeyAccount), "Brivane: app/vault-key");
    // Exactly one change is reported: the opening.
    EXPECT_EQ(changes_, std::vector<bool>{false});
}

// With the lock disabled, the constructor opens from a stored device key without asking the
// device; without one, it stays closed.
TEST_F(AppLockTest, StartWithTheLockDisabledOpensFromTheDeviceKeyAlone) {
    settings_.set(AppLock::kEnabledKey, false);
    const SecretBytes key(DocCrypto::randomBytes(32));

    auto closed = makeLock();
    EXPECT_TRUE(closed->locked()) << "no device key yet";

    storeDeviceKey(key);
    auto open = makeLock();
    EXPECT_FALSE(open->locked());
    EXPECT_TRUE(Vault::key() == key);
    // The lock opened inside its constructor, before onChange was set, so nothing was recorded.
    EXPECT_TRUE(changes_.empty()) << "onChange is installed after the lock opened";
}

// In each case the device answers yes, but the keyring cannot supply a usable key; the lock must
// stay closed and leave the device item exactly as it was.
TEST_F(AppLockTest, FailedOrCancelledKeyringReadNeverMakesANewKey) {
    struct Case {
        const char* name;
        std::function<void(MemoryKeyring&)> setUp;
        std::function<void(MemoryKeyring&)> beforeReply;  // after the lock was made
        std::optional<std::string> deviceItemAfter;  // the device item must be exactly this
        // Only the case where the vault file holds entries but the keyring has no device key
        // counts as a lost key.
        bool keyLost = false;                        // only a key that is gone for good
    };
    // "master key lookup fails" sets its failure after the lock was made, so construction still
    // goes through.
    const Case cases[] = {
        {"device key read fails",
         [](MemoryKeyring& k) {
             k.write(AppLock::kDeviceKeyAccount, text("c3RvcmVkIGtleQ=="));
             k.failures().read = true;
         },
         {}, "c3RvcmVkIGtleQ=="},
        {"device key does not decode",
         [](MemoryKeyring& k) { k.write(AppLock::kDeviceKeyAccount, text("not base64!")); }, {}, "not base64!"},
        {"master key lookup fails",
         [](MemoryKeyring&) {}, [](MemoryKeyring& k) { k.failures().has = true; }, std::nullopt},
        {"vault holds entries under a lost key",
         [](MemoryKeyring&) {
             Vault::setKey(SecretBytes(DocCrypto::randomBytes(32)));
             ASSERT_TRUE(Vault::set("local/item/password", std::string_view("old")));
             Vault::setKey(std::nullopt);
         },
         {}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh keyring per case; makeLock below picks it up because it reads keyring_ when
        // called.
        keyring_ = std::make_shared<MemoryKeyring>();
        Vault::unload();
        // Removes the previous case's vault file, so only the lost-key case finds stored entries.
        fs::remove_all(dir_.path() / "support");
        c.setUp(*keyring_);

        auto lock = makeLock();
        if (c.beforeReply) c.beforeReply(*keyring_);
        lock->unlockWithDevice();
        auth_->answer(DeviceAuth::Outcome::success);

        EXPECT_TRUE(lock->locked());
        EXPECT_FALSE(Vault::key());
        EXPECT_EQ(lock->error(), c.keyLost ? "Your saved passwords can't be unlocked: their key is no longer in the keyring."
                                           : "Couldn't read the key from the keyring.");
        EXPECT_EQ(lock->keyLost(), c.keyLost);
        EXPECT_TRUE(lock->prompting());
        // Clears the injected failures so that peek shows what is really stored.
        keyring_->failures() = {};
        EXPECT_EQ(keyring_->peek(AppLock::kDeviceKeyAccount), c.deviceItemAfter);
        if (!c.keyLost) {
            // Replacing the key is refused unless the key is lost, and the item is unchanged
            // afterwards.
            EXPECT_FALSE(lock->setAsideSecretsAndStartOver()) << "only a lost key may be replaced";
        }
        EXPECT_EQ(keyring_->peek(AppLock::kDeviceKeyAccount), c.deviceItemAfter);
    }
}

TEST_F(AppLockTest, ALostKeySetsTheOldSavedPasswordsAsideAndStartsOverWithANewOne) {
    const SecretBytes lostKey(DocCrypto::randomBytes(32));
    Vault::setKey(lostKey);
    ASSERT_TRUE(Vault::set("local/item/password", std::string_view("old secret")));
    Vault::setKey(std::nullopt);
    // Bytes of the vault file as written under the key that is about to be lost.
    const std::string before = test::readFile(Vault::file());

    auto lock = makeLock();
    // Refused while the lock is still closed and no device answer has come.
    EXPECT_FALSE(lock->setAsideSecretsAndStartOver()) << "not before the owner proved who they are";
    lock->requestUnlock();
    auth_->answer(DeviceAuth::Outcome::success);
    ASSERT_TRUE(lock->keyLost());
    EXPECT_TRUE(lock->prompting());

    ASSERT_TRUE(lock->setAsideSecretsAndStartOver());
    EXPECT_FALSE(lock->locked());
    EXPECT_FALSE(lock->keyLost());
    EXPECT_FALSE(lock->error());
    ASSERT_TRUE(Vault::key());
    // A new random key replaces the lost one and goes into the device item; the old entry is no
    // longer visible.
    EXPECT_FALSE(*Vault::key() == lostKey);
    EXPECT_EQ(keyring_->peek(AppLock::kDeviceKeyAccount), base64Encode(Vault::key()->view()));
    EXPECT_FALSE(Vault::has("local/item/password"));
    EXPECT_EQ(changes_, std::vector<bool>{false});

    // The old file is kept, byte for byte, beside the new vault.
    std::vector<fs::path> aside;
    // Finds the set-aside copy by its file-name prefix in the vault's directory.
    for (const auto& entry : fs::directory_iterator(Vault::file().parent_path()))
        if (entry.path().filename().string().rfind("secrets.json.set-aside-", 0) == 0) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside[0]), before);
    ASSERT_TRUE(Vault::set("local/item/password", std::string_view("new secret")));
    EXPECT_EQ(Vault::get("local/item/password"), "new secret");
    // New writes go to the new vault file; the set-aside copy keeps its bytes.
    EXPECT_EQ(test::readFile(aside[0]), before);
}

// Even with the lock disabled, an unreadable device key leaves the lock closed with an error, and
// the stored item is not overwritten.
TEST_F(AppLockTest, StartWithTheLockDisabledAndAnUnreadableDeviceKeyStaysClosedAndKeepsTheItem) {
    settings_.set(AppLock::kEnabledKey, false);
    keyring_->write(AppLock::kDeviceKeyAccount, text("c3RvcmVkIGtleQ=="));
    keyring_->failures().read = true;

    auto lock = makeLock();
    EXPECT_TRUE(lock->locked());
    EXPECT_EQ(lock->error(), "Couldn't read the key from the keyring.");
    EXPECT_EQ(keyring_->peek(AppLock::kDeviceKeyAccount), "c3RvcmVkIGtleQ==");
}

// Cancelling gives no error and writes nothing to the keyring; a failure shows the device's
// message; with the fake's unavailable field set, the lock shows its own message and opens the
// sheet without asking the device.
TEST_F(AppLockTest, DeviceAuthenticationFailuresAndCancelling) {
    auto lock = makeLock();
    lock->requestUnlock();
    auth_->answer(DeviceAuth::Outcome::cancelled);
    EXPECT_TRUE(lock->locked());
    EXPECT_FALSE(lock->error());
    EXPECT_FALSE(lock->prompting());
    EXPECT_EQ(keyring_->size(), 0u);

    lock->requestUnlock();
    auth_->answer(DeviceAuth::Outcome::failed, "That isn't your login password.");
    EXPECT_TRUE(lock->locked());
    EXPECT_EQ(lock->error(), "That isn't your login password.");
    EXPECT_FALSE(lock->prompting());

    auth_->unavailable = "";
    lock->requestUnlock();
    EXPECT_EQ(lock->error(), "This computer can't check your identity.");
    EXPECT_TRUE(lock->prompting());
    EXPECT_FALSE(auth_->pending);
}

// A failed lookup at startup is not final: once the keyring answers again, the next request asks
// the device.
TEST_F(AppLockTest, AKeyringThatDidNotAnswerAtStartIsAskedAgainAtTheNextUnlock) {
    keyring_->failures().has = true;
    auto lock = makeLock();
    lock->requestUnlock();
    EXPECT_EQ(lock->error(), "Couldn't read the key from the keyring.");
    EXPECT_TRUE(lock->prompting());
    EXPECT_FALSE(auth_->pending);

    keyring_->failures().has = false;
    lock->requestUnlock();
    ASSERT_TRUE(auth_->pending);
    auth_->answer(DeviceAuth::Outcome::success);
    EXPECT_FALSE(lock->locked());
}

// A second request while a question is open does not ask again, and the single answer opens the
// lock once.
TEST_F(AppLockTest, OneLoginPasswordQuestionAtATime) {
    auto lock = makeLock();
    lock->requestUnlock();
    lock->unlockWithDevice();
    EXPECT_EQ(auth_->questions.size(), 1u);
    auth_->answer(DeviceAuth::Outcome::success);
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(changes_, std::vector<bool>{false});
}

// Setting a master password keeps the device key beside it. The master item holds a base64 salt
// that decodes to 16 bytes, then ":", and never contains the vault key's base64.
TEST_F(AppLockTest, MasterPasswordSetChangeAndRemove) {
    auto lock = openLock();
    const SecretBytes key = *Vault::key();

    ASSERT_TRUE(lock->setMasterPassword(text("first secret")));
    EXPECT_TRUE(lock->hasMasterPassword());
    EXPECT_TRUE(keyring_->peek(AppLock::kDeviceKeyAccount)) << "the device key stays beside the master password";
    const std::string wrapped = *keyring_->peek(AppLock::kMasterKeyAccount);
    const auto colon = wrapped.find(':');
    ASSERT_NE(colon, std::string::npos);
    EXPECT_EQ(base64Decode(wrapped.substr(0, colon))->size(), 16u);
    EXPECT_EQ(wrapped.find(base64Encode(key.view())), std::string::npos);

    lock->lock();
    EXPECT_FALSE(Vault::key());
    lock->requestUnlock();
    // With a master password set, unlocking shows the password sheet and asks the device nothing.
    EXPECT_TRUE(lock->prompting()) << "with a master password the sheet comes first";
    EXPECT_FALSE(auth_->pending);

    EXPECT_FALSE(lock->unlockWithMasterPassword(text("wrong secret")));
    EXPECT_EQ(lock->error(), "Wrong master password.");
    EXPECT_TRUE(lock->locked());
    EXPECT_TRUE(lock->unlockWithMasterPassword(text("first secret")));
    EXPECT_FALSE(lock->locked());
    EXPECT_FALSE(lock->prompting());
    EXPECT_FALSE(lock->error());
    EXPECT_TRUE(Vault::key() == key);

    ASSERT_TRUE(lock->setMasterPassword(text("second secret")));
    // After a change, only the new password unwraps the same vault key.
    EXPECT_FALSE(lock->masterKey(text("first secret")));
    EXPECT_TRUE(lock->masterKey(text("second secret")) == key);

    // An empty password removes the master item and leaves the device key in place.
    ASSERT_TRUE(lock->setMasterPassword(SecretBytes()));
    EXPECT_FALSE(lock->hasMasterPassword());
    EXPECT_FALSE(keyring_->peek(AppLock::kMasterKeyAccount));
    EXPECT_EQ(keyring_->peek(AppLock::kDeviceKeyAccount), base64Encode(key.view()));
    // The changes recorded are the first opening, the lock and the reopening.
    EXPECT_EQ(changes_, (std::vector<bool>{false, true, false}));
}

// When the keyring refuses writes, neither removing nor changing the password succeeds, and the
// old wrapped form stays; while the lock is closed, changes are refused outright.
TEST_F(AppLockTest, MasterPasswordChangesNeedTheLockOpenAndKeepTheOldFormWhenTheKeyringRefuses) {
    auto lock = openLock();
    ASSERT_TRUE(lock->setMasterPassword(text("first secret")));
    const std::string wrapped = *keyring_->peek(AppLock::kMasterKeyAccount);

    keyring_->failures().write = true;
    EXPECT_FALSE(lock->setMasterPassword(SecretBytes()));
    EXPECT_FALSE(lock->setMasterPassword(text("second secret")));
    keyring_->failures().write = false;
    EXPECT_EQ(keyring_->peek(AppLock::kMasterKeyAccount), wrapped);
    EXPECT_TRUE(lock->hasMasterPassword());

    lock->lock();
    EXPECT_FALSE(lock->setMasterPassword(text("second secret")));
    EXPECT_EQ(keyring_->peek(AppLock::kMasterKeyAccount), wrapped);
}

// Device unlock may be turned off once a master password exists; that deletes the device key, and
// device unlock then only shows a message and asks nothing.
TEST_F(AppLockTest, WithOnlyAMasterPasswordDeviceUnlockIsOff) {
    auto lock = openLock();
    ASSERT_TRUE(lock->setMasterPassword(text("first secret")));
    EXPECT_TRUE(lock->setDeviceUnlock(false));
    EXPECT_FALSE(lock->deviceUnlock());
    EXPECT_FALSE(keyring_->peek(AppLock::kDeviceKeyAccount));

    lock->lock();
    lock->unlockWithDevice();
    EXPECT_EQ(lock->error(), "Use the master password.");
    EXPECT_FALSE(auth_->pending);
    EXPECT_TRUE(lock->locked());
}

// Turning device unlock off is refused while it is the only way in, and the device key stays.
TEST_F(AppLockTest, DeviceUnlockCannotBeTurnedOffWithoutAMasterPassword) {
    auto lock = openLock();
    EXPECT_FALSE(lock->setDeviceUnlock(false));
    EXPECT_TRUE(lock->deviceUnlock());
    EXPECT_TRUE(keyring_->peek(AppLock::kDeviceKeyAccount));
}

// The older form stores a base64 salt, ":", and a base64 hash of the password under its own
// account, next to a stored device key.
TEST_F(AppLockTest, OlderMasterPasswordFormOpensOnceAndIsUpgraded) {
    const SecretBytes key(DocCrypto::randomBytes(32));
    const std::string salt = DocCrypto::randomBytes(16);
    auto hash = Scrypt::derive("older secret", salt, 32768, 8, 1, 32);
    ASSERT_TRUE(hash);
    storeDeviceKey(key);
    const std::string older = base64Encode(salt) + ":" + base64Encode(hash->view());
    keyring_->write(AppLock::kOlderMasterAccount, text(older));

    auto lock = makeLock();
    EXPECT_TRUE(lock->hasMasterPassword());
    EXPECT_FALSE(lock->unlockWithMasterPassword(text("wrong secret")));
    // A wrong password leaves the older item untouched.
    EXPECT_EQ(keyring_->peek(AppLock::kOlderMasterAccount), older);

    EXPECT_TRUE(lock->unlockWithMasterPassword(text("older secret")));
    EXPECT_TRUE(Vault::key() == key);
    // The right password opens with the device key, then replaces the older item with the new
    // master item.
    EXPECT_FALSE(keyring_->peek(AppLock::kOlderMasterAccount));
    ASSERT_TRUE(keyring_->peek(AppLock::kMasterKeyAccount));

    // The next unlock uses the new form, even without the device key.
    keyring_->remove(AppLock::kDeviceKeyAccount);
    lock->lock();
    // The new master item unwraps the vault key on its own, with no device key.
    EXPECT_TRUE(lock->unlockWithMasterPassword(text("older secret")));
    EXPECT_TRUE(Vault::key() == key);
}

// With the switch off, a screen lock keeps the lock open; with it on, the lock closes and the
// vault key is dropped.
TEST_F(AppLockTest, ScreenLockClosesTheLockOnlyWhenAskedTo) {
    auto lock = openLock();
    lock->setLockWithScreen(false);
    lock->screenLocked();
    EXPECT_FALSE(lock->locked());
    // A new Settings object reading the same file sees the stored switch.
    EXPECT_FALSE(Settings(settings_.file()).boolValue(AppLock::kWithScreenKey)) << "the switch is stored at once";

    lock->setLockWithScreen(true);
    lock->screenLocked();
    EXPECT_TRUE(lock->locked());
    EXPECT_FALSE(Vault::key());
    lock->screenLocked();
    lock->lock();
    // A second screen lock and an explicit lock while already closed report no further change.
    EXPECT_EQ(changes_, (std::vector<bool>{false, true}));
}

// signalChanged fires on opening and again when the lock is disabled, which is also stored in the
// settings file.
TEST_F(AppLockTest, PublishedChangesReachListeners) {
    auto lock = makeLock();
    int published = 0;
    lock->signalChanged().connect([&] { ++published; });
    lock->requestUnlock();
    auth_->answer(DeviceAuth::Outcome::success);
    EXPECT_GE(published, 1);
    const int before = published;
    lock->setEnabled(false);
    EXPECT_GT(published, before);
    EXPECT_FALSE(Settings(settings_.file()).boolValue(AppLock::kEnabledKey));
}

// The carry-over runs before the lock reads its settings, so the value it writes is the one the
// lock sees.
TEST_F(AppLockTest, SettingsAreCarriedOverBeforeTheLockReadsThem) {
    AppLock::Services services;
    services.keyring = keyring_;
    services.deviceAuth = auth_;
    services.settings = &settings_;
    services.migrateSettings = [this] { settings_.set(AppLock::kWithScreenKey, false); };
    AppLock lock(std::move(services));
    EXPECT_FALSE(lock.lockWithScreen());
    EXPECT_TRUE(lock.enabled());
}

// Test mode opens in the constructor with a fresh key each time, ignores lock and screen lock,
// skips the settings carry-over and never touches the keyring.
TEST_F(AppLockTest, TestModeOpensWithAFreshMemoryOnlyKeyAndNeverLocks) {
    // Any keyring call would fail; test mode makes none.
    keyring_->failures() = {true, true, true, true, true};
    auto first = makeLock(true);
    EXPECT_FALSE(first->locked());
    ASSERT_TRUE(Vault::key());
    const SecretBytes firstKey = *Vault::key();
    EXPECT_EQ(migrations_, 0) << "the carry-over would write the user's settings";

    first->lock();
    first->screenLocked();
    EXPECT_FALSE(first->locked());
    EXPECT_TRUE(Vault::key());

    auto second = makeLock(true);
    // The second lock's key differs from the first, and the keyring stays empty.
    EXPECT_FALSE(Vault::key() == firstKey);
    EXPECT_EQ(keyring_->size(), 0u);
}

// Test mode needs "--selftest" as its own argument at any position, or BRIVANE_HOME or a name
// starting with BRIVANE_TEST_ in the environment; "--selftest=x", BRIVANE_HOMEX and a bare
// BRIVANE_TEST do not count.
TEST(AppLockTestMode, IsSetBySelftestArgumentOrTestEnvironment) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        bool expected;
    };
    const Case cases[] = {
        {"plain start", {"brivane"}, {"HOME", "PATH"}, false},
        {"selftest anywhere", {"brivane", "x", "--selftest", "/tmp/s"}, {}, true},
        {"selftest as a value only", {"brivane", "--selftest=x"}, {}, false},
        {"BRIVANE_HOME", {"brivane"}, {"BRIVANE_HOME"}, true},
        {"a BRIVANE_TEST_ hook", {"brivane"}, {"BRIVANE_TEST_CONNECT"}, true},
        {"other BRIVANE_ variables", {"brivane"}, {"BRIVANE_DEBUG", "BRIVANE_HOMEX", "BRIVANE_TEST"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppLock::testMode(c.arguments, c.environment), c.expected);
    }
}

// The overload without arguments reads the real process environment; the probe is removed
// afterwards so other tests are not in test mode, and EXPECT does not return early, so removal
// always runs.
TEST(AppLockTestMode, ReadsTheProcessEnvironment) {
    ::setenv("BRIVANE_TEST_PROBE", "1", 1);
    EXPECT_TRUE(AppLock::testMode());
    ::unsetenv("BRIVANE_TEST_PROBE");
}

}  // namespace
}  // namespace brivane
