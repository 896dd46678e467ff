// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the terminal tab shows and does besides the terminal: the closed panel with the
// session's message, Reconnect with the saved connection of the moment, and Close Tab.
#include <memory>
#include <string>

#include "core/model/AppModel.h"

namespace brivane {

class TerminalTabLogic {
public:
    TerminalTabLogic(AppModel& model, std::shared_ptr<TerminalSessionPort> session, TabId tabId);

    // The closed panel shows while the session is closed.
    bool showsPanel() const;
    // The closed status's text, verbatim.
    std::string message() const;
    // Starts the session again with the connection as saved now, with a fresh askpass context;
    // nothing when the connection is gone.
    void reconnect();
    // Closes the tab through the model (which stops the session); nothing when it is gone.
    void closeTab();

private:
    AppModel& model_;
    std::shared_ptr<TerminalSessionPort> session_;
    const TabId tabId_;
};

}  // namespace brivane
