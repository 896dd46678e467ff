// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live VNC and RDP servers that scripts/test-remote-servers.sh starts on 127.0.0.1; absent
// when the tests run without it.
#include <cstdlib>
#include <optional>
#include <string>

namespace brivane::test {

struct RemoteServer {
    std::string host;
    int port = 0;
};

// The server whose address is in <prefix>_HOST and <prefix>_PORT, e.g. "TEST_VNC".
inline std::optional<RemoteServer> remoteServer(const std::string& prefix) {
    const char* host = std::getenv((prefix + "_HOST").c_str());
    const char* port = std::getenv((prefix + "_PORT").c_str());
    if (!host || !port) return std::nullopt;
    return RemoteServer{host, std::atoi(port)};
}

inline std::string noRemoteServerReason(const std::string& prefix) {
    return prefix + "_HOST and " + prefix +
           "_PORT are not set: run the tests through scripts/test.sh, which starts the VNC and RDP test servers";
}

}  // namespace brivane::test
