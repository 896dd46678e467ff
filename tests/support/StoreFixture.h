// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A store over a fresh support folder, with the application lock open (a vault key in memory).
#include <gtest/gtest.h>

#include "core/crypto/DocCrypto.h"
#include "core/secrets/Vault.h"
#include "core/store/Store.h"
#include "support/TempDir.h"

namespace brivane::test {

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Store::setSupportDir(home_.path());
        Vault::unload();
        openLock();
        store_.load();
    }
    void TearDown() override { Vault::unload(); }

    void openLock() { Vault::setKey(SecretBytes(DocCrypto::randomBytes(32))); }

    Conn newConn(const std::string& docId, const std::string& name, const std::string& host = "192.0.2.1") {
        Conn c;
        c.docId = docId;
        c.name = name;
        c.host = host;
        return c;
    }
    Cred newCred(const std::string& docId, const std::string& name, const std::string& user) {
        Cred c;
        c.docId = docId;
        c.name = name;
        c.username = user;
        return c;
    }
    const Conn* findConn(const std::string& docId, const std::string& id) {
        for (const auto& c : store_.doc(docId).connections)
            if (c.id == id) return &c;
        return nullptr;
    }
    // Every file below a folder, as one text, for searching a secret in clear.
    static std::string everything(const std::filesystem::path& folder) {
        std::string all;
        for (auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file()) all += readFile(e.path());
        return all;
    }

    TempDir home_;
    TempDir files_;
    Store store_;
};

}  // namespace brivane::test
