// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/Vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/crypto/DocCrypto.h"
#include "core/secrets/MemoryKeyring.h"
#include "core/store/Store.h"
#include "support/TempDir.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// A fresh random 32-byte key, used both as the fixture key and as the other key in the foreign-key
// case.
SecretBytes freshKey() { return SecretBytes(DocCrypto::randomBytes(32)); }

// A failed stat is recorded as a test failure, and the zeroed struct is returned so the caller's
// checks still run.
struct stat statOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Collects the files that an unreadable vault was renamed to. rfind(prefix, 0) == 0 is a
// starts-with test.
std::vector<fs::path> setAside(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("secrets.json.unreadable-", 0) == 0) found.push_back(entry.path());
    return found;
}

class VaultTest : public ::testing::Test {
protected:
    // The vault state is process-wide, so each test points the support folder at its own temp dir
    // and drops the table cached by the previous test before setting the key.
    void SetUp() override {
        Store::setSupportDir(dir_.path() / "support");
        Vault::unload();
        Vault::setKey(key_);
    }
    void TearDown() override { Vault::unload(); }

    fs::path file() const { return dir_.path() / "support" / "secrets.json"; }

    TempDir dir_;
    SecretBytes key_ = freshKey();
};

TEST_F(VaultTest, SavedSecretReadsBackOnlyWhileTheKeyIsPresent) {
    ASSERT_TRUE(Vault::set("local/item/password", std::string_view("hunter2-secret")));
    EXPECT_EQ(Vault::get("local/item/password"), "hunter2-secret");

    Vault::setKey(std::nullopt);
    // Without a key, entries still count for has, but get returns nothing, and set fails for both
    // existing and new accounts without touching the file.
    const std::string before = readFile(file());
    EXPECT_TRUE(Vault::has("local/item/password"));
    EXPECT_FALSE(Vault::get("local/item/password"));
    EXPECT_FALSE(Vault::set("local/item/password", std::string_view("other")));
    EXPECT_FALSE(Vault::set("local/new/password", std::string_view("other")));
    EXPECT_FALSE(Vault::has("local/new/password"));
    EXPECT_EQ(readFile(file()), before);

    // Removing needs no key.
    EXPECT_TRUE(Vault::set("local/item/password", std::nullopt));
    EXPECT_FALSE(Vault::has("local/item/password"));
}

TEST_F(VaultTest, FileIsPrivateSortedJsonWithEverySlashEscaped) {
    ASSERT_TRUE(Vault::set("docpw/b", std::string_view("x")));
    ASSERT_TRUE(Vault::set("a/item/passphrase", std::string_view("y")));
    const std::string text = readFile(file());

    // Only the permission bits are compared, and the owner must be the only one who can read or
    // write.
    EXPECT_EQ(statOf(file()).st_mode & 07777, 0600u);
    EXPECT_NE(text.find("\"a\\/item\\/passphrase\" : \"bv1:"), std::string::npos) << text;
    // Keys are written in sorted order, so "a/item/passphrase" comes before "docpw/b".
    EXPECT_LT(text.find("a\\/item"), text.find("docpw\\/b")) << text;
    // JSON text starts with '{', so the first '/' is never at index 0 and text[i - 1] stays in
    // range.
    for (std::size_t i = text.find('/'); i != std::string::npos; i = text.find('/', i + 1))
        EXPECT_EQ(text[i - 1], '\\') << "unescaped slash at " << i << " in " << text;

    auto parsed = nlohmann::json::parse(text);
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed["docpw/b"].get<std::string>().rfind("bv1:", 0), 0u);
}

TEST_F(VaultTest, RemovingAnAbsentEntryWritesNothing) {
    // The empty value is not stored either: if it were, the removal would rewrite the file and it
    // would exist.
    EXPECT_TRUE(Vault::set("nothing/here/password", std::string_view("")));
    EXPECT_TRUE(Vault::set("nothing/here/password", std::nullopt));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(VaultTest, EntryWithoutPrefixOrUnderAnotherKeyCountsButReadsAsNothing) {
    fs::create_directories(file().parent_path());
    // "plain" lacks the bv1: prefix, and "foreign" is encrypted under a different key. The unload
    // and setKey calls make the vault reread the hand-written file.
    nlohmann::json table{{"plain", "hello"}, {"foreign", "bv1:" + DocCrypto::encrypt("hello", freshKey())}};
    writeFile(file(), table.dump());
    Vault::unload();
    Vault::setKey(key_);
    for (const char* account : {"plain", "foreign"}) {
        SCOPED_TRACE(account);
        EXPECT_TRUE(Vault::has(account));
        EXPECT_FALSE(Vault::get(account));
    }
}

// In each case the unreadable file leaves the vault empty (has("a") is false). The first
// successful set renames the old file aside with its content unchanged and writes a new file
// holding only the new entry.
TEST_F(VaultTest, UnreadableFileIsSetAsideAtTheNextChangeNotReplaced) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"not JSON", "{\"a\": \"bv1:"},
        {"an array", "[\"bv1:x\"]"},
        {"a number among the values", "{\"a\": \"bv1:x\", \"b\": 3}"},
        {"nested beyond the depth limit", "{\"a\": " + std::string(90000, '[') + std::string(90000, ']') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file().parent_path());
        fs::create_directories(file().parent_path());
        writeFile(file(), c.content);
        Vault::unload();
        Vault::setKey(key_);

        EXPECT_FALSE(Vault::has("a"));
        ASSERT_TRUE(Vault::set("new/item/password", std::string_view("v")));
        auto aside = setAside(file().parent_path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside.front()), c.content);
        EXPECT_EQ(nlohmann::json::parse(readFile(file())).size(), 1u);
        // Set aside once: the next change just rewrites the new file.
        ASSERT_TRUE(Vault::set("new/item/passphrase", std::string_view("w")));
        EXPECT_EQ(setAside(file().parent_path()).size(), 1u);
    }
}

