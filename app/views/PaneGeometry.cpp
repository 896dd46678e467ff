// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/PaneGeometry.h"

#include <algorithm>

namespace brivane {

double PaneLayout::rightStart() const { return left + PaneGeometry::kGap; }

PaneLayout PaneGeometry::layout(double width, double fraction, bool split) {
    if (!split) return {false, width, 0};
    // Below 440 the two limits cross: the left pane keeps its minimum and the right one gives way.
    const double left = std::max(std::min(width * fraction, width - kMinPane), kMinPane) - kGap / 2;
    return {true, left, width - left - kGap};
}

double PaneGeometry::dragged(double startFraction, double translation, double width) {
    if (width <= 0) return startFraction;
    return std::clamp(startFraction + translation / width, kMinFraction, kMaxFraction);
}

std::optional<bool> PaneGeometry::clickFocus(double x, const PaneLayout& layout) {
    if (!layout.split) return std::nullopt;
    const double centre = layout.left + kGap / 2;
    if (x > centre + kGap / 2) return true;
    if (x >= 0 && x < centre - kGap / 2) return false;
    return std::nullopt;
}

}  // namespace brivane
