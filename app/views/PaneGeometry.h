// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the session panes and their divider lie in the width they are given, how a divider drag
// changes the split, and which pane a click focuses. Plain arithmetic, no widgets.
#include <optional>

namespace brivane {

struct PaneLayout {
    bool split = false;
    double left = 0;   // the left pane's width (the whole width when not split)
    double right = 0;  // the right pane's width while split; may be negative when there is no room
    // Where the divider begins and the right pane starts.
    double dividerStart() const { return left; }
    double rightStart() const;
};

class PaneGeometry {
public:
    static constexpr double kGap = 6;          // the divider's width
    static constexpr double kMinPane = 220;    // each pane keeps this much while there is room
    static constexpr double kMinFraction = 0.15;
    static constexpr double kMaxFraction = 0.85;
    static constexpr double kStartFraction = 0.5;

    static PaneLayout layout(double width, double fraction, bool split);
    // The left pane's share after a divider drag that began at `startFraction` and has moved
    // `translation` across a width of `width`.
    static double dragged(double startFraction, double translation, double width);
    // The pane a click at `x` (measured from the panes' left edge; the height does not matter)
    // gives the focus: true for the right one, false for the left one, none on the divider, left
    // of the panes or while not split.
    static std::optional<bool> clickFocus(double x, const PaneLayout& layout);
};

}  // namespace brivane
