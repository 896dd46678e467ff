// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessions/terminal/VteLibrary.h"

#include <gmodule.h>

#include <mutex>

namespace brivane {
namespace {

// The library the header was written for: version 2.91 of the API for GTK 4, ABI 0.
constexpr const char* kLibrary = "libvte-2.91-gtk4.so.0";

struct Loaded {
    VteLibrary functions;
    bool ok = false;
    std::string failure;
};

Loaded load() {
    Loaded loaded;
    GModule* module = g_module_open(kLibrary, G_MODULE_BIND_LOCAL);
    if (!module) {
        loaded.failure = g_module_error();
        return loaded;
    }
    auto find = [&](const char* name, auto& pointer) {
        gpointer symbol = nullptr;
        if (!g_module_symbol(module, name, &symbol) || !symbol) {
            if (loaded.failure.empty()) loaded.failure = std::string(kLibrary) + " has no " + name;
            return;
        }
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(symbol);
    };
#define BRIVANE_VTE_FIND(name) find(#name, loaded.functions.name);
    BRIVANE_VTE_FUNCTIONS(BRIVANE_VTE_FIND)
#undef BRIVANE_VTE_FIND
    if (!loaded.failure.empty()) {
        g_module_close(module);
        return loaded;
    }
    // Its types stay registered with GObject: it can never be unloaded.
    g_module_make_resident(module);
    loaded.ok = true;
    return loaded;
}

const Loaded& loadedOnce() {
    static std::once_flag once;
    static Loaded* loaded = nullptr;
    std::call_once(once, [] { loaded = new Loaded(load()); });
    return *loaded;
}

}  // namespace

const VteLibrary* VteLibrary::get() {
    const Loaded& loaded = loadedOnce();
    return loaded.ok ? &loaded.functions : nullptr;
}

std::string VteLibrary::failure() { return loadedOnce().failure; }

}  // namespace brivane
