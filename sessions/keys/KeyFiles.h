// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model's view of the user's SSH key files: the key pairs in $HOME/.ssh, read with
// ssh-keygen each time.
#include "core/model/KeysPort.h"

namespace brivane {

class KeyFiles : public KeysPort {
public:
    std::vector<SshKey> list() override;
};

}  // namespace brivane
