// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Workspace files handed to the application (by the file manager, or by a second `brivane`
// command passing its files to the running one) wait here, in order, until the model has
// started and can open them.
#include <filesystem>
#include <functional>
#include <vector>

namespace brivane {

class AppDelegate {
public:
    // Opens one handed-over file in the model: the store opens it, the sidebar shows and selects
    // it, and failures become the model's error toast.
    using Opener = std::function<void(const std::filesystem::path& file)>;

    // Files handed over, at launch or later: queued, then opened when the model can.
    void openFiles(const std::vector<std::filesystem::path>& files);
    // The model has started: every file waiting is opened now, and later ones at once.
    void modelStarted(Opener opener);
    const std::vector<std::filesystem::path>& pending() const { return pending_; }

private:
    void openPending();

    Opener opener_;
    std::vector<std::filesystem::path> pending_;
};

}  // namespace brivane