// A failed write must leave the in-memory table as it was: the new entry is absent, the old value
// still reads back, and a failed removal keeps the entry.
TEST_F(VaultTest, FailedWriteIsReportedAndNothingCountsAsSaved) {
    ASSERT_TRUE(Vault::set("kept/item/password", std::string_view("old")));
    // A support folder below a regular file can't be created.
    writeFile(dir_ / "blocker", "");
    Store::setSupportDir(dir_.path() / "blocker" / "support");

    EXPECT_FALSE(Vault::set("new/item/password", std::string_view("value")));
    EXPECT_FALSE(Vault::has("new/item/password"));
    EXPECT_FALSE(Vault::set("kept/item/password", std::string_view("changed")));
    EXPECT_EQ(Vault::get("kept/item/password"), "old");
    EXPECT_FALSE(Vault::set("kept/item/password", std::nullopt));
    EXPECT_TRUE(Vault::has("kept/item/password"));
}

TEST_F(VaultTest, SavedPasswordAppearsNowhereInTheSupportFolder) {
    const std::string password = "Correct-Horse-Battery-Staple";
    ASSERT_TRUE(Vault::set("local/conn/password", std::string_view(password)));
    ASSERT_TRUE(Vault::set("docpw/workspace", std::string_view(password)));
    ASSERT_EQ(Vault::get("docpw/workspace"), password);
    // grep -q exits with 1 only when nothing matched; a match gives 0 and an error gives 2, so
    // both of those fail the test.
    EXPECT_EQ(test::runCommand("grep -rqF -- '" + password + "' '" + file().parent_path().string() + "'"), 1);
}

class VaultMigrateTest : public VaultTest {
protected:
    // The three app/ accounts are seeded so that the test can check migrate leaves them in the
    // keyring.
    void SetUp() override {
        VaultTest::SetUp();
        keyring_.write("app/vault-key", SecretBytes(std::string_view("device")));
        keyring_.write("app/vault-key-master", SecretBytes(std::string_view("wrapped")));
        keyring_.write("app/master-password", SecretBytes(std::string_view("older")));
    }
    void older(const std::string& account, const std::string& value) {
        keyring_.write(account, SecretBytes(std::string_view(value)));
    }
    MemoryKeyring keyring_;
};

TEST_F(VaultMigrateTest, MovesOlderItemsIntoTheVaultAndLeavesAppItems) {
    ASSERT_TRUE(Vault::set("w/held/password", std::string_view("vault value")));
    older("w/plain/password", "plain value");
    older("w/encrypted/password", "bv1:" + DocCrypto::encrypt("encrypted value", key_));
    older("w/damaged/password", "bv1:not a secret text");
    older("w/held/password", "keychain value");

    // The expectations show the rules: a plain value moves as is, a bv1: value decrypted with the
    // current key moves as plaintext, a bv1: value that cannot be decrypted is dropped, and an
    // entry already in the vault wins over the keyring.
    Vault::migrate(keyring_);

    EXPECT_EQ(Vault::get("w/plain/password"), "plain value");
    EXPECT_EQ(Vault::get("w/encrypted/password"), "encrypted value");
    EXPECT_FALSE(Vault::has("w/damaged/password"));
    EXPECT_EQ(Vault::get("w/held/password"), "vault value");
    // Every account outside app/ is removed from the keyring, including the damaged one and the
    // one the vault already held.
    EXPECT_EQ(keyring_.accounts(""), (std::vector<std::string>{"app/master-password", "app/vault-key", "app/vault-key-master"}));
    const std::string text = readFile(file());
    EXPECT_EQ(text.find("plain value"), std::string::npos);
}

TEST_F(VaultMigrateTest, ItemsStayInTheKeyringWhenTheyCannotBeReadOrTheVaultCannotBeWritten) {
    older("w/plain/password", "plain value");

    // When the keyring read fails, the item is neither moved nor deleted.
    keyring_.failures().read = true;
    Vault::migrate(keyring_);
    keyring_.failures().read = false;
    EXPECT_FALSE(Vault::has("w/plain/password"));
    EXPECT_TRUE(keyring_.peek("w/plain/password"));

    writeFile(dir_ / "blocker", "");
    Store::setSupportDir(dir_.path() / "blocker" / "support");
    // When the vault cannot be written, the keyring item is kept with its value unchanged.
    Vault::migrate(keyring_);
    EXPECT_FALSE(Vault::has("w/plain/password"));
    EXPECT_EQ(keyring_.peek("w/plain/password"), "plain value");
}

TEST_F(VaultMigrateTest, DoesNothingWithoutKeyAndDoesNotRewriteWhenNothingIsLeft) {
    older("w/plain/password", "plain value");
    // Without a key, migrate moves nothing and creates no vault file.
    Vault::setKey(std::nullopt);
    Vault::migrate(keyring_);
    EXPECT_TRUE(keyring_.peek("w/plain/password"));
    EXPECT_FALSE(fs::exists(file()));

    Vault::setKey(key_);
    Vault::migrate(keyring_);
    ASSERT_TRUE(fs::exists(file()));
    // The inode number shows whether the file was replaced. A third migrate with nothing left to
    // move must leave the same file in place.
    const ino_t written = statOf(file()).st_ino;
    Vault::migrate(keyring_);
    EXPECT_EQ(statOf(file()).st_ino, written);
}

}  // namespace
}  // namespace brivane
