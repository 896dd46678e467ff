// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A shared library opened when first needed rather than at start, its symbols bound locally (they
// never stand in for another library's), and kept for the life of the process once it served:
// the GObject types it registers can never go.
//
//   SharedLibrary library("libvte-2.91-gtk4.so.0");
//   library.find("vte_terminal_new", table.vte_terminal_new);
//   if (!library.keep()) g_warning("%s", library.failure().c_str());
#include <gmodule.h>

#include <string>

namespace brivane {

class SharedLibrary {
public:
    // A soname (looked up where the system's libraries are) or a path.
    explicit SharedLibrary(const std::string& file);
    // Closes it unless it was kept.
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Looks `name` up into the function pointer `pointer`; a name it lacks is a failure.
    template <typename Pointer> void find(const char* name, Pointer& pointer) {
        pointer = reinterpret_cast<Pointer>(symbol(name));
    }
    // Keeps it open for the rest of the process when it opened and had every name looked up;
    // false, and `failure()` says why, otherwise.
    bool keep();
    const std::string& failure() const { return failure_; }

private:
    gpointer symbol(const char* name);

    const std::string file_;
    GModule* module_ = nullptr;
    std::string failure_;
    bool kept_ = false;
};

}  // namespace brivane
