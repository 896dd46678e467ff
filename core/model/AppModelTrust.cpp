// SPDX-License-Identifier: GPL-3.0-or-later
// Server certificates of RDP connections: trusted when seen and accepted before, otherwise asked
// through the askpass sheet while the relay's thread waits.
#include <glib.h>

#include <condition_variable>
#include <mutex>

#include "core/model/AppModel.h"
#include "core/util/RunOnMain.h"

namespace brivane {
namespace {

// The relay's thread waits here for the main thread's decision.
class TrustDecision {
public:
    void finish(bool trusted) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (done_) return;
        done_ = true;
        trusted_ = trusted;
        ready_.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> guard(mutex_);
        ready_.wait(guard, [this] { return done_; });
        return trusted_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    bool done_ = false;
    bool trusted_ = false;
};

}  // namespace

bool AppModel::trustCertificate(const std::string& host, int port, const std::string& fingerprint,
                                const std::optional<TabId>& tabId) {
    // The answer comes from the main loop: waiting for it there would wait for ever.
    if (std::this_thread::get_id() == mainThread_) g_error("trustCertificate called on the main thread");
    auto decision = std::make_shared<TrustDecision>();
    runOnMain([this, alive = weak(), decision, host, port, fingerprint, tabId] {
        if (alive.expired()) {
            decision->finish(false);
            return;
        }
        askTrust(host, port, fingerprint, tabId, [decision](bool trusted) { decision->finish(trusted); });
    });
    return decision->wait();
}

void AppModel::askTrust(const std::string& host, int port, const std::string& fingerprint,
                        const std::optional<TabId>& tabId, std::function<void(bool)> finish) {
    const std::string key = "rdp:[" + host + "]:" + std::to_string(port);
    const std::optional<std::string> stored = store.knownHost(key);
    if (stored == fingerprint) {
        finish(true);
        return;
    }
    if (services_.environment("BRIVANE_TEST_AUTOTRUST")) {
        // Nothing is stored, so every such connection prints its line.
        services_.printLine("TEST cert " + fingerprint);
        finish(true);
        return;
    }
    const std::string address = host + ":" + std::to_string(port);
    AskpassRequest request;
    request.kind = AskpassRequest::Kind::hostKey;
    request.title = "Trust " + host + "?";
    if (stored)
        request.message = "WARNING: the certificate of " + address +
                          " has CHANGED. This can mean someone is intercepting the connection.\n\nWas: " + *stored +
                          "\nNow: " + fingerprint;
    else
        request.message = "First connection to " + address + ". Check that this is the server's certificate:\n\n" +
                          fingerprint;
    request.reply = [this, alive = weak(), key, fingerprint, finish](const std::optional<std::string>& answer, bool) {
        const bool trusted = answer == "yes";
        if (trusted && !alive.expired()) store.setKnownHost(key, fingerprint);
        finish(trusted);
    };
    Batch batch(*this);
    enqueue(std::move(request), std::string(), tabId, [finish] { finish(false); });
}

}  // namespace brivane
