// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells when the screen locks: logind's Lock signal or LockedHint of this process's session on
// the system bus, and ActiveChanged(true) of the freedesktop or GNOME screen saver on the
// session bus. A bus that is missing is simply not watched. Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace brivane {

class ScreenLockObserver {
public:
    // Bus addresses; empty means the usual session or system bus.
    struct Buses {
        std::string session;
        std::string system;
    };

    explicit ScreenLockObserver(std::function<void()> onLocked, Buses buses = {});
    ~ScreenLockObserver();
    ScreenLockObserver(const ScreenLockObserver&) = delete;
    ScreenLockObserver& operator=(const ScreenLockObserver&) = delete;

    // How many signal subscriptions are active: up to two screen savers and two logind signals.
    int watching() const;

    struct Core;  // shared with the bus callbacks, which may outlive the observer

private:
    std::shared_ptr<Core> core_;
};

}  // namespace brivane
