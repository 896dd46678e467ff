// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device-owner authentication through PAM: the password the asker returns is checked for the
// current user with the "brivane" service, which falls back to the system's "other" stack when
// no such service is configured. The check may block for seconds, so it runs on a worker. A wrong
// password is asked for again, up to three tries in all, as the system's own dialogs do.
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/secrets/DeviceAuth.h"

namespace brivane {

class PamDeviceAuth : public DeviceAuth {
public:
    struct Options {
        std::string service = "brivane";
        std::filesystem::path configDir;  // empty: the system's PAM configuration
        std::string user;                 // empty: the user running the process
    };

    PamDeviceAuth();
    explicit PamDeviceAuth(Options options);
    ~PamDeviceAuth() override;
    PamDeviceAuth(const PamDeviceAuth&) = delete;
    PamDeviceAuth& operator=(const PamDeviceAuth&) = delete;

    std::optional<std::string> unavailableReason() const override;
    void authenticate(const Question& question, Done done) override;

    static constexpr int kTries = 3;

    // The check itself, blocking the calling thread: a reply of success or failed.
    static Reply check(const Options& options, const SecretBytes& password);

private:
    // The PAM status of one check.
    static int checkStatus(const Options& options, const SecretBytes& password);
    static Reply replyFor(int status);
    void ask(Question question, Done done, int attempt);
    void finish(const Done& done, Reply reply);
    void startCheck(SecretBytes password, std::function<void(int status)> checked);

    Options options_;
    std::jthread worker_;                                      // joined last
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);   // released first
};

}  // namespace brivane
