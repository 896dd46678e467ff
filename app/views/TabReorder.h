// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reordering tabs by dragging a chip sideways. The dragged chip follows the pointer; once its
// drawn centre passes a neighbour's centre the two swap in the model, and the chip's offset is
// corrected by the neighbour's width so it stays under the pointer. One swap per change, and none
// until the chips have reported where the swap put them.
#include <map>
#include <optional>
#include <vector>

#include "core/model/AppTab.h"

namespace brivane {

class TabReorder {
public:
    // A chip's layout slot in the strip (not where it is drawn during a drag).
    struct Frame {
        double x = 0;
        double width = 0;
        double centre() const { return x + width / 2; }
        bool operator==(const Frame&) const = default;
    };
    // The model's `moveTab(id, before, false)`.
    struct Move {
        TabId id;
        TabId before;
        bool operator==(const Move&) const = default;
    };
    struct Step {
        bool started = false;  // the first change of a drag: the dragged tab is to be selected
        std::optional<Move> move;
    };

    // One change of the drag of `tab`, `translation` from where it began; `order` is the model's
    // tab order. The caller selects on `started` and calls the model's move.
    Step change(const TabId& tab, double translation, const std::vector<TabId>& order);
    // The drag ended: nothing is dragged; the offset is left for the caller to bring back to 0.
    void end();
    // The chips' layout slots, after every layout of the strip.
    void framesReported(std::map<TabId, Frame> frames);

    const std::optional<TabId>& dragging() const { return dragging_; }
    double dragX() const { return dragX_; }
    void setDragX(double x) { dragX_ = x; }
    bool settling() const { return settling_; }
    const std::map<TabId, Frame>& frames() const { return frames_; }

private:
    std::optional<TabId> dragging_;
    double dragX_ = 0;
    double shift_ = 0;  // the width of the chips passed during this drag, signed
    std::map<TabId, Frame> frames_;
    bool settling_ = false;
};

}  // namespace brivane
