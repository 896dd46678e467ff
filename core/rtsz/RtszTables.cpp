// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/rtsz/RtszTables.h"

#include <string>
#include <utility>

#include "core/rtsz/RtszFile.h"

namespace brivane::rtsz {

namespace {

// protoForTag walks this table in order. Two tags map to sftp, so a file-transfer object read with
// either tag becomes sftp, but tagForProto always writes the first of the two.
constexpr std::array<std::pair<std::string_view, Proto>, 5> kKinds{{
    {"RoyalRDSConnection", Proto::rdp},
    {"RoyalVNCConnection", Proto::vnc},
    {"RoyalSSHConnection", Proto::ssh},
    {"RoyalFileTransferConnection", Proto::sftp},
    {"RtszFileTransferConnection", Proto::sftp},
}};

// An absent field counts as false, because the empty optional makes isTrue return false.
bool flag(const RObject& object, std::string_view field) {
    const auto value = object.get(field);
    return isTrue(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

}  // namespace

std::optional<Proto> protoForTag(std::string_view tag) {
    for (const auto& [t, p] : kKinds)
        if (t == tag) return p;
    return std::nullopt;
}

std::string_view tagForProto(Proto proto) {
    switch (proto) {
        case Proto::rdp: return "RoyalRDSConnection";
        case Proto::vnc: return "RoyalVNCConnection";
        case Proto::ssh: return "RoyalSSHConnection";
        case Proto::sftp: return "RoyalFileTransferConnection";
    }
    // This line runs only if proto holds a value outside the four handled enumerators, and it
    // falls back to the SSH tag.
    return "RoyalSSHConnection";
}

std::string_view portField(Proto proto) {
    switch (proto) {
        case Proto::rdp: return "RDPPort";
        case Proto::vnc: return "VNCPort";
        case Proto::ssh:
        case Proto::sftp: return "Port";
    }
    return "Port";
}

bool isTrue(const std::optional<std::string_view>& value) {
    // Only a four-byte value can equal "true", so values like " true" or "TRUE1" fail before any
    // copy is made. The lowercasing below covers ASCII letters only.
    if (!value || value->size() != 4) return false;
    std::string lower(*value);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "true";
}

std::optional<Proto> supported(const RObject& object) {
    const auto proto = protoForTag(object.tag);
    if (!proto) return std::nullopt;
    // The Telnet and serial-port flags are consulted only for SSH-tagged objects; such an object
    // is not shown.
    if (*proto == Proto::ssh && (flag(object, "IsTelnetConnection") || flag(object, "IsSerialPortConnection")))
        return std::nullopt;
    // Templates are dropped for every protocol, after the protocol check.
    if (flag(object, "IsConnectionTemplate")) return std::nullopt;
    return proto;
}

}  // namespace brivane::rtsz
