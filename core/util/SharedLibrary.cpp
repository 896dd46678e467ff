// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util/SharedLibrary.h"

namespace brivane {

SharedLibrary::SharedLibrary(const std::string& file) : file_(file), module_(g_module_open(file.c_str(), G_MODULE_BIND_LOCAL)) {
    if (!module_) failure_ = g_module_error();
}

SharedLibrary::~SharedLibrary() {
    if (module_ && !kept_) g_module_close(module_);
}

gpointer SharedLibrary::symbol(const char* name) {
    gpointer found = nullptr;
    if (module_ && (!g_module_symbol(module_, name, &found) || !found) && failure_.empty())
        failure_ = file_ + " has no " + name;
    return found;
}

bool SharedLibrary::keep() {
    if (!module_ || !failure_.empty()) return false;
    g_module_make_resident(module_);
    kept_ = true;
    return true;
}

}  // namespace brivane
