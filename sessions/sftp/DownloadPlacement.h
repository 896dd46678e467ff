// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Puts a finished download where the user asked for it. sftp writes into a fresh private folder
// inside the destination (`staging()`), so nothing under a real name is ever half written; then
// each entry is renamed into place without replacing anything: a folder that exists takes the
// new entries in, a file whose name is taken waits for the user's Replace or Skip, and anything
// else that is in the way (a folder for a file, a file or link for a folder) is left out with the
// "already exists" sentence. A link at the destination is replaced as a link, never written
// through. Main context or worker, one thread at a time; the staging folder goes with the object.
//
//   auto placement = DownloadPlacement::make("/home/me/Downloads");  // throws TransferError
//   client.download(items, placement->staging());
//   while (auto clash = placement->next()) placement->resolve(userSaysReplace(*clash));
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivane {

class DownloadPlacement {
public:
    // A file whose name is taken, in a folder of the destination.
    struct Clash {
        std::string name;
        std::string folder;
    };

    // Makes the staging folder (mode 0700) inside `destination`.
    static std::shared_ptr<DownloadPlacement> make(const std::string& destination);
    // Removes the staging folder and whatever is still in it.
    ~DownloadPlacement();
    DownloadPlacement(const DownloadPlacement&) = delete;
    DownloadPlacement& operator=(const DownloadPlacement&) = delete;

    const std::string& staging() const { return staging_; }
    // Places entries until one needs the user's word; returns that clash, or nothing when all
    // that could be placed is.
    std::optional<Clash> next();
    // The answer to the clash next() returned: replace the file there, or leave this one out.
    void resolve(bool replace);
    // One sentence for each entry that was left out without a question, in order.
    const std::vector<std::string>& problems() const { return problems_; }
    // Removes one entry of the staging folder unplaced: what arrived in part.
    void discard(const std::string& name);
    // Removes the staging folder with what was not placed; done by the destructor otherwise.
    void finish();

private:
    DownloadPlacement(std::string destination, std::string staging);

    struct Level {
        std::string from;
        std::string to;
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    void enter(const std::string& from, const std::string& to);

    std::string destination_;
    std::string staging_;
    bool started_ = false;
    std::vector<Level> levels_;  // folders being merged, innermost last
    std::optional<std::pair<std::string, std::string>> pending_;  // the clash's entry and its target
    std::vector<std::string> problems_;
};

}  // namespace brivane
