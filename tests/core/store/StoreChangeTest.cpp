// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "core/records/StoreError.h"
#include "core/rtsz/RtszFile.h"
#include "core/store/RecordMapping.h"
#include "support/StoreFixture.h"
#include "support/WriteFailure.h"

namespace brivane {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The password of p.brvz. contentsOfFiles also uses it to unlock every protected workspace it
// loads.
constexpr const char* kWorkspacePassword = "workspace pw";

// Each open workspace's records with their saved secrets, by workspace and record id.
json contents(const Store& store) {
    // Builds an object keyed by secret kind name for password and passphrase. An absent secret
    // becomes null, while an empty string stays "", so the two cases compare differently.
    auto secrets = [](auto read) {
        json out = json::object();
        for (SecretKind kind : {SecretKind::password, SecretKind::passphrase}) {
            auto value = read(kind);
            out[std::string(name(kind))] = value ? json(*value) : json();
        }
        return out;
    };
    json all = json::object();
    // The result maps each open workspace id to an object that maps every record id (folder,
    // connection or credential) to its JSON form.
    for (const auto& d : store.docs) {
        json doc = json::object();
        for (const auto& f : d->folders) doc[f.id] = folderToJson(f, nullptr);
        for (const auto& c : d->connections) {
            doc[c.id] = connToJson(c, nullptr);
            doc[c.id]["secrets"] = secrets([&](SecretKind k) { return store.secretForConnection(c.id, k); });
        }
        for (const auto& c : d->credentials) {
            doc[c.id] = credToJson(c, nullptr);
            doc[c.id]["secrets"] = secrets([&](SecretKind k) { return store.secretForCredential(c.id, k); });
        }
        all[d->info.id] = std::move(doc);
    }
    return all;
}

// Everything the store holds of its workspaces, in the form their next save writes it.
std::string memory(const Store& store) {
    // Adds, under "<id> as saved", what the next save would write: the records, the extra data,
    // the secrets block, how many vault entries wait to be removed, whether the workspace is
    // locked, and the rtsz serialization where there is one. dump(1) turns it all into one string,
    // so any difference fails an equality check.
    json all = contents(store);
    for (const auto& d : store.docs) {
        json saved = json::object();
        writeRecords(*d, saved);
        saved["extra"] = d->extra;
        saved["secrets"] = d->secrets.toJson();
        saved["vault entries to remove"] = d->vaultCleanup.size();
        saved["locked"] = d->isLocked();
        if (d->rtsz) saved["rtsz"] = d->rtsz->serialize();
        all[d->info.id + " as saved"] = std::move(saved);
    }
    return all.dump(1);
}

// The workspaces as their files give them, read by a store of their own.
json contentsOfFiles() {
    // A separate Store loads the workspaces on its own, so what it finds comes only from the files
    // and not from the tested store's memory.
    Store fresh;
    fresh.load();
    for (const auto& d : fresh.docs)
        if (d->isLocked()) fresh.unlock(d->info.id, kWorkspacePassword, false);
    return contents(fresh);
}

using Files = std::map<fs::path, std::string>;

// Maps every regular file below the given folders, recursively, to its bytes.
Files filesBelow(std::initializer_list<fs::path> folders) {
    Files out;
    for (const auto& folder : folders)
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) out[e.path()] = test::readFile(e.path());
    return out;
}

// Lists the file names that are new or whose bytes differ, plus removed ones marked " (gone)". An
// empty result means the two snapshots are byte-identical.
std::vector<std::string> changedFiles(const Files& before, const Files& after) {
    std::vector<std::string> changed;
    for (const auto& [path, bytes] : after) {
        auto it = before.find(path);
        if (it == before.end() || it->second != bytes) changed.push_back(path.filename().string());
    }
    for (const auto& [path, bytes] : before)
        if (!after.count(path)) changed.push_back(path.filename().string() + " (gone)");
    return changed;
}

// A directory at the temporary name of each given file: writing those files fails, every other
// file (the vault, the side file of foreign workspaces) is written as usual.
class BlockedFiles {
public:
    // For each file, a directory is made at the name ".<filename>.<pid>.tmp" next to it. That is
    // the temporary name whose absence StoreFilesTest checks after writeAtomic. The child "x"
    // keeps the directory non-empty.
    explicit BlockedFiles(const std::vector<fs::path>& files) {
        for (const auto& f : files) {
            const std::string temporary = "." + f.filename().string() + "." + std::to_string(::getpid()) + ".tmp";
            blockers_.push_back(f.parent_path() / temporary);
            fs::create_directories(blockers_.back() / "x");
        }
    }
    // Removing the blockers when the object goes out of scope lets later saves in the same test
    // write these files again.
    ~BlockedFiles() {
        for (const auto& b : blockers_) fs::remove_all(b);
    }
    // Copying is deleted because a copy's destructor would remove the blockers while the original
    // still seemed to hold them.
    BlockedFiles(const BlockedFiles&) = delete;
    BlockedFiles& operator=(const BlockedFiles&) = delete;

private:
    std::vector<fs::path> blockers_;
};

