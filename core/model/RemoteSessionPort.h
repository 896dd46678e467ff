// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One RDP or embedded-VNC tab's session as the model sees it. The session reads its login and
// saved password through the model and marks its connection connected itself.
namespace brivane {

class RemoteSessionPort {
public:
    virtual ~RemoteSessionPort() = default;

    // Starts connecting; with false and a saved password an RDP session connects at once.
    virtual void start(bool askPassword) = 0;
    // Stops the page's client and the local relay.
    virtual void stop() = 0;
};

}  // namespace brivane
