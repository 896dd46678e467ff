// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the key generation sheet shows and checks: the algorithm with its sizes, the default file
// name that follows the algorithm until the user edits it, when "Generate" is enabled, and the
// passphrase check before the key is made. The sheet draws it and runs Keys::generate with the
// request on a worker.
#include <optional>
#include <string>
#include <vector>

#include "core/crypto/SecretBytes.h"

namespace brivane {

class KeyGenerationForm {
public:
    struct TypeOption {
        const char* label;
        const char* value;  // as ssh-keygen -t names it
    };
    // What Keys::generate gets.
    struct Request {
        std::string name;  // trimmed of spaces and tabs
        std::string type;
        int bits = 0;
        std::string comment;
        SecretBytes passphrase;
    };

    static const std::vector<TypeOption>& typeOptions();
    // "<n> bits".
    static std::string sizeLabel(int bits);

    const std::string& type() const { return type_; }
    int bits() const { return bits_; }
    const std::string& name() const { return name_; }
    const std::string& comment() const { return comment_; }
    const std::optional<std::string>& error() const { return error_; }

    // The sizes offered for the current type; none for ed25519, whose size row is hidden.
    std::vector<int> sizes() const;
    bool showsSize() const { return type_ != "ed25519"; }
    // The type picker's write path: an untouched "id_<type>" name follows, and the largest size
    // of the new type is chosen.
    void changeType(const std::string& type);
    void setBits(int bits) { bits_ = bits; }
    void setName(std::string name) { name_ = std::move(name); }
    void setComment(std::string comment) { comment_ = std::move(comment); }
    void setPassphrase(SecretBytes passphrase) { passphrase_ = std::move(passphrase); }
    void setRepeat(SecretBytes repeat) { repeat_ = std::move(repeat); }

    bool generateEnabled() const;
    // The key to make, or absent with `error` set when the two passphrases differ.
    std::optional<Request> request();
    // Keys::generate failed with this message; the sheet stays open and shows it.
    void failed(std::string message) { error_ = std::move(message); }

private:
    std::string type_ = "ed25519";
    int bits_ = 4096;
    std::string name_ = "id_ed25519";
    std::string comment_;
    SecretBytes passphrase_;
    SecretBytes repeat_;
    std::optional<std::string> error_;
};

}  // namespace brivane
