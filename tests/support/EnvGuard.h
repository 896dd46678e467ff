// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sets or clears one environment variable of this process and puts the old value back when
// destroyed. Only while no other thread reads the environment.
#include <cstdlib>
#include <optional>
#include <string>

namespace brivane::test {

class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) old_ = value;
    }
    EnvGuard(const char* name, const std::optional<std::string>& value) : EnvGuard(name) { set(value); }
    ~EnvGuard() { set(old_); }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace brivane::test
