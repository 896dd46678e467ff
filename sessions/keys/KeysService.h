// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model's access to the user's SSH key files, over Keys. An install runs ssh on a thread of
// its own, so the main context stays free to answer ssh's askpass questions meanwhile.
#include <map>
#include <memory>
#include <string>

#include "core/model/KeysPort.h"

namespace brivane {

class AskpassServer;
class RunStopper;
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
    void stopInstall(const std::string& token) override;

private:
    std::shared_ptr<AskpassServer> server_;
    Settings& settings_;
    std::string askpassProgram_;
    // The running installs, by token; main context only.
    std::map<std::string, std::shared_ptr<RunStopper>> running_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brivane
