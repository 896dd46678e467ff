// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The id of a process that has ended: what a run that crashed leaves in the names of its files.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brivane::test {

inline pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace brivane::test
