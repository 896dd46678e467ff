// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answers the "brivane-web:" requests of one remote tab's page with the files of its module's
// installed folder, looked up anew for every request. The host part of the address is not
// looked at; a path that leaves the folder, or a file that cannot be read, gets no answer.
//
//   WebFiles files(Module::ironRDP);
//   if (auto answer = files.answer("brivane-web://app/rdp.html")) serve(answer->bytes, answer->mimeType);
#include <filesystem>
#include <optional>
#include <string>

#include "sessions/remote/Module.h"

namespace brivane {

class WebFiles {
public:
    struct Answer {
        std::string bytes;
        std::string mimeType;
    };

    explicit WebFiles(Module module) : module_(module) {}

    const Module& module() const { return module_; }
    // The file the address names, read whole, with its type; none when it cannot be answered.
    std::optional<Answer> answer(const std::string& uri) const;

    // By the file name's extension, case-sensitive; "application/octet-stream" for the rest.
    static std::string mimeType(const std::filesystem::path& file);
    // `folder` with the decoded URL path appended, standardized; none when it lies outside.
    static std::optional<std::filesystem::path> confine(const std::filesystem::path& folder, const std::string& path);

private:
    Module module_;
};

}  // namespace brivane
