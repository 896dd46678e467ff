// SPDX-License-Identifier: GPL-3.0-or-later
// The askpass prompt classification on any prompt and key file (split at the first NUL byte):
// a prompt the server wrote is never a host-key question nor the key's passphrase, and the saved
// passphrase answers only ssh's own question naming the key file.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/model/AskpassPrompt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using brivane::AskpassPrompt;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\0');
    const std::string prompt = bytes.substr(0, split);
    std::optional<std::string> keyFile;
    if (split != std::string::npos) keyFile = bytes.substr(split + 1);
    const AskpassPrompt asked = AskpassPrompt::classify(prompt, keyFile);
    if (asked.fromServer && (asked.kind == AskpassPrompt::Kind::hostKey || asked.kind == AskpassPrompt::Kind::passphrase))
        std::abort();
    if (asked.kind == AskpassPrompt::Kind::passphrase && asked.savedSecretAnswers &&
        (!keyFile || asked.shown != AskpassPrompt::passphraseQuestion(*keyFile)))
        std::abort();
    if (asked.kind == AskpassPrompt::Kind::hostKey && asked.savedSecretAnswers) std::abort();
    return 0;
}
