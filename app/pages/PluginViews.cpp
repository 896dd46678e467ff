// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pages/PluginViews.h"

#include "app/pages/PageTab.h"
#include "app/pages/PluginsView.h"
#include "app/views/WindowViews.h"
#include "sessions/addons/AddOnManager.h"
#include "sessions/remote/ModuleStore.h"

namespace brivane {

void addPluginViews(WindowViews& views) {
    views.tabs.add(TabContentKind::plugins, [](AppModel&, const AppTab&) -> std::unique_ptr<TabView> {
        return std::make_unique<PageTab<PluginsView>>(AddOnManager::shared(), ModuleStore::shared());
    });
}

}  // namespace brivane
