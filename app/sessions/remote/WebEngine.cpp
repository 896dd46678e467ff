// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessions/remote/WebEngine.h"

#include <gmodule.h>

#include <mutex>

namespace brivane {
namespace fs = std::filesystem;
namespace {

constexpr const char* kModuleFile = "libbrivane-webkit.so";

struct Loaded {
    BrivaneNewWebPage newPage = nullptr;
    std::string failure;
};

Loaded load() {
    Loaded loaded;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    for (const fs::path& file : WebEngine::candidates(error ? fs::path() : executable)) {
        if (!fs::is_regular_file(file, error)) continue;
        // Local binding: its symbols never stand in for the executable's own.
        GModule* module = g_module_open(file.c_str(), G_MODULE_BIND_LOCAL);
        if (!module) {
            loaded.failure = g_module_error();
            return loaded;
        }
        gpointer symbol = nullptr;
        if (!g_module_symbol(module, BRIVANE_NEW_WEB_PAGE_SYMBOL, &symbol) || !symbol) {
            loaded.failure = file.string() + " is not Brivane's WebKit module";
            g_module_close(module);
            return loaded;
        }
        // Its types stay registered with GObject: it can never be unloaded.
        g_module_make_resident(module);
        loaded.newPage = reinterpret_cast<BrivaneNewWebPage>(symbol);
        return loaded;
    }
    loaded.failure = std::string(kModuleFile) + " is not installed";
    return loaded;
}

const Loaded& loadedOnce() {
    static std::once_flag once;
    static Loaded* loaded = nullptr;
    std::call_once(once, [] { loaded = new Loaded(load()); });
    return *loaded;
}

}  // namespace

std::vector<fs::path> WebEngine::candidates(const fs::path& executable) {
    std::vector<fs::path> places;
    if (!executable.empty())
        places.push_back(
            (executable.parent_path().parent_path() / BRIVANE_INSTALL_LIBDIR / "brivane" / kModuleFile).lexically_normal());
    places.emplace_back(BRIVANE_BUILD_WEBKIT_MODULE);
    return places;
}

std::shared_ptr<WebPage> WebEngine::newPage(const Module& module) {
    const Loaded& loaded = loadedOnce();
    if (!loaded.newPage) return nullptr;
    return std::shared_ptr<WebPage>(loaded.newPage([files = WebFiles(module)](const std::string& uri) {
        return files.answer(uri);
    }));
}

std::string WebEngine::failure() { return loadedOnce().failure; }

}  // namespace brivane
