// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/keys/KeyFiles.h"

#include "sessions/keys/Keys.h"

namespace brivane {

std::vector<SshKey> KeyFiles::list() { return Keys::list(); }

}  // namespace brivane
