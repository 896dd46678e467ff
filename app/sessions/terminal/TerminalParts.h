// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plugs SSH terminals into the application: the terminal session maker of the session factory,
// the terminal tab view and the askpass sheet of the main window. Called once, before the
// window is attached to the model.
#include <memory>

namespace brivane {

class AppSessionFactory;
class AskpassServer;
struct WindowViews;

class TerminalParts {
public:
    static void install(AppSessionFactory& sessions, WindowViews& views, std::shared_ptr<AskpassServer> server);
};

}  // namespace brivane
