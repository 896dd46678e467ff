// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes every file write of this process beyond `bytes` fail while it lives, as a full disk
// would; works for root too, where permissions do not stop a write.
#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace brivane::test {

class WriteFailure {
public:
    explicit WriteFailure(std::size_t bytes = 64) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &oldAction_);
        ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
        struct rlimit small = oldLimit_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~WriteFailure() {
        ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    WriteFailure(const WriteFailure&) = delete;
    WriteFailure& operator=(const WriteFailure&) = delete;

private:
    struct sigaction oldAction_ {};
    struct rlimit oldLimit_ {};
};

}  // namespace brivane::test
