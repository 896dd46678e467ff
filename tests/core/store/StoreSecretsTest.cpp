// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>

#include "core/crypto/Base64.h"
#include "core/crypto/Scrypt.h"
#include "core/records/StoreError.h"
#include "support/StoreFixture.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::readFile;

// Tests of password-protected workspaces: locking and unlocking, the remembered password in the
// vault under "docpw/" plus the id, moving secrets between the document and the vault, failures
// that must change nothing, and checks on the key-derivation parameters.
class StoreSecretsTest : public test::StoreFixture {
protected:
    // A protected workspace with one connection whose password is `secret`, closed again.
    std::pair<std::string, std::string> protectedWorkspace(const fs::path& path, bool remember) {
        // The second argument is the workspace password and the third says whether to remember it
        // in the vault.
        std::string id = store_.createDocument(path, std::string("wsp4ss!"), remember);
        Conn c = newConn(id, "web");
        store_.saveConnection(c, std::string("s3cret-connection"), std::nullopt);
        store_.closeDocument(id);
        return {id, c.id};
    }
    // Parses the workspace file as JSON, so the secrets section can be checked as written.
    static json documentOf(const fs::path& path) { return json::parse(readFile(path)); }
};

TEST_F(StoreSecretsTest, ProtectedWorkspaceOpensLockedAndUnlocksOnlyWithItsPassword) {
    const fs::path path = files_ / "team.brivane";
    auto [id, connId] = protectedWorkspace(path, false);
    json doc = documentOf(path);
    EXPECT_EQ(doc["secrets"]["mode"], "password");
    // New protected documents record N 32768 and a check string; the one connection secret is the
    // single item.
    EXPECT_EQ(doc["secrets"]["kdf"]["N"], 32768);
    EXPECT_TRUE(doc["secrets"]["check"].is_string());
    EXPECT_EQ(doc["secrets"]["items"].size(), 1u);
    // The plaintext secret must not be found in what everything() returns for either the files or
    // the home directory.
    EXPECT_EQ(everything(files_.path()).find("s3cret-connection"), std::string::npos);
    EXPECT_EQ(everything(home_.path()).find("s3cret-connection"), std::string::npos);

    auto [reopened, needsUnlock] = store_.openDocument(path);
    EXPECT_EQ(reopened, id);
    EXPECT_TRUE(needsUnlock);
    // Locked, the secret cannot be read and hasSecret also reports false.
    EXPECT_FALSE(store_.secretForConnection(connId, SecretKind::password));
    EXPECT_FALSE(store_.hasSecret(store_.doc(id), connId, SecretKind::password));  // locked: not even presence
    EXPECT_FALSE(store_.unlock(id, "wrong", false));
    EXPECT_TRUE(store_.unlock(id, "wsp4ss!", false));
    EXPECT_EQ(store_.secretForConnection(connId, SecretKind::password), "s3cret-connection");
    EXPECT_FALSE(store_.unlock(id, "wrong", false));  // a wrong try keeps the loaded key
    EXPECT_EQ(store_.secretForConnection(connId, SecretKind::password), "s3cret-connection");
    // An unknown workspace id throws instead of returning false.
    EXPECT_THROW(store_.unlock("nope", "x", false), StoreError);
}

TEST_F(StoreSecretsTest, RememberedPasswordUnlocksAtOpenAndAStaleOneStaysLockedAndKept) {
    const fs::path path = files_ / "team.brvz";
    auto [id, connId] = protectedWorkspace(path, true);
    // With remember set, the password sits in the vault, so the next open needs no unlock (second
    // of the pair is false).
    EXPECT_TRUE(Vault::has("docpw/" + id));
    EXPECT_FALSE(store_.openDocument(path).second);
    EXPECT_EQ(store_.secretForConnection(connId, SecretKind::password), "s3cret-connection");
    store_.closeDocument(id);

    // A wrong remembered password makes the open need unlocking; unlockRemembered leaves the
    // workspace locked and keeps the stale entry.
    Vault::set("docpw/" + id, std::string_view("stale"));
    EXPECT_TRUE(store_.openDocument(path).second);
    store_.unlockRemembered();
    EXPECT_TRUE(store_.doc(id).isLocked());
    EXPECT_TRUE(Vault::has("docpw/" + id));
}