enum class Failure { diskFull, workspaceFilesOnly };

// Four open workspaces (plain, protected, foreign, built-in) with linked records and secrets.
class StoreChangeTest : public test::StoreFixture {
public:
    // For the table of operations below.
    using StoreFixture::files_, StoreFixture::store_, StoreFixture::newConn, StoreFixture::newCred;

    // Order matters: each folder and credential is saved before the connection that refers to it.
    // The four workspaces are a (plain), b (plain), p (protected by kWorkspacePassword) and r (an
    // .rtsz file).
    void SetUp() override {
        StoreFixture::SetUp();
        a_ = store_.createDocument(files_ / "a.brvz", std::nullopt, false);
        b_ = store_.createDocument(files_ / "b.brvz", std::nullopt, false);
        p_ = store_.createDocument(files_ / "p.brvz", std::string(kWorkspacePassword), false);
        r_ = store_.createDocument(files_ / "r.rtsz", std::nullopt, false);

        folder_.docId = a_;
        folder_.name = "racks";
        store_.saveFolder(folder_);
        web_ = newConn(a_, "web");
        web_.folderId = folder_.id;
        store_.saveConnection(web_, std::string("web-pw"), std::string("web-pp"));
        ops_ = newCred(a_, "ops", "root");
        ops_.folderId = folder_.id;
        store_.saveCredential(ops_, std::string("ops-pw"), std::nullopt);
        Conn viaOps = newConn(a_, "via ops");
        viaOps.credentialId = ops_.id;
        store_.saveConnection(viaOps, std::nullopt, std::nullopt);

        // lib_ lives in the built-in workspace and is used from b, so operations on it reach
        // beyond a single workspace.
        lib_ = newCred(kLocalDocId, "lib", "libuser");
        store_.saveCredential(lib_, std::string("lib-pw"), std::nullopt);
        Conn viaLib = newConn(b_, "via lib");
        viaLib.credentialId = lib_.id;
        store_.saveConnection(viaLib, std::nullopt, std::nullopt);

        protectedWeb_ = newConn(p_, "protected web");
        store_.saveConnection(protectedWeb_, std::string("p-pw"), std::nullopt);
        foreignWeb_ = newConn(r_, "foreign web");
        foreignWeb_.proto = Proto::rdp;
        store_.saveConnection(foreignWeb_, std::string("r-pw"), std::nullopt);

        // A closed workspace whose credential can be imported.
        const std::string other = store_.createDocument(files_ / "other.brvz", std::nullopt, false);
        // Closing "other" after saving means importCredentials must read its credential back from
        // the file.
        store_.saveCredential(newCred(other, "imported", "u"), std::string("imported-pw"), std::nullopt);
        store_.closeDocument(other);
    }

    // Lists data.json in home_ and the path of each open workspace that has one. These are the
    // files that BlockedFiles blocks for Failure::workspaceFilesOnly.
    std::vector<fs::path> workspaceFiles() const {
        std::vector<fs::path> out{home_ / "data.json"};
        for (const auto& d : store_.docs)
            if (d->info.path) out.emplace_back(*d->info.path);
        return out;
    }

    // Ids of workspaces a, b, p and r as returned by createDocument.
    std::string a_, b_, p_, r_;
    Folder folder_;
    Conn web_, protectedWeb_, foreignWeb_;
    Cred ops_, lib_;
};

// One change to try under a failing write. The name becomes part of the test case name and is what
// PrintTo prints.
struct Operation {
    const char* name;
    std::function<void(StoreChangeTest&)> run;
};
// Without these overloads gtest would print the parameters as raw bytes in failure messages.
void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }
void PrintTo(Failure failure, std::ostream* out) {
    *out << (failure == Failure::diskFull ? "disk full" : "workspace files blocked");
}

class StoreFailedWriteTest : public StoreChangeTest,
                             public ::testing::WithParamInterface<std::tuple<Operation, Failure>> {};

// none leaves a secret as it is. text("") passes an empty string, which clears the secret (see
// SecretsFollowTheAbsentEmptyOrTextRule).
const std::optional<std::string> none;
std::optional<std::string> text(const char* value) { return std::string(value); }

