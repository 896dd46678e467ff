// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the application model reaches outside itself, handed over at its creation. The
// application passes the real ones; tests pass fakes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/model/AskpassPort.h"
#include "core/model/ClipboardPort.h"
#include "core/model/ExternalClientPort.h"
#include "core/model/FilePanelsPort.h"
#include "core/model/KeysPort.h"
#include "core/model/SessionFactory.h"

namespace brivane {

class AppLock;
class Settings;

struct ModelServices {
    AppLock* lock = nullptr;          // outlives the model
    Settings* settings = nullptr;     // outlives the model
    std::shared_ptr<AskpassPort> askpass;
    std::shared_ptr<SessionFactory> sessions;
    std::shared_ptr<ExternalClientPort> externalClient;
    // Needed by the key, import and workspace-file commands.
    std::shared_ptr<KeysPort> keys;
    std::shared_ptr<FilePanelsPort> filePanels;
    std::shared_ptr<ClipboardPort> clipboard;
    // Asks the application to quit by its normal path (the test hook's timer).
    std::function<void()> quit;
    // Reads one variable of the process environment; absent when unset.
    std::function<std::optional<std::string>(const std::string& name)> environment;
    // Writes one line to standard output (the test hooks' "TEST " lines).
    std::function<void(const std::string& line)> printLine;
};

}  // namespace brivane
