// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web view of a remote tab as its session drives it: the module's page, the JavaScript it
// runs there, and the desktop's clipboard. The application implements it with WebKitGTK; tests
// with a fake that records what the session asked for.
#include <functional>
#include <string>

namespace brivane {

class RemotePage {
public:
    virtual ~RemotePage() = default;

    // Loads the page at `uri` (a "brivane-web:" address of the session's module).
    virtual void load(const std::string& uri) = 0;
    // Runs one statement; results and errors are not looked at.
    virtual void evaluate(const std::string& script) = 0;
    // Lets the page read the clipboard once, for the paste that follows.
    virtual void allowClipboardRead() = 0;
    // The clipboard's plain text (empty when it holds none), on a later turn of the main loop.
    virtual void readClipboard(std::function<void(const std::string& text)> done) = 0;
    // Replaces the clipboard's content with plain text.
    virtual void writeClipboard(const std::string& text) = 0;
};

}  // namespace brivane
