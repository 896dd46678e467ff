// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secrets/PamDeviceAuth.h"

#include <glib.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/util/RunOnMain.h"

namespace brivane {
namespace {

// The login name of the real user id, from the reentrant getpwuid_r with a fixed 16 KiB buffer;
// any error or a missing entry gives an empty name, which unavailableReason then reports.
std::string currentUser() {
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return found->pw_name;
}

// Reaches converse through PAM's appdata pointer; it lives on checkStatus's stack, so it outlives
// every conversation up to pam_end.
struct Conversation {
    const SecretBytes* password;
};

// Each reply string is wiped before it is freed, so copies of the password do not linger in freed
// memory. Entries left unfilled are null from calloc and are skipped.
void freeResponses(pam_response* responses, int count) {
    if (!responses) return;
    for (int i = 0; i < count; ++i) {
        if (responses[i].resp) {
            std::memset(responses[i].resp, 0, std::strlen(responses[i].resp));
            std::free(responses[i].resp);
        }
    }
    std::free(responses);
}

// Answers every hidden prompt with the password; a question we cannot answer ends the check.
int converse(int count, const pam_message** messages, pam_response** out, void* data) {
    if (count <= 0) return PAM_CONV_ERR;
    const auto* conversation = static_cast<const Conversation*>(data);
    // calloc leaves every resp null, which is what PAM expects for the info and error messages
    // answered with nothing. On success PAM takes the array and frees it.
    auto* responses = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!responses) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
            case PAM_PROMPT_ECHO_OFF: {
                const SecretBytes& password = *conversation->password;
                // PAM needs a NUL-terminated string it can free, and strndup copies exactly size
                // bytes and adds the terminator.
                responses[i].resp = strndup(reinterpret_cast<const char*>(password.data()), password.size());
                if (!responses[i].resp) {
                    freeResponses(responses, count);
                    return PAM_BUF_ERR;
                }
                break;
            }
            case PAM_ERROR_MSG:
            case PAM_TEXT_INFO: break;
            // Any other style, such as a visible prompt for a user name, cannot be answered, so
            // the whole conversation fails.
            default: freeResponses(responses, count); return PAM_CONV_ERR;
        }
    }
    *out = responses;
    return PAM_SUCCESS;
}

}  // namespace

PamDeviceAuth::PamDeviceAuth() : PamDeviceAuth(Options{}) {}

PamDeviceAuth::PamDeviceAuth(Options options) : options_(std::move(options)) {
    if (options_.user.empty()) options_.user = currentUser();
}

PamDeviceAuth::~PamDeviceAuth() = default;

std::optional<std::string> PamDeviceAuth::unavailableReason() const {
    // An empty string rather than nullopt means unavailable with no known reason, as DeviceAuth
    // requires. A missing asker and an unknown user both count.
    if (!asker_ || options_.user.empty()) return std::string();
    return std::nullopt;
}

int PamDeviceAuth::checkStatus(const Options& options, const SecretBytes& password) {
    Conversation conversation{&password};
    const pam_conv conv{converse, &conversation};
    pam_handle_t* handle = nullptr;
    const char* user = options.user.c_str();
    // A configDir uses pam_start_confdir, so service files can be read from another directory than
    // the system's.
    int status = options.configDir.empty()
                     ? pam_start(options.service.c_str(), user, &conv, &handle)
                     : pam_start_confdir(options.service.c_str(), user, &conv, options.configDir.c_str(), &handle);
    if (status != PAM_SUCCESS) return status;
    // With PAM_DISALLOW_NULL_AUTHTOK, an account whose password is empty fails instead of passing.
    status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // An expired password is still the right one: the owner has proved who they are.
    if (status == PAM_SUCCESS) {
        // Account checks such as an expired or locked account can still refuse a correct password;
        // only PAM_NEW_AUTHTOK_REQD is forgiven.
        status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
        if (status == PAM_NEW_AUTHTOK_REQD) status = PAM_SUCCESS;
    }
    // pam_end gets the final status so the modules see the outcome; once pam_start succeeded, the
    // handle is ended on every path.
    pam_end(handle, status);
    return status;
}

DeviceAuth::Reply PamDeviceAuth::replyFor(int status) {
    if (status == PAM_SUCCESS) return {Outcome::success, std::nullopt};
    // These two codes mean the password was wrong. Every other code, such as an unknown user or a
    // broken service, gets the generic message.
    if (status == PAM_AUTH_ERR || status == PAM_MAXTRIES)
        return {Outcome::failed, "That isn't your login password."};
    return {Outcome::failed, "Your login password couldn't be checked."};
}

DeviceAuth::Reply PamDeviceAuth::check(const Options& options, const SecretBytes& password) {
    return replyFor(checkStatus(options, password));
}

void PamDeviceAuth::authenticate(const Question& question, Done done) {
    if (!asker_) {
        // Even with no asker, done is posted through runOnMain rather than called here, so it
        // always runs later on the main context.
        runOnMain([done = std::move(done)] { done({Outcome::failed, std::nullopt}); });
        return;
    }
    ask(question, std::move(done), 1);
}

void PamDeviceAuth::ask(Question question, Done done, int attempt) {
    // The asker's answer may come after this object is gone; the weak copy lets the callback see
    // that and do nothing.
    std::weak_ptr<int> alive = alive_;
    asker_(question, [this, alive, question, attempt, done = std::move(done)](std::optional<SecretBytes> password) mutable {
        if (alive.expired()) return;
        if (!password) {
            finish(done, {Outcome::cancelled, std::nullopt});
            return;
        }
        startCheck(std::move(*password), [this, question = std::move(question), attempt, done = std::move(done)](int status) mutable {
            Reply reply = replyFor(status);
            // Only PAM_AUTH_ERR asks again. With kTries 3: wrong on attempt 1 asks attempt 2,
            // wrong again asks attempt 3, and a third wrong answer finishes as failed with "That
            // isn't your login password."
            if (status == PAM_AUTH_ERR && attempt < kTries) {
                // The next question carries why the previous answer was refused, so the asker can
                // show it.
                question.problem = reply.message;
                ask(std::move(question), std::move(done), attempt + 1);
                return;
            }
            finish(done, std::move(reply));
        });
    });
}

void PamDeviceAuth::finish(const Done& done, Reply reply) {
    // dismiss runs before done, so the asker's question is closed before the caller reacts to the
    // outcome.
    if (dismiss_) dismiss_();
    done(std::move(reply));
}

void PamDeviceAuth::startCheck(SecretBytes password, std::function<void(int status)> checked) {
    // Only one worker at a time: the previous check's thread is joined before the member is
    // reassigned, which blocks the main thread until that check ends.
    if (worker_.joinable()) worker_.join();
    std::weak_ptr<int> alive = alive_;
    // The worker gets copies of options_ and the password and touches no member of this object.
    // Its status comes back through runOnMain, and checked runs only while alive_ still exists.
    worker_ = std::jthread([options = options_, password = std::move(password), checked = std::move(checked), alive]() mutable {
        const int status = checkStatus(options, password);
        runOnMain([status, checked = std::move(checked), alive]() mutable {
            if (!alive.expired()) checked(status);
        });
    });
}

}  // namespace brivane
