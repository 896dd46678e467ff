// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A started application model over a fresh support folder in the temporary folder, with the lock
// open in test mode and, unless given, no askpass server or sessions: the fixed setting of the
// sidebar timings.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/model/AppModel.h"
#include "core/secrets/AppLock.h"
#include "core/secrets/MemoryKeyring.h"
#include "core/secrets/Vault.h"
#include "core/settings/Settings.h"

namespace brivane::bench {

class BenchModel {
public:
    // `sessions` and `askpass`, when given, are the model's; `beforeStart` runs once the model exists.
    explicit BenchModel(std::shared_ptr<SessionFactory> sessions = nullptr, std::shared_ptr<AskpassPort> askpass = nullptr,
                        const std::function<void(AppModel&)>& beforeStart = {})
        : home_(std::filesystem::temp_directory_path() / ("brivane-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(home_);
        Store::setSupportDir(home_);
        settings_ = std::make_unique<Settings>(home_ / "settings.json");
        AppLock::Services lockServices;
        lockServices.keyring = std::make_shared<MemoryKeyring>();
        lockServices.settings = settings_.get();
        lockServices.testMode = true;  // open, with a key in memory
        lock_ = std::make_unique<AppLock>(std::move(lockServices));
        ModelServices services;
        services.lock = lock_.get();
        services.settings = settings_.get();
        services.askpass = askpass ? std::move(askpass) : std::make_shared<NoAskpass>();
        services.sessions = sessions ? std::move(sessions) : std::make_shared<NoSessions>();
        services.environment = [](const std::string&) { return std::optional<std::string>(); };
        model_ = std::make_unique<AppModel>(std::move(services));
        if (beforeStart) beforeStart(*model_);
        model_->start();
    }
    ~BenchModel() {
        model_.reset();
        lock_.reset();
        Vault::unload();
        std::filesystem::remove_all(home_);
    }

    AppModel& model() { return *model_; }
    AppLock& lock() { return *lock_; }
    Settings& settings() { return *settings_; }
    const std::filesystem::path& home() const { return home_; }

private:
    class NoAskpass : public AskpassPort {
    public:
        void setHandler(Handler) override {}
        void start() override {}
    };
    class NoSessions : public SessionFactory {
    public:
        std::shared_ptr<TerminalSessionPort> makeTerminal(const TabId&, const Conn&) override { return nullptr; }
        std::shared_ptr<RemoteSessionPort> makeRemote(const TabId&, const Conn&, AppModel&) override { return nullptr; }
        std::shared_ptr<FileTransferPort> makeTransfer(const TabId&, const Conn&, const Conn&) override { return nullptr; }
    };

    std::filesystem::path home_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<AppLock> lock_;
    std::unique_ptr<AppModel> model_;
};

}  // namespace brivane::bench
