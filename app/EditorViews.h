// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Registers the editors of the inspector, the Quick Connect sheet, and the Credentials and help
// pages with the main window's views.
namespace brivane {

class AppLock;
struct WindowViews;

void addEditorViews(WindowViews& views, AppLock& lock);

}  // namespace brivane
