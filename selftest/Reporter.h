// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Prints one PASS or FAIL line per check on standard output and counts the failures. A group of
// steps that throws ends with one FAIL line under the group's name; the run goes on.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace brivane {

class Reporter {
public:
    explicit Reporter(std::ostream& out) : out_(out) {}

    void check(const std::string& name, bool ok, const std::string& detail = {});
    // Runs `steps`; the first exception ends them with "FAIL <name> — <description>".
    void group(const std::string& name, const std::function<void()>& steps);
    // Diagnostic lines (not checks): written as they are, counting nothing.
    void line(const std::string& text);

    int failures() const { return failures_; }
    // "ALL PASS" or "<n> FAILED"; returns the exit code (0 or 1).
    int summary();

private:
    std::ostream& out_;
    int failures_ = 0;
};

// The list notation of the self-test: ["a", "b \"quoted\""].
std::string listNotation(const std::vector<std::string>& items);

}  // namespace brivane
