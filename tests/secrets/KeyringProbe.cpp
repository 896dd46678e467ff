// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the application lock against the real keyring for keyring_integration.sh: one command
// per run, one line of answer. The support folder and settings live in $PROBE_DIR.
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/crypto/Base64.h"
#include "core/secrets/AppLock.h"
#include "core/secrets/SecretServiceKeyring.h"
#include "core/secrets/Vault.h"
#include "core/settings/Settings.h"
#include "core/store/Store.h"

namespace {

using namespace brivane;

// The owner's password check always succeeds here: the keyring is what is under test.
class AcceptingDeviceAuth : public DeviceAuth {
public:
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    void authenticate(const Question&, Done done) override { done({Outcome::success, std::nullopt}); }
};

const char* statusName(KeyringStatus status) {
    switch (status) {
        case KeyringStatus::found: return "found";
        case KeyringStatus::notFound: return "notFound";
        case KeyringStatus::failed: return "failed";
    }
    return "?";
}

std::string state(const AppLock& lock) {
    if (!lock.locked()) return "KEY " + base64Encode(Vault::key()->view());
    return "LOCKED " + lock.error().value_or("");
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("PROBE_DIR");
    if (argc < 2 || !dir) {
        std::cerr << "usage: PROBE_DIR=<folder> keyring_probe <command> [argument]\n";
        return 2;
    }
    const std::string command = argv[1];
    const std::string argument = argc > 2 ? argv[2] : "";
    Store::setSupportDir(std::filesystem::path(dir) / "support");
    Settings settings(std::filesystem::path(dir) / "settings.json");
    auto keyring = std::make_shared<SecretServiceKeyring>();

    if (command == "has") {
        std::cout << statusName(keyring->has(argument)) << "\n";
        return 0;
    }
    if (command == "read") {
        std::cout << statusName(keyring->read(argument).status) << "\n";
        return 0;
    }

    // "open-*" commands start with the lock switched off, so it opens from the device key.
    settings.set(AppLock::kEnabledKey, command.rfind("open-", 0) != 0);
    AppLock lock({keyring, std::make_shared<AcceptingDeviceAuth>(), &settings, false, nullptr});

    if (command == "device-unlock") {
        lock.unlockWithDevice();
        std::cout << state(lock) << "\n";
    } else if (command == "master-unlock") {
        lock.unlockWithMasterPassword(SecretBytes(argument));
        std::cout << state(lock) << "\n";
    } else if (command == "open-set-master") {
        std::cout << (lock.setMasterPassword(SecretBytes(argument)) ? "OK" : "FAILED") << "\n";
    } else if (command == "open-get") {
        // Opening moved the keyring's older secrets into the vault.
        std::cout << "VALUE " << Vault::get(argument).value_or("<none>") << "\n";
    } else {
        std::cerr << "unknown command " << command << "\n";
        return 2;
    }
    return 0;
}
