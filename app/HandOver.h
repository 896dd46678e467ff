// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opens one workspace file handed to the application (by the file manager or a second `brivane`
// command) once the model has started: the store opens and remembers it, the sidebar opens and
// selects it, and a workspace whose password is not remembered asks for it. A file that cannot
// be opened becomes an error toast with the store's sentence.
#include <filesystem>

namespace brivane {

class AppModel;

class HandOver {
public:
    static void open(AppModel& model, const std::filesystem::path& file);
};

}  // namespace brivane
