// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the views of tab contents come from: each part of the application registers a maker for
// its kind of content (the terminal for terminal sessions, the file transfer view, the pages).
// A page without a maker shows an empty page with its title; a session tab without its view
// shows an empty area.
//
//   views.tabs.add(TabContentKind::terminal, [](AppModel& model, const AppTab& tab) {
//       return std::make_unique<TerminalTabView>(model, model.terminal(tab));
//   });
#include <functional>
#include <map>
#include <memory>

#include "app/views/TabContentChoice.h"
#include "app/views/TabView.h"
#include "core/model/AppTab.h"

namespace brivane {

class AppModel;

class TabViews {
public:
    using Maker = std::function<std::unique_ptr<TabView>(AppModel& model, const AppTab& tab)>;

    void add(TabContentKind kind, Maker maker) { makers_[kind] = std::move(maker); }
    bool has(TabContentKind kind) const { return makers_.count(kind) > 0; }
    // The view for the tab: the registered one, else the stand-in.
    std::unique_ptr<TabView> make(TabContentKind kind, AppModel& model, const AppTab& tab) const;

private:
    std::map<TabContentKind, Maker> makers_;
};

}  // namespace brivane