// Every operation must throw StoreError under both kinds of failure. Together they cover saves,
// moves, duplicates, deletes, copies, imports and password changes across the plain, protected,
// foreign and built-in workspaces.
const Operation kOperations[] = {
    {"NewFolder", [](StoreChangeTest& t) {
         Folder f;
         f.docId = t.a_;
         f.parentId = t.folder_.id;
         t.store_.saveFolder(f);
     }},
    {"RenamedFolder", [](StoreChangeTest& t) {
         Folder f = t.folder_;
         f.name = "renamed";
         t.store_.saveFolder(f);
     }},
    {"NewConnectionWithSecrets", [](StoreChangeTest& t) {
         t.store_.saveConnection(t.newConn(t.a_, "new"), text("new-pw"), text("new-pp"));
     }},
    {"ChangedConnectionNewPasswordForgottenPassphrase", [](StoreChangeTest& t) {
         Conn c = t.web_;
         c.name = "changed";
         c.folderId.reset();
         // The empty passphrase asks the store to forget the one saved in SetUp.
         t.store_.saveConnection(c, text("changed-pw"), text(""));
     }},
    {"ConnectionInAProtectedWorkspace", [](StoreChangeTest& t) {
         Conn c = t.protectedWeb_;
         c.host = "192.0.2.9";
         t.store_.saveConnection(c, text("changed-pw"), text("new-pp"));
     }},
    {"ConnectionInAForeignFile", [](StoreChangeTest& t) {
         Conn c = t.foreignWeb_;
         c.name = "changed";
         c.domain = "CORP";
         t.store_.saveConnection(c, text("changed-pw"), none);
     }},
    {"ConnectionMovedToAnotherWorkspace", [](StoreChangeTest& t) {
         Conn c = t.web_;
         c.docId = t.b_;
         t.store_.saveConnection(c, none, none);
     }},
    {"NewCredentialWithSecret", [](StoreChangeTest& t) {
         t.store_.saveCredential(t.newCred(t.a_, "new", "user"), text("new-pw"), none);
     }},
    {"ChangedLibraryCredential", [](StoreChangeTest& t) {
         Cred c = t.lib_;
         c.username = "changed";
         t.store_.saveCredential(c, text("changed-pw"), text("new-pp"));
     }},
    {"DuplicatedConnection", [](StoreChangeTest& t) {
         t.store_.duplicateConnection(t.web_.id);
     }},
    {"DuplicatedConnectionInAForeignFile", [](StoreChangeTest& t) {
         t.store_.duplicateConnection(t.foreignWeb_.id);
     }},
    {"DeletedConnection", [](StoreChangeTest& t) {
         t.store_.deleteConnection(t.web_.id);
     }},
    {"DeletedConnectionOfAProtectedWorkspace", [](StoreChangeTest& t) {
         t.store_.deleteConnection(t.protectedWeb_.id);
     }},
    {"DeletedConnectionOfAForeignFile", [](StoreChangeTest& t) {
         t.store_.deleteConnection(t.foreignWeb_.id);
     }},
    {"DeletedFolder", [](StoreChangeTest& t) {
         t.store_.deleteFolder(t.folder_.id);
     }},
    {"DeletedCredential", [](StoreChangeTest& t) {
         t.store_.deleteCredential(t.ops_.id);
     }},
    {"DeletedLibraryCredentialUsedElsewhere", [](StoreChangeTest& t) {
         t.store_.deleteCredential(t.lib_.id);
     }},
    {"CopiedLibraryCredential", [](StoreChangeTest& t) {
         t.store_.copyCredential(t.lib_.id, t.b_);
     }},
    {"CopiedCredentialIntoAProtectedWorkspace", [](StoreChangeTest& t) {
         t.store_.copyCredential(t.ops_.id, t.p_);
     }},
    {"ImportedCredentials", [](StoreChangeTest& t) {
         t.store_.importCredentials(t.files_ / "other.brvz");
     }},
    {"ProtectedWorkspace", [](StoreChangeTest& t) {
         t.store_.setDocumentPassword(t.a_, text("new workspace pw"), false);
     }},
    {"ForgottenWorkspacePassword", [](StoreChangeTest& t) {
         t.store_.forgetDocumentPassword(t.p_);
     }},
};

