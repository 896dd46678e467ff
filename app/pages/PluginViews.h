// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Registers the Plugins page with the main window, over the application's one add-on manager and
// module store.
namespace brivane {

struct WindowViews;

void addPluginViews(WindowViews& views);

}  // namespace brivane
