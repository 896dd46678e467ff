// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's SSH key pairs in $HOME/.ssh, handled through /usr/bin/ssh-keygen, and installing a
// public key on a server through /usr/bin/ssh. Keeps no state. Every call blocks until its tool
// has ended; only `install` (which waits for askpass answers from the main context) must run on
// a worker. Failures throw StoreError with one sentence, or ProcessError when a tool cannot start.
//
//   Keys::generate("work", "ed25519", 0, "me@laptop", SecretBytes(std::string("passphrase")));
//   for (const SshKey& key : Keys::list()) show(key.name, key.type);
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/crypto/SecretBytes.h"
#include "core/records/Conn.h"
#include "core/records/SshKey.h"

namespace brivane {

class AskpassServer;
class RunStopper;

class Keys {
public:
    static constexpr const char* kKeygen = "/usr/bin/ssh-keygen";
    // Run by the server account's shell: appends the key read from standard input unless an
    // equal line is there, creating ~/.ssh and its file private to the account.
    static constexpr const char* kInstallCommand =
        "umask 077; mkdir -p ~/.ssh && touch ~/.ssh/authorized_keys && k=$(cat) && "
        "(grep -qxF \"$k\" ~/.ssh/authorized_keys || printf '%s\\n' \"$k\" >> ~/.ssh/authorized_keys) && "
        "echo installed";

    // $HOME/.ssh, read again on every call.
    static std::filesystem::path folder();

    // The private keys of the folder, sorted by name, each described by ssh-keygen -l. Never
    // fails: an unreadable folder gives none, an unreadable key type "?".
    static std::vector<SshKey> list();
    // A key as ssh-keygen -l describes it ("<size> <fingerprint> <comment …> (<TYPE>)").
    static SshKey describe(const std::string& name, const std::string& fingerprintOutput);

    // Makes the pair <folder>/<name> and <name>.pub; `bits` is ignored for "ed25519". A
    // passphrase reaches ssh-keygen through the askpass program (never its command line); an
    // empty one makes a key without passphrase. Refuses an empty name, one with "/" and one
    // already taken before anything is written.
    static void generate(const std::string& name, const std::string& type, int bits, const std::string& comment,
                         const SecretBytes& passphrase);
    // The same with another askpass program than this executable (tests).
    static void generate(const std::string& name, const std::string& type, int bits, const std::string& comment,
                         const SecretBytes& passphrase, const std::string& askpassProgram);

    // The trimmed text of <name>.pub, else what ssh-keygen -y derives from the private key.
    static std::string publicKey(const std::string& name);

    // Moves <name>, then <name>.pub, to the Trash, each when present; the first failure ends it.
    static void remove(const std::string& name);

    // Copies a private key chosen by the user (and its ".pub" beside it, when there is one) into
    // the folder, mode 0600; returns the file name. A name already there is refused.
    static std::string importKey(const std::filesystem::path& chosen);

    // Appends `publicKey` to the login's authorized keys on its server, asking through `server`
    // with the `session` token. Blocks while ssh runs; call it on a worker, with the connect
    // time-out read on the main context (SshCommand::connectTimeout).
    static void install(const std::string& publicKey, const Conn& login, const AskpassServer& server,
                        const std::string& session, std::int64_t connectTimeout);
    // The same with the child environment given whole ("NAME=value", as SshCommand::environment).
    // `stopper` may end ssh from another thread; the install then fails with SshErrorText::kCancelled.
    static void install(const std::string& publicKey, const Conn& login, const std::vector<std::string>& environment,
                        std::int64_t connectTimeout, RunStopper* stopper = nullptr);
    // The entries of an environment that ssh gets: those with a name and a value.
    static std::vector<std::string> installEnvironment(const std::vector<std::string>& environment);
};

}  // namespace brivane