// An empty password switches the document to keychain mode: kdf, check and items go, the
// remembered password is forgotten, and the secret moves to the vault key
// "<id>/<connId>/password".
TEST_F(StoreSecretsTest, RemovingThePasswordMovesSecretsToTheVaultAndForgetsTheRememberedOne) {
    const fs::path path = files_ / "team.brivane";
    auto [id, connId] = protectedWorkspace(path, true);
    store_.openDocument(path);
    store_.setDocumentPassword(id, std::string(""), false);
    json doc = documentOf(path);
    EXPECT_EQ(doc["secrets"]["mode"], "keychain");
    EXPECT_FALSE(doc["secrets"].contains("kdf"));
    EXPECT_FALSE(doc["secrets"].contains("check"));
    EXPECT_TRUE(doc["secrets"]["items"].empty());
    EXPECT_FALSE(Vault::has("docpw/" + id));
    EXPECT_TRUE(Vault::has(id + "/" + connId + "/password"));
    EXPECT_EQ(store_.secretForConnection(connId, SecretKind::password), "s3cret-connection");

    // And back: the vault copy goes once the document holds it.
    store_.setDocumentPassword(id, std::string("n3w"), false);
    EXPECT_FALSE(Vault::has(id + "/" + connId + "/password"));
    EXPECT_EQ(documentOf(path)["secrets"]["items"].size(), 1u);
    EXPECT_EQ(store_.secretForConnection(connId, SecretKind::password), "s3cret-connection");
}

TEST_F(StoreSecretsTest, AFailedPasswordChangeLeavesEverySecretReadable) {
    std::string id = store_.createDocument(files_ / "plain.brivane", std::nullopt, false);
    Conn c = newConn(id, "web");
    store_.saveConnection(c, std::string("kept-secret"), std::nullopt);

    // Application lock closed: the vault secrets cannot be moved, so nothing changes.
    auto key = Vault::key();
    Vault::setKey(std::nullopt);
    EXPECT_THROW(store_.setDocumentPassword(id, std::string("pw"), false), StoreError);
    Vault::setKey(key);
    EXPECT_EQ(store_.doc(id).secrets.mode, "keychain");
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), "kept-secret");

    // Protected, then the vault cannot be written while moving secrets back into it.
    store_.setDocumentPassword(id, std::string("pw"), false);
    // A non-empty directory at the vault file's temporary name in the home directory makes writing
    // the vault fail, so removing the password throws and both memory and the file stay in
    // password mode.
    const fs::path blocker = home_ / (".secrets.json." + std::to_string(::getpid()) + ".tmp");
    fs::create_directories(blocker / "x");
    EXPECT_THROW(store_.setDocumentPassword(id, std::string(""), false), StoreError);
    fs::remove_all(blocker);
    EXPECT_EQ(store_.doc(id).secrets.mode, "password");
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), "kept-secret");
    EXPECT_EQ(documentOf(files_ / "plain.brivane")["secrets"]["mode"], "password");
}

// If saving the protected document fails, the vault copy stays; removing the password afterwards
// must not delete that only copy.
TEST_F(StoreSecretsTest, AProtectionThatWasNeverSavedDoesNotLaterRemoveTheVaultCopies) {
    const fs::path path = files_ / "w.brivane";
    std::string id = store_.createDocument(path, std::nullopt, false);
    Conn c = newConn(id, "web");
    store_.saveConnection(c, std::string("only-copy"), std::nullopt);

    // Blocks the document's own temporary name, so the protected document is never written.
    const fs::path blocker = files_ / (".w.brivane." + std::to_string(::getpid()) + ".tmp");
    fs::create_directories(blocker / "x");
    EXPECT_THROW(store_.setDocumentPassword(id, std::string("pw"), false), StoreError);
    fs::remove_all(blocker);
    EXPECT_TRUE(Vault::has(id + "/" + c.id + "/password"));

    store_.setDocumentPassword(id, std::string(""), false);
    EXPECT_EQ(store_.secretForConnection(c.id, SecretKind::password), "only-copy");
    EXPECT_TRUE(Vault::has(id + "/" + c.id + "/password"));
}

// forgetDocumentPassword keeps the workspace's connections but drops their secrets and the
// remembered password; the reopened file needs no unlock.
TEST_F(StoreSecretsTest, ForgettingThePasswordKeepsRecordsAndDropsSecrets) {
    const fs::path path = files_ / "lost.brvz";
    auto [id, connId] = protectedWorkspace(path, true);
    store_.openDocument(path);
    store_.forgetDocumentPassword(id);
    store_.closeDocument(id);
    auto [again, needsUnlock] = store_.openDocument(path);
    EXPECT_FALSE(needsUnlock);
    ASSERT_TRUE(findConn(id, connId));
    EXPECT_FALSE(store_.secretForConnection(connId, SecretKind::password));
    EXPECT_FALSE(Vault::has("docpw/" + id));
}

