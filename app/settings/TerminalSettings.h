// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Terminal pane of the Settings window: the idle time, ssh's connect timeout and closing
// the tab on logout, each stored as soon as it is changed. The pane sets no bounds; the readers
// apply their own.
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

namespace brivane {

class Settings;

class TerminalSettings {
public:
    explicit TerminalSettings(Settings& settings);
    GtkWidget* page() const { return page_; }

    // An integer as typed in the user's locale: optional sign, digits, the locale's thousands
    // separator anywhere between digits; surrounding blanks allowed. None for anything else.
    static std::optional<std::int64_t> parseInteger(const std::string& text, const std::string& thousandsSeparator);
    // The integer in the user's locale, grouped.
    static std::string formatInteger(std::int64_t value);

private:
    GtkWidget* numberRow(GtkWidget* group, const char* title, const char* unit, const char* key, const char* name);

    Settings& settings_;
    GtkWidget* page_ = nullptr;
};

}  // namespace brivane
