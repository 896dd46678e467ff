// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The object tags and field names of the .rtsz format that the mapping understands.
#include <array>
#include <optional>
#include <string_view>

#include "core/records/Enums.h"

namespace brivane {

struct RObject;

namespace rtsz {

// Protocol of a connection object's tag. The format's own tag for file transfer is
// "RoyalFileTransferConnection"; "RtszFileTransferConnection" is read as well.
std::optional<Proto> protoForTag(std::string_view tag);
// Tag written for a new connection object.
std::string_view tagForProto(Proto proto);
// Field that holds the port of each protocol.
std::string_view portField(Proto proto);
// Fields that may name a private key file, in the order they are consulted.
inline constexpr std::array<std::string_view, 4> kKeyFields{"CredentialKeyFile", "PrivateKeyFile",
                                                            "CredentialPrivateKeyFile", "KeyFile"};
// The protocol of a connection object that is shown: not a template, and for SSH not a Telnet
// or serial-port connection.
std::optional<Proto> supported(const RObject& object);
// A flag field holds "true" in any mix of capital and small letters.
bool isTrue(const std::optional<std::string_view>& value);

}  // namespace rtsz
}  // namespace brivane
