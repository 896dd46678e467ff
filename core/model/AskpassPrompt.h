// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one of ssh's askpass prompts asks, and whether a saved secret may answer it. ssh writes
// its own questions (host keys, "user@host's password", the key passphrase); keyboard-interactive
// prompts are the server's words, which ssh marks with a leading "(user@host) ". A server prompt
// is never a host-key question and never gets the saved key passphrase, whatever it says.
//
//   auto asked = AskpassPrompt::classify(prompt, "/home/me/.ssh/id_ed25519");
//   if (asked.kind == AskpassPrompt::Kind::passphrase && asked.savedSecretAnswers) reply(saved);
#include <optional>
#include <string>

namespace brivane {

class AskpassPrompt {
public:
    enum class Kind { hostKey, password, passphrase, other };

    // `keyFile`: the key file ssh was given with "-i" ("~" written out), when the login uses one.
    static AskpassPrompt classify(const std::string& prompt, const std::optional<std::string>& keyFile);
    // ssh's own question for the passphrase of `keyFile`, as ssh words it (it cuts the path at
    // 100 bytes), without the trailing blank.
    static std::string passphraseQuestion(const std::string& keyFile);

    Kind kind = Kind::other;
    // The prompt without leading and trailing white space: what the user is shown.
    std::string shown;
    // The server wrote it (keyboard-interactive).
    bool fromServer = false;
    // The saved secret of its kind may answer: every password prompt; for a passphrase only
    // ssh's own question naming the login's key file.
    bool savedSecretAnswers = false;
};

}  // namespace brivane