// The snapshots are taken before the failure is set up. The failure only lasts for the inner
// scope, so the checks after it run with normal writes again.
TEST_P(StoreFailedWriteTest, LeavesRecordsSecretsAndFilesAsTheyWere) {
    const auto& [operation, failure] = GetParam();
    const std::string memoryBefore = memory(store_);
    const json contentsBefore = contents(store_);
    const Files filesBefore = filesBelow({home_.path(), files_.path()});
    {
        // The optionals let one scope hold either guard. Both are destroyed at the closing brace,
        // before the checks.
        std::optional<test::WriteFailure> fullDisk;
        std::optional<BlockedFiles> blocked;
        if (failure == Failure::diskFull)
            fullDisk.emplace();
        else
            blocked.emplace(workspaceFiles());
        EXPECT_THROW(operation.run(*this), StoreError);
    }
    EXPECT_EQ(memory(store_), memoryBefore);
    // Not a single byte of any file below the home or the files folder may change, and no file may
    // appear or disappear.
    EXPECT_EQ(changedFiles(filesBefore, filesBelow({home_.path(), files_.path()})), std::vector<std::string>{});

    // The next save of another change in each workspace does not write the failed one after all.
    json expected = contentsBefore;
    for (const auto& d : store_.docs) {
        Folder later;
        later.docId = d->info.id;
        later.name = "later";
        store_.saveFolder(later);
        // A successful save must write exactly the state before the failure plus this folder. If
        // the failed change lingered in memory it would reach the file here.
        expected[later.docId][later.id] = folderToJson(later, nullptr);
    }
    EXPECT_EQ(contents(store_), expected);
    // The same expectation is checked against the files, read by a separate store.
    EXPECT_EQ(contentsOfFiles(), expected);
}

// Gives names such as "DeletedFolderOnAFullDisk". The suffixes keep the names unique across the
// two failures.
std::string caseName(const ::testing::TestParamInfo<StoreFailedWriteTest::ParamType>& param) {
    const Operation& operation = std::get<0>(param.param);
    const bool diskFull = std::get<1>(param.param) == Failure::diskFull;
    return std::string(operation.name) + (diskFull ? "OnAFullDisk" : "WithTheWorkspaceFilesBlocked");
}

// Every operation is combined with both failures: 22 operations times 2 failures gives 44 test
// cases.
INSTANTIATE_TEST_SUITE_P(EveryOperation, StoreFailedWriteTest,
                         ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::Values(Failure::diskFull, Failure::workspaceFilesOnly)),
                         caseName);

// Where an operation writes several workspaces and fails part way, memory agrees with every file:
// the ones written and the ones not.
TEST_F(StoreChangeTest, APartlyWrittenChangeLeavesMemoryAgreeingWithEveryFile) {
    struct Case {
        const char* name;
        fs::path blocked;
        std::function<void()> change;
        std::function<void()> check;  // what the written files hold
    };
    // With libInA in a, deleting lib_ must write both a and b, so blocking one of them leaves the
    // change half done.
    Conn libInA = newConn(a_, "lib in a");
    libInA.credentialId = lib_.id;
    store_.saveConnection(libInA, std::nullopt, std::nullopt);
    const Case cases[] = {
        {"library credential detached in one workspace, not in the next", files_ / "b.brvz",
         [&] { store_.deleteCredential(lib_.id); },
         [&] {
             EXPECT_FALSE(findConn(a_, libInA.id)->credentialId);
             ASSERT_EQ(store_.applicationCredentials().size(), 1u);
             EXPECT_EQ(store_.secretForCredential(lib_.id, SecretKind::password), "lib-pw");
         }},
        {"connection written to its new workspace, not removed from the old one", files_ / "a.brvz",
         [&] {
             Conn c = web_;
             c.docId = b_;
             store_.saveConnection(c, std::nullopt, std::nullopt);
         },
         [&] {
             EXPECT_TRUE(findConn(a_, web_.id));
             EXPECT_TRUE(findConn(b_, web_.id));
             EXPECT_EQ(store_.secretForConnection(web_.id, SecretKind::password), "web-pw");
         }},
        {"record written, its new password not: the old one stays", home_ / Vault::kFileName,
         [&] {
             Conn c = web_;
             c.name = "renamed";
             store_.saveConnection(c, std::string("new-pw"), std::nullopt);
         },
         [&] {
             EXPECT_EQ(findConn(a_, web_.id)->name, "renamed");
             EXPECT_EQ(store_.secretForConnection(web_.id, SecretKind::password), "web-pw");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The blocker is removed at the end of its scope, before the checks and before the
            // next case.
            BlockedFiles blocked({c.blocked});
            EXPECT_THROW(c.change(), StoreError);
        }
        c.check();
        // Whatever part was written, the store's memory must equal what a separate store reads
        // from the files.
        EXPECT_EQ(contents(store_), contentsOfFiles());
    }
}

}  // namespace
}  // namespace brivane
