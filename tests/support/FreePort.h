// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loopback TCP port that nobody listens on at the moment: bound, then let go. Another program
// may take it before the test does; tests that start a server on it wait for the server.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brivane::test {

inline int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace brivane::test
