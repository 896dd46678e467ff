// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the timing programs that need a display share: the check for one, the number of rounds
// given on the command line, and the median of the times.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace brivane::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The rounds asked for as the first argument, else `fallback`. Without a display it says how to
// run the program and ends it with status 2.
inline int displayRounds(int argc, char** argv, int fallback) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "no display: run it as  bash tests/app/display-run.sh %s\n", argv[0]);
        std::exit(2);
    }
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : fallback;
}

}  // namespace brivane::bench
