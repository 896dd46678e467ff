// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plugs SSH terminals into the application: the terminal session maker of the session factory,
// the terminal tab view and the askpass sheet of the main window. Called once, before the
// window is attached to the model. `options` are the sessions' (tests give their own settings).
#include <memory>

#include "sessions/ssh/TerminalSession.h"

namespace brivane {

class AppSessionFactory;
class AskpassServer;
struct WindowViews;

class TerminalParts {
public:
    static void install(AppSessionFactory& sessions, WindowViews& views, std::shared_ptr<AskpassServer> server,
                        TerminalSession::Options options = {});
};

}  // namespace brivane