TEST_F(StoreSecretsTest, UnlockRefusesDamagedOrOutOfBoundsParameters) {
    const fs::path path = files_ / "k.brivane";
    auto [id, connId] = protectedWorkspace(path, false);
    store_.openDocument(path);
    DocState& s = store_.doc(id);
    // The kdf section as loaded; its salt is reused so each case breaks only the parameter it
    // names.
    const auto good = s.secrets.kdf;
    struct Case {
        const char* name;
        json kdf;
    };
    const Case cases[] = {
        {"salt not base64", {{"N", 32768}, {"r", 8}, {"p", 1}, {"salt", "***"}}},
        {"N not a power of two", {{"N", 1000}, {"r", 8}, {"p", 1}, {"salt", (*good)["salt"]}}},
        {"N far too large", {{"N", 1LL << 40}, {"r", 8}, {"p", 1}, {"salt", (*good)["salt"]}}},
        {"negative r", {{"N", 32768}, {"r", -8}, {"p", 1}, {"salt", (*good)["salt"]}}},
        // Within the memory cap, but weeks of work on the main thread.
        {"p of 2^22", {{"N", 1 << 20}, {"r", 1}, {"p", 1 << 22}, {"salt", (*good)["salt"]}}},
        {"empty", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced in memory only; the file is not rewritten.
        s.secrets.kdf = c.kdf;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(store_.unlock(id, "wsp4ss!", false));
        // Each refusal must return within a second, so these parameters are rejected without
        // running the full derivation.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    // Parameters missing from the section fall back to N 32768, r 8, p 1.
    s.secrets.kdf = json{{"salt", (*good)["salt"]}};
    // With only the salt given, the defaults match what the document was created with, so the real
    // password works.
    EXPECT_TRUE(store_.unlock(id, "wsp4ss!", false));
}

TEST_F(StoreSecretsTest, PasswordChangedElsewhereLocksTheWorkspaceAtReload) {
    const fs::path path = files_ / "shared.brivane";
    auto [id, connId] = protectedWorkspace(path, false);
    store_.openDocument(path);
    ASSERT_TRUE(store_.unlock(id, "wsp4ss!", false));
    json doc = documentOf(path);
    // A new random salt makes the loaded key no longer match, as if the password had been changed
    // elsewhere; reload must lock the workspace.
    doc["secrets"]["kdf"]["salt"] = base64Encode(DocCrypto::randomBytes(16));
    test::writeFile(path, doc.dump());
    store_.reload(store_.doc(id));
    EXPECT_TRUE(store_.doc(id).isLocked());
}

TEST_F(StoreSecretsTest, SecretRulesForLockedWorkspacesAndLinkedCredentials) {
    // An empty value forgets even while locked; any other value is refused.
    const fs::path path = files_ / "p.brivane";
    auto [id, connId] = protectedWorkspace(path, false);
    store_.openDocument(path);
    Conn c = *findConn(id, connId);
    // A non-empty secret on a locked workspace throws; an empty one clears the stored item.
    EXPECT_THROW(store_.saveConnection(c, std::string("new"), std::nullopt), StoreError);
    store_.saveConnection(c, std::string(""), std::nullopt);
    EXPECT_TRUE(store_.doc(id).secrets.items.empty());

    // A credential of another own workspace is not asked: the connection's own secret answers.
    std::string a = store_.createDocument(files_ / "a.brivane", std::nullopt, false);
    std::string b = store_.createDocument(files_ / "b.brivane", std::nullopt, false);
    Cred cred = newCred(a, "ops", "ops");
    store_.saveCredential(cred, std::string("cred-pw"), std::nullopt);
    Conn other = newConn(b, "uses-a");
    other.credentialId = cred.id;
    store_.saveConnection(other, std::string("own-pw"), std::nullopt);
    // The credential lives in workspace a and the connection in b, so the connection's own
    // password answers.
    EXPECT_EQ(store_.secretForConnection(other.id, SecretKind::password), "own-pw");
    Conn same = newConn(a, "uses-own");
    same.credentialId = cred.id;
    store_.saveConnection(same, std::string("own-pw"), std::nullopt);
    // Here connection and credential share workspace a, so the credential's password wins over the
    // connection's own.
    EXPECT_EQ(store_.secretForConnection(same.id, SecretKind::password), "cred-pw");

    // The vault refuses new secrets while the application lock is closed.
    Vault::setKey(std::nullopt);
    try {
        store_.saveConnection(same, std::string("x"), std::nullopt);
        ADD_FAILURE() << "saved while locked";
    } catch (const StoreError& e) {
        EXPECT_STREQ(e.what(), "Unlock your workspaces first.");
    }
}

}  // namespace
}  // namespace brivane
