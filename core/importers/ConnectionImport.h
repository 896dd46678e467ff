// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads one connection from a file another program saved: Remote Desktop (.rdp), VNC viewer
// (.vnc) or Screen Sharing location (.vncloc). It creates no record and never reads passwords.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/records/Enums.h"

namespace brivane {

class ConnectionImport {
public:
    // One connection found in a file. Ports are 64-bit like the records; the launch check refuses
    // what is not a TCP port.
    struct Found {
        Found(std::string fileName, Proto protocol, std::string address, std::int64_t portNumber,
              std::string user = {},
              std::string windowsDomain = {})
            : name(std::move(fileName)), proto(protocol), host(std::move(address)), port(portNumber),
              username(std::move(user)), domain(std::move(windowsDomain)) {}

        std::string name;  // the file's name without its extension
        Proto proto;
        std::string host;
        std::int64_t port;
        std::string username;
        std::string domain;  // .rdp only

        bool operator==(const Found&) const = default;
    };

    ConnectionImport() = delete;

    // The file name extensions offered when choosing files, in this order.
    static constexpr std::array<std::string_view, 3> extensions{"rdp", "vnc", "vncloc"};

    // Reads the file and picks the reader by its extension ("rdp", "vncloc", anything else is a
    // VNC viewer file). Throws StoreError when the file cannot be read, and
    // "<file name> has no computer address in it." when it yields no host.
    static Found read(const std::filesystem::path& path);

    // The readers take the file's text (or, for .vncloc, its bytes) and never throw: a file that
    // is not of their kind gives no result.
    static std::optional<Found> rdp(std::string_view text, const std::string& name);
    static std::optional<Found> vnc(std::string_view text, const std::string& name);
    static std::optional<Found> vncloc(std::string_view bytes, const std::string& name);

    // "host:port", "[v6]:port" or a bare host; `defaultPort` when no port can be taken from it.
    static std::pair<std::string, std::int64_t> splitHostPort(std::string_view address, std::int64_t defaultPort);
    // A VNC server text: "host::port" is a port, "host:N" with N up to 99 a display (5900 + N).
    static std::pair<std::string, std::int64_t> vncAddress(std::string_view server);
};

}  // namespace brivane
