// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small enumerations of the records. Each is stored by its case name and read back by an
// exact, case-sensitive match; an unknown name reads as no value.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brivane {

enum class Proto { rdp, vnc, ssh, sftp };
enum class AuthMethod { key, password, agent };
enum class RdpClient { embedded, freerdp, rdpfile };
enum class VncClient { embedded, screensharing };
enum class SecretKind { password, passphrase };
enum class DocFormat { local, brivane, rtsz };

inline constexpr std::array kAllProtos{Proto::rdp, Proto::vnc, Proto::ssh, Proto::sftp};
inline constexpr std::array kAllAuthMethods{AuthMethod::key, AuthMethod::password, AuthMethod::agent};
inline constexpr std::array kAllRdpClients{RdpClient::embedded, RdpClient::freerdp, RdpClient::rdpfile};
inline constexpr std::array kAllVncClients{VncClient::embedded, VncClient::screensharing};

std::string_view name(Proto value);
std::string_view name(AuthMethod value);
std::string_view name(RdpClient value);
std::string_view name(VncClient value);
std::string_view name(SecretKind value);
std::string_view name(DocFormat value);

// Read a stored name: `enumFromName<Proto>("ssh")`.
template <typename E> std::optional<E> enumFromName(std::string_view stored);

int defaultPort(Proto proto);
bool isSshLike(Proto proto);

}  // namespace brivane
