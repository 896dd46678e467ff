// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a whole file so that readers see the old content or the new, never a part: a temporary
// file beside the destination (".<name>.<pid>.tmp") with `mode` from its creation, flushed, then
// renamed over the destination. A symbolic link at the destination stays: the file it points to
// is replaced. On failure the destination is untouched and StoreError names the file. Temporary
// files of that destination left by writers that have ended are removed first.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace brivane {

void writeAtomic(const std::string& data, const std::filesystem::path& destination, mode_t mode);

}  // namespace brivane
