// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one error of the store, formats and importers: it carries a finished user-facing sentence.
#include <stdexcept>
#include <string>

namespace brivane {

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

}  // namespace brivane
