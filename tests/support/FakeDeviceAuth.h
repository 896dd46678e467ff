// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stands in for the login-password check: records the question and answers when told to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/secrets/DeviceAuth.h"

namespace brivane::test {

class FakeDeviceAuth : public DeviceAuth {
public:
    std::optional<std::string> unavailableReason() const override { return unavailable; }
    void authenticate(const Question& question, Done done) override {
        questions.push_back(question);
        pending = std::move(done);
    }
    void answer(Outcome outcome, std::optional<std::string> message = std::nullopt) {
        ASSERT_TRUE(pending) << "nobody asked";
        auto done = std::move(pending);
        pending = nullptr;
        done({outcome, std::move(message)});
    }

    std::optional<std::string> unavailable;
    std::vector<Question> questions;
    Done pending;
};

}  // namespace brivane::test
