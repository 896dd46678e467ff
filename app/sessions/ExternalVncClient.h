// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "External VNC viewer": a VNC connection set to it opens vnc://[user@]host:port with the
// desktop's default handler for such addresses, in a window of its own. No password goes into
// the address.
#include <optional>
#include <string>

#include "core/model/ExternalClientPort.h"

namespace brivane {

class ExternalVncClient : public ExternalClientPort {
public:
    std::optional<std::string> screenSharing(const Conn& login) override;

    // The address for a login: the user only when there is one, an IPv6 host in brackets, the
    // user escaped; none when no host is given.
    static std::optional<std::string> address(const Conn& login);
};

}  // namespace brivane
