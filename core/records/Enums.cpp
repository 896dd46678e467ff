// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/records/Enums.h"

#include <utility>

namespace brivane {
namespace {

// Each table pairs an enumerator with its stored name. Both lookups scan it linearly, which suits
// the two to four entries each table holds.
template <typename E, std::size_t N>
using NameTable = std::array<std::pair<E, std::string_view>, N>;

constexpr NameTable<Proto, 4> kProtoNames{{{Proto::rdp, "rdp"}, {Proto::vnc, "vnc"}, {Proto::ssh, "ssh"}, {Proto::sftp, "sftp"}}};
constexpr NameTable<AuthMethod, 3> kAuthNames{{{AuthMethod::key, "key"}, {AuthMethod::password, "password"}, {AuthMethod::agent, "agent"}}};
constexpr NameTable<RdpClient, 3> kRdpNames{{{RdpClient::embedded, "embedded"}, {RdpClient::freerdp, "freerdp"}, {RdpClient::rdpfile, "rdpfile"}}};
constexpr NameTable<VncClient, 2> kVncNames{{{VncClient::embedded, "embedded"}, {VncClient::screensharing, "screensharing"}}};
constexpr NameTable<SecretKind, 2> kSecretNames{{{SecretKind::password, "password"}, {SecretKind::passphrase, "passphrase"}}};
constexpr NameTable<DocFormat, 3> kFormatNames{{{DocFormat::local, "local"}, {DocFormat::brivane, "brivane"}, {DocFormat::rtsz, "rtsz"}}};

// A value found in no table entry, such as an out-of-range cast, gives an empty view rather than
// throwing.
template <typename E, std::size_t N>
std::string_view lookupName(const NameTable<E, N>& table, E value) {
    for (const auto& [e, n] : table)
        if (e == value) return n;
    return {};
}

// Matching is exact and case-sensitive. "SSH" yields no value, and so does an empty string unless
// a table stores one.
template <typename E, std::size_t N>
std::optional<E> lookupValue(const NameTable<E, N>& table, std::string_view stored) {
    for (const auto& [e, n] : table)
        if (n == stored) return e;
    return std::nullopt;
}

}  // namespace

std::string_view name(Proto value) { return lookupName(kProtoNames, value); }
std::string_view name(AuthMethod value) { return lookupName(kAuthNames, value); }
std::string_view name(RdpClient value) { return lookupName(kRdpNames, value); }
std::string_view name(VncClient value) { return lookupName(kVncNames, value); }
std::string_view name(SecretKind value) { return lookupName(kSecretNames, value); }
std::string_view name(DocFormat value) { return lookupName(kFormatNames, value); }

// Each specialization ties the template declared in the header to one table. A type without a
// specialization here has no definition to link against.
template <> std::optional<Proto> enumFromName<Proto>(std::string_view s) { return lookupValue(kProtoNames, s); }
template <> std::optional<AuthMethod> enumFromName<AuthMethod>(std::string_view s) { return lookupValue(kAuthNames, s); }
template <> std::optional<RdpClient> enumFromName<RdpClient>(std::string_view s) { return lookupValue(kRdpNames, s); }
template <> std::optional<VncClient> enumFromName<VncClient>(std::string_view s) { return lookupValue(kVncNames, s); }
template <> std::optional<SecretKind> enumFromName<SecretKind>(std::string_view s) { return lookupValue(kSecretNames, s); }

// RDP's 3389 and VNC's 5900 are their usual ports; ssh and sftp share 22. The return after the
// switch covers a value outside the four enumerators.
int defaultPort(Proto proto) {
    switch (proto) {
        case Proto::rdp: return 3389;
        case Proto::vnc: return 5900;
        case Proto::ssh:
        case Proto::sftp: return 22;
    }
    return 22;
}

// sftp counts as ssh-like, matching its shared default port.
bool isSshLike(Proto proto) { return proto == Proto::ssh || proto == Proto::sftp; }

}  // namespace brivane
