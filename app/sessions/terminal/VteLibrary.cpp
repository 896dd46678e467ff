// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessions/terminal/VteLibrary.h"

#include "core/util/SharedLibrary.h"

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
    SharedLibrary library(kLibrary);
#define BRIVANE_VTE_FIND(name) library.find(#name, loaded.functions.name);
    BRIVANE_VTE_FUNCTIONS(BRIVANE_VTE_FIND)
#undef BRIVANE_VTE_FIND
    loaded.ok = library.keep();
    loaded.failure = library.failure();
    return loaded;
}

// Loaded on the first call, by whichever thread makes it.
const Loaded& loadedOnce() {
    static const Loaded loaded = load();
    return loaded;
}

}  // namespace

const VteLibrary* VteLibrary::get() {
    const Loaded& loaded = loadedOnce();
    return loaded.ok ? &loaded.functions : nullptr;
}

std::string VteLibrary::failure() { return loadedOnce().failure; }

}  // namespace brivane
