// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Registers the SSH key views with the main window: the page of the keys tab and the key
// generation sheet the window shows while the model's `showGenerateKey` is true. The page's
// import asks `panels` for the file.
#include <memory>

namespace brivane {

class FilePanelsPort;
struct WindowViews;

void addKeyViews(WindowViews& views, std::shared_ptr<FilePanelsPort> panels);

}  // namespace brivane
