// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding widgets in a window as the desktop tests need them: by name, depth first.
#include <gtk/gtk.h>

#include <string_view>

namespace brivane::test {

inline GtkWidget* findNamed(GtkWidget* root, std::string_view name) {
    if (!root) return nullptr;
    if (name == gtk_widget_get_name(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findNamed(child, name)) return found;
    return nullptr;
}

}  // namespace brivane::test
