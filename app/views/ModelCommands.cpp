// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/ModelCommands.h"

#include "core/model/AppModel.h"

namespace brivane {

ModelCommands ModelCommands::of(AppModel&) {
    // TODO(window): wire the record and workspace commands once the model has them.
    return {};
}

}  // namespace brivane
