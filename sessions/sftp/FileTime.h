// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file's time from seconds since 1970 and nanoseconds, as an entry's `modified`. The clock
// counts nanoseconds in 64 bits (years 1677 to 2262): a time outside that range gives no date
// instead of a wrapped one.
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace brivane {

inline std::optional<std::chrono::system_clock::time_point> fileTime(std::int64_t seconds,
                                                                     std::int64_t nanoseconds = 0) {
    using Tick = std::chrono::system_clock::duration;
    constexpr std::int64_t perSecond = std::chrono::duration_cast<Tick>(std::chrono::seconds(1)).count();
    constexpr std::int64_t limit = std::numeric_limits<Tick::rep>::max() / perSecond - 1;
    if (seconds > limit || seconds < -limit) return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<Tick>(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

}  // namespace brivane
