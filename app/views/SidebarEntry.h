// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the sidebar's list model: a thin object holding the row's drawn state. A bound row
// widget listens to `signalChanged` and draws the entry again.
#include <glibmm/object.h>
#include <sigc++/signal.h>

#include "app/views/SidebarItem.h"

namespace brivane {

class SidebarEntry : public Glib::Object {
public:
    static Glib::RefPtr<SidebarEntry> create(SidebarItem item);

    const SidebarItem& item() const { return item_; }
    // Replaces what the row draws and tells a bound widget when it differs.
    void update(SidebarItem item);
    sigc::signal<void()>& signalChanged() { return changed_; }

protected:
    explicit SidebarEntry(SidebarItem item);

private:
    SidebarItem item_;
    sigc::signal<void()> changed_;
};

}  // namespace brivane
