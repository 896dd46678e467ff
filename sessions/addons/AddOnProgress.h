// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress estimate of an add-on job: what Homebrew's status lines tell, what the download
// cache shows, and the fraction they give. The estimate only ever grows and stops at 0.99; the
// job ends when Homebrew exits, never by reaching 1.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "sessions/addons/AddOnJob.h"

namespace brivane {

class AddOnProgress {
public:
    static constexpr double kCap = 0.99;

    // Downloads in the cache since the job started.
    struct CacheActivity {
        int finished = 0;
        std::int64_t partialBytes = 0;
    };

    // Takes one chunk of Homebrew's output: status lines ("==>", "Error", "installer:") become
    // the job's line and may tell the number of formulas, an installed dependency or that
    // installing began. Lines are not joined across chunks.
    static void take(AddOnJob& job, std::string_view chunk);
    // The fraction the job's state gives now, before it is merged into `progress`.
    static double candidate(const AddOnJob& job, const CacheActivity& cache, double elapsedSeconds);
    // Merges a candidate: never below the old progress, never above the cap.
    static void merge(AddOnJob& job, double candidate);
    // Entries of the download folder modified at or after `since`: ".incomplete" files add their
    // size, ".json" and ".rb" files count nothing, any other file is a finished download.
    static CacheActivity cacheActivity(const std::filesystem::path& downloads,
                                       std::chrono::system_clock::time_point since);
};

}  // namespace brivane
