// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's open and save file choosers as the model sees them. Both answer later, on the
// main context, exactly once per request; the model continues the command in the answer.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivane {

class FilePanelsPort {
public:
    struct OpenRequest {
        std::string title;
        std::string message;  // an explanation under the title, when the chooser can show one
        std::string button;   // the accepting button's label
        bool multiple = false;
        bool showHidden = false;
        std::vector<std::string> extensions;  // lower case, no dot; empty: every file
        std::optional<std::filesystem::path> folder;
    };
    // One choice of the save chooser's format option.
    struct Format {
        std::string label;
        std::string extension;  // lower case, no dot
    };
    struct SaveRequest {
        std::string title;
        std::string button;
        std::string name;  // the suggested file name, with the first format's extension
        std::optional<std::filesystem::path> folder;
        std::vector<Format> formats;  // the first one chosen at the start
    };
    struct SaveAnswer {
        std::filesystem::path path;
        std::size_t format = 0;  // index into SaveRequest::formats
    };
    // The chosen files in the chooser's order; none when cancelled.
    using Opened = std::function<void(std::vector<std::filesystem::path> chosen)>;
    // Absent when cancelled.
    using Saved = std::function<void(std::optional<SaveAnswer> answer)>;

    virtual ~FilePanelsPort() = default;
    virtual void open(OpenRequest request, Opened opened) = 0;
    virtual void save(SaveRequest request, Saved saved) = 0;
};

}  // namespace brivane
