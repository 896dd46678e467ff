// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "brivane-web" URL scheme of the web views of remote tabs. WebKit takes one handler per
// scheme and web context, so one handler serves every view: each request goes to the answerer the
// requesting view was bound to, and a view that is not bound gets nothing.
#include <webkit/webkit.h>

#include "app/sessions/remote/WebPage.h"

namespace brivane {

class WebFilesScheme {
public:
    static constexpr const char* kScheme = "brivane-web";

    // Registers the scheme on the context, once; secure and CORS-enabled, so that module pages
    // may load ES modules and WebAssembly.
    static void registerOn(WebKitWebContext* context);
    // The view's requests are answered by `files` until it goes.
    static void bind(WebKitWebView* view, WebPage::FileAnswerer files);
};

}  // namespace brivane
