// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's own VNC viewer, for connections set to the external client.
#include <optional>
#include <string>

#include "core/records/Conn.h"

namespace brivane {

class ExternalClientPort {
public:
    virtual ~ExternalClientPort() = default;

    // Opens vnc://[user@]host:port for the login with the default handler. Absent when it was
    // handed over (or no address could be formed); otherwise the sentence to show the user.
    virtual std::optional<std::string> screenSharing(const Conn& login) = 0;
};

}  // namespace brivane
