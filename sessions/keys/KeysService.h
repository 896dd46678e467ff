// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model's access to the user's SSH key files, over Keys. An install runs ssh on a thread of
// its own, so the main context stays free to answer ssh's askpass questions meanwhile.
#include <memory>
#include <string>

#include "core/model/KeysPort.h"

namespace brivane {

class AskpassServer;
class Settings;

class KeysService : public KeysPort {
public:
    // `askpassProgram` is what ssh runs for its questions; empty means this executable.
    KeysService(std::shared_ptr<AskpassServer> server, Settings& settings, std::string askpassProgram = {});

    std::vector<SshKey> list() override;
    std::string publicKey(const std::string& name) override;
    void remove(const std::string& name) override;
    void install(const std::string& publicKey, const Conn& login, const std::string& token,
                 Installed installed) override;

private:
    std::shared_ptr<AskpassServer> server_;
    Settings& settings_;
    std::string askpassProgram_;
};

}  // namespace brivane
