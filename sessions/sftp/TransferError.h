// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file-transfer failure: `what()` is one finished sentence for the user, shown as it is.
#include <stdexcept>
#include <string>

namespace brivane {

class TransferError : public std::runtime_error {
public:
    explicit TransferError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

}  // namespace brivane
