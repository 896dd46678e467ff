// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/remote/RemoteSession.h"

#include <glibmm/main.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/model/AppModel.h"
#include "core/util/SecondsText.h"
#include "sessions/remote/EndReason.h"
#include "sessions/remote/modules/ModuleStore.h"
#include "sessions/remote/modules/WebFiles.h"

namespace brivane {
namespace {

std::string stateName(const RemoteSession::Status& status) {
    switch (status.state) {
        case RemoteSession::Status::State::installing: return "installing";
        case RemoteSession::Status::State::connecting: return "connecting";
        case RemoteSession::Status::State::connected: return "connected";
        case RemoteSession::Status::State::closed: break;
    }
    std::string quoted;
    for (char c : status.message) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return "closed(\"" + quoted + "\")";
}

RemoteSession::Status closedWith(std::string message, std::string detail = {}) {
    return {RemoteSession::Status::State::closed, std::move(message), std::move(detail)};
}

// The user and domain an RDP server is given: the domain field, else a "DOMAIN\user" name
// taken apart, where "." is the computer itself.
struct WindowsUser {
    std::string user;
    std::string domain;
};

WindowsUser windowsUser(const Conn& login) {
    WindowsUser who{login.username, login.domain};
    if (who.domain.empty()) {
        if (const auto slash = who.user.find('\\'); slash != std::string::npos) {
            who.domain = who.user.substr(0, slash);
            who.user = who.user.substr(slash + 1);
            if (who.domain == ".") who.domain.clear();  // a local account
        }
    }
    return who;
}

}  // namespace

RemoteSession::RemoteSession(TabId tabId, Conn conn, AppModel& model, std::shared_ptr<RemotePage> page, Options options)
    : tabId_(std::move(tabId)),
      conn_(std::move(conn)),
      model_(model),
      page_(std::move(page)),
      options_(std::move(options)),
      module_(Module::forProto(conn_.proto).value_or(Module::noVNC)) {
    if (module_.root()) loadPage();
}

RemoteSession::~RemoteSession() {
    // Dropped after stop(): a relay left over from an attempt still goes with it.
    if (trustGate_) trustGate_->store(nullptr);
    if (relay_) relay_->stop();
}

std::string RemoteSession::json(const nlohmann::json& options) {
    try {
        return options.dump();
    } catch (const nlohmann::json::exception&) {
        return "{}";
    }
}

std::optional<std::string> RemoteSession::environment(const std::string& name) const {
    if (options_.environment) return options_.environment(name);
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

void RemoteSession::setStatus(Status status) {
    status_ = std::move(status);
    if (environment("BRIVANE_TEST_QUIT")) {
        const std::string line = "TEST " + conn_.name + ": " + stateName(status_);
        if (options_.printLine) {
            options_.printLine(line);
        } else {
            std::cout << line << std::endl;
        }
    }
    changed_.emit();
}

void RemoteSession::loadPage() {
    if (pageLoaded_) return;
    pageLoaded_ = true;
    // WebKit sets no time limit on a page of our own scheme.
    pageTimer_ = Glib::signal_timeout().connect(
        [this] {
            pageTimedOut();
            return false;
        },
        static_cast<unsigned>(options_.pageTimeout.count()));
    page_->load(std::string(WebFiles::kOrigin) + "/" + module_.entry());
}

void RemoteSession::pageTimedOut() {
    pageTimer_.disconnect();
    if (ready_) return;
    // The next start loads the page again.
    pageLoaded_ = false;
    pending_.reset();
    endRelay();
    setStatus(closedWith(module_.displayName() + " didn't load within " + secondsText(options_.pageTimeout) + "."));
}

void RemoteSession::runJS(const std::string& statement) {
    if (ready_) {
        page_->evaluate(statement);
    } else {
        pending_ = statement;
    }
}

void RemoteSession::start(bool askPassword) {
    typed_.reset();
    // A question of this attempt that is cancelled leaves the tab saying why the last one ended.
    if (status_.state == Status::State::closed) endBefore_ = {status_, authFailed_};
    if (!module_.root() || !pageLoaded_) {
        setStatus({Status::State::installing, {}});
        ModuleStore& store = options_.modules ? *options_.modules : ModuleStore::shared();
        store.ensure(module_, [weak = weak_from_this(), askPassword](const std::optional<std::string>& error) {
            auto self = weak.lock();
            if (!self) return;
            if (error) {
                self->setStatus(closedWith("Couldn't install " + self->module_.displayName() + ": " + *error));
                return;
            }
            self->loadPage();
            self->start(askPassword);
        });
        return;
    }
    stop();
    ended_ = false;
    clipboardChannel_ = false;
    setStatus({Status::State::connecting, {}});
    const Conn login = currentLogin();
    if (login.proto == Proto::vnc)
        connectVnc(login, askPassword);
    else
        connectRdp(login, askPassword);
}

void RemoteSession::connectVnc(const Conn& login, bool askPassword) {
    const auto port = startRelay({false, login.host, static_cast<int>(login.port), nullptr, options_.answerTimeout, options_.listener});
    if (!port) return;
    // Another password: none is sent, so the server's challenge makes the page ask.
    vncAskAgain_ = askPassword;
    // The test hook stands where a saved password would, as for RDP: sent with the start.
    std::string password;
    if (!askPassword) {
        auto saved = model_.secret(conn_.id, SecretKind::password);
        if (!saved) saved = environment("BRIVANE_TEST_PASSWORD");
        password = saved.value_or("");
    }
    const nlohmann::json options = {
        {"url", "ws://127.0.0.1:" + std::to_string(*port) + "/"},
        {"token", relay_->token()},
        {"username", login.username},
        {"password", password},
        {"viewOnly", login.vncViewOnly},
        {"scale", scale_},
    };
    runJS("brivane.start(" + json(options) + ")");
}

std::optional<std::uint16_t> RemoteSession::startRelay(RemoteRelay::Target target) {
    // The previous attempt's relay must not accept on the tab's port any more.
    if (relay_) relay_->stop();
    relay_.reset();
    auto relay = options_.relays(std::move(target));
    try {
        const std::uint16_t port = relay->start();
        relay_ = std::move(relay);
        return port;
    } catch (const std::exception& error) {
        setStatus(closedWith(error.what()));
        return std::nullopt;
    }
}

void RemoteSession::connectRdp(const Conn& login, bool askPassword) {
    std::optional<std::string> password;
    if (!askPassword) password = model_.secret(conn_.id, SecretKind::password);
    if (!password) password = environment("BRIVANE_TEST_PASSWORD");
    if (password) {
        rdpConnect(login, *password);
        return;
    }
    // Without a user name the question names the computer it is for.
    const auto [user, domain] = windowsUser(login);
    const std::string who = user.empty() ? login.host : domain.empty() ? user : domain + "\\" + user;
    asking_ = true;
    // The question answers this attempt with whatever login the user chose in it: nothing
    // restarts, so the tab, its Quick Connect connection and the typed password stay.
    model_.askSecret(
        conn_, "Connect to " + conn_.name, "Windows password for " + who, SecretKind::password, {},
        [weak = weak_from_this()](const std::optional<std::string>& answer, bool save) {
            auto self = weak.lock();
            if (!self) return;
            self->asking_ = false;
            if (!answer) {
                self->questionCancelled();
                return;
            }
            self->noteTyped(answer, save);
            self->rdpConnect(self->currentLogin(), *answer);
        },
        tabId_);
}

Conn RemoteSession::currentLogin() const { return model_.login(model_.connection(conn_.id).value_or(conn_)); }

void RemoteSession::noteTyped(const std::optional<std::string>& answer, bool save) {
    typed_ = save && answer && !answer->empty() ? answer : std::nullopt;
}

void RemoteSession::questionCancelled() {
    if (endBefore_) {
        authFailed_ = endBefore_->second;
        setStatus(endBefore_->first);
        return;
    }
    setStatus(closedWith("Cancelled."));
}

void RemoteSession::rdpConnect(const Conn& login, const std::string& password) {
    const auto [user, domain] = windowsUser(login);
    const std::string host = login.host;
    const int port = static_cast<int>(login.port);
    const TabId tabId = tabId_;
    // The relay asks on its own thread; once this attempt has stopped, nobody is asked.
    trustGate_ = std::make_shared<std::atomic<AppModel*>>(&model_);
    const auto local = startRelay({true, host, port,
                                   [gate = trustGate_, host, port, tabId](const std::string& fingerprint) {
                                       AppModel* model = gate->load();
                                       return model && model->trustCertificate(host, port, fingerprint, tabId);
                                   },
                                   options_.answerTimeout, options_.listener});
    if (!local) return;
    const nlohmann::json options = {
        {"username", user},
        {"password", password},
        {"domain", domain},
        {"destination", login.host + ":" + std::to_string(login.port)},
        {"proxyUrl", "ws://127.0.0.1:" + std::to_string(*local)},
        {"authToken", relay_->token()},
    };
    runJS("brivane.start(" + json(options) + ")");
}

void RemoteSession::stop() {
    ended_ = true;
    runJS("brivane.stop()");
    endRelay();
}

void RemoteSession::endRelay() {
    if (trustGate_) trustGate_->store(nullptr);
    if (relay_) {
        relay_->stop();
        relay_.reset();
    }
}

void RemoteSession::setScale(bool scale) {
    scale_ = scale;
    runJS(std::string("brivane.scale(") + (scale ? "true" : "false") + ")");
    changed_.emit();
}

bool RemoteSession::clipboardOpen() const { return conn_.proto == Proto::vnc || clipboardChannel_; }

void RemoteSession::sendClipboard() {
    // Clipboard data on a channel the server never opened ends the whole session.
    if (!clipboardOpen()) return;
    if (conn_.proto != Proto::vnc) {
        page_->allowClipboardRead();
        runJS("brivane.paste()");
        return;
    }
    page_->readClipboard([weak = weak_from_this()](const std::string& text) {
        // The object literal's ".t" makes the text a safely escaped string argument.
        if (auto self = weak.lock()) self->runJS("brivane.paste(" + json({{"t", text}}) + ".t)");
    });
}

std::string RemoteSession::closedMessage(const nlohmann::json& body, bool auth, bool announced) const {
    if (relay_ && !auth && !announced) {
        if (std::string reason = relay_->failure(); !reason.empty()) return reason;
    }
    const auto message = body.find("message");
    if (message != body.end() && message->is_string() && !message->get<std::string>().empty())
        return message->get<std::string>();
    return "Disconnected.";
}

void RemoteSession::received(const nlohmann::json& body) {
    if (!body.is_object() || body.empty()) return;
    const auto type = body.find("type");
    if (type == body.end() || !type->is_string()) return;
    const std::string kind = type->get<std::string>();
    if (kind == "ready") {
        ready_ = true;
        pageTimer_.disconnect();
        if (pending_) page_->evaluate(*std::exchange(pending_, std::nullopt));
    } else if (kind == "status") {
        // The page may see the relay go before it hears of a stop: that end was ours.
        if (ended_) return;
        const auto status = body.find("status");
        if (status != body.end() && status->is_string() && status->get<std::string>() == "connected") {
            authFailed_ = false;
            endBefore_.reset();
            // The server took the password: now it may be kept.
            if (auto typed = std::exchange(typed_, std::nullopt)) {
                const Conn current = model_.connection(conn_.id).value_or(conn_);
                model_.saveSecret(*typed, SecretKind::password, current, current.credentialId);
            }
            model_.connected.insert(conn_.id);
            model_.publish(AppModel::Field::connected);
            setStatus({Status::State::connected, {}});
            return;
        }
        typed_.reset();
        const auto auth = body.find("auth");
        authFailed_ = auth != body.end() && auth->is_boolean() && auth->get<bool>();
        const auto clean = body.find("clean");
        const bool announced = clean != body.end() && clean->is_boolean() && clean->get<bool>();
        const EndReason reason =
            EndReason::from(closedMessage(body, authFailed_, announced), status_.state == Status::State::connected, announced);
        endRelay();
        setStatus(closedWith(reason.headline, reason.detail));
    } else if (kind == "credentials") {
        askCredentials();
    } else if (kind == "clipboard-channel") {
        if (!clipboardChannel_ && conn_.proto != Proto::vnc) {
            clipboardChannel_ = true;
            changed_.emit();
        }
    } else if (kind == "clipboard") {
        const auto text = body.find("text");
        if (text != body.end() && text->is_string()) page_->writeClipboard(text->get<std::string>());
    }
}

void RemoteSession::askCredentials() {
    // However often the page asks, the user sees one question.
    if (asking_) return;
    auto answer = [weak = weak_from_this()](const std::optional<std::string>& password, bool save) {
        auto self = weak.lock();
        if (!self) return;
        self->asking_ = false;
        if (!password) {
            // The page says nothing of an attempt it was told to stop.
            self->stop();
            self->questionCancelled();
            return;
        }
        self->noteTyped(password, save);
        const nlohmann::json options = {{"username", self->currentLogin().username}, {"password", *password}};
        self->runJS("brivane.credentials(" + json(options) + ")");
    };
    if (auto password = environment("BRIVANE_TEST_PASSWORD")) {
        answer(password, false);
        return;
    }
    const bool saved = model_.secret(conn_.id, SecretKind::password).has_value();
    const std::string message = vncAskAgain_ && saved ? "The saved password didn't work. VNC password" : "VNC password";
    asking_ = true;
    // As for RDP, the answer goes to this attempt with the login chosen in the question.
    model_.askSecret(conn_, "Log in to " + conn_.name, message, SecretKind::password, {}, answer, tabId_);
}

}  // namespace brivane
