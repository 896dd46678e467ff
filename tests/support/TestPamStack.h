// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PAM configuration of our own whose service accepts exactly one password: pam_exec hands the
// typed password to a script, and a failure there ends in pam_deny's "wrong password".
#include <filesystem>
#include <optional>
#include <string>

#include "core/secrets/PamDeviceAuth.h"
#include "support/TempDir.h"

namespace brivane::test {

inline const std::filesystem::path kPamExec = "/usr/lib/x86_64-linux-gnu/security/pam_exec.so";

// Writes the stack under `dir` for `service`; absent when pam_exec is not installed.
inline std::optional<PamDeviceAuth::Options> writeTestPamStack(const std::filesystem::path& dir,
                                                               const std::string& service = "brivane") {
    namespace fs = std::filesystem;
    if (!fs::exists(kPamExec)) return std::nullopt;
    const fs::path script = dir / "check.sh";
    writeFile(script, "#!/bin/sh\nIFS= read -r typed\n[ \"$typed\" = 'right horse' ]\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(dir / "pam.d");
    writeFile(dir / "pam.d" / service,
              "auth [success=1 default=ignore] pam_exec.so expose_authtok quiet " + script.string() +
                  "\nauth requisite pam_deny.so\nauth required pam_permit.so\naccount required pam_permit.so\n");
    PamDeviceAuth::Options options;
    options.configDir = dir / "pam.d";
    options.user = "nobody";
    return options;
}

}  // namespace brivane::test
