// TEMPORARY: replaced once the foreign format and the vault land.
#include "core/store/Store.h"
#include "core/records/StoreError.h"
namespace brivane {
// Every path and its bytes count as not foreign here, so no file is treated as an .rtsz workspace
// when it is read.
bool Store::looksForeign(const std::filesystem::path&, const std::string&) { return false; }
DocPtr Store::readForeignWorkspace(const std::string&, const std::filesystem::path&) const { throw StoreError("x"); }
// Writing a foreign workspace always throws StoreError here, so no .rtsz file is written.
void Store::persistRtsz(DocState&) { throw StoreError("x"); }
void Store::onLocalLoaded() {}
DocPtr Store::newForeignWorkspace(const std::string&, const std::filesystem::path&) const { throw StoreError("x"); }
// Takes no action: the password and the remember flag are ignored, and the workspace's secrets
// stay as they were.
void Store::protect(DocState&, const std::optional<std::string>&, bool) {}
void Store::unlockRememberedPassword(DocState&) {}
}
