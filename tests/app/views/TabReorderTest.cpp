// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/TabReorder.h"

#include <gtest/gtest.h>

namespace brivane {
namespace {

using Frames = std::map<TabId, TabReorder::Frame>;

// Chips A (100 wide), B (80), C (120), side by side from x = 50, in the given order.
Frames layOut(const std::vector<TabId>& order) {
    // Frames are {x, width} with each chip starting where the previous one ends, so order A, B, C
    // gives A 50..150, B 150..230 and C 230..350, with centres 100, 190 and 290.
    const std::map<TabId, double> widths{{"A", 100}, {"B", 80}, {"C", 120}};
    Frames frames;
    double x = 50;
    for (const TabId& id : order) {
        frames[id] = {x, widths.at(id)};
        x += widths.at(id);
    }
    return frames;
}

// The dragged chip is drawn at its frame centre plus dragX, and it swaps only when that drawn
// centre is strictly past a neighbour's centre. After a swap, dragX drops by the passed
// neighbour's width so that the chip stays under the pointer: 91 becomes 11 after passing B (80
// wide).
TEST(TabReorder, DraggingPastTheRightNeighboursCentreSwapsOnceAndKeepsTheChipUnderThePointer) {
    TabReorder reorder;
    std::vector<TabId> order{"A", "B", "C"};
    reorder.framesReported(layOut(order));

    // The translation passed in is the raw drag distance since the drag began, not a delta since
    // the last call.
    auto step = reorder.change("A", 10, order);
    EXPECT_TRUE(step.started) << "the first change selects the dragged tab";
    EXPECT_FALSE(step.move);
    EXPECT_DOUBLE_EQ(reorder.dragX(), 10);

    // A's centre is 100; B's centre 190: A must be drawn past 190.
    step = reorder.change("A", 90, order);
    EXPECT_FALSE(step.started);
    EXPECT_FALSE(step.move) << "exactly on the centre is not past it";
    step = reorder.change("A", 91, order);
    ASSERT_TRUE(step.move);
    EXPECT_EQ(*step.move, (TabReorder::Move{"B", "A"})) << "the neighbour moves in front of the dragged tab";
    EXPECT_DOUBLE_EQ(reorder.dragX(), 91 - 80) << "offset corrected by B's width";
    // After a move, settling stays true until new frames arrive, and no further move is reported
    // meanwhile.
    EXPECT_TRUE(reorder.settling());

    // TabReorder only reports the move; the caller applies it to its own order and feeds back both
    // the new order and new frames.
    order = {"B", "A", "C"};
    EXPECT_FALSE(reorder.change("A", 200, order).move) << "no second move before the chips report";
    reorder.framesReported(layOut(order));
    EXPECT_FALSE(reorder.settling());
    // A now sits at 130..230 (centre 180); drawn at 180 + (95 - 80) = 195, short of C's centre 290.
    EXPECT_FALSE(reorder.change("A", 95, order).move);
    EXPECT_DOUBLE_EQ(reorder.dragX(), 15);

    // Back across B's centre (90): drawn centre 180 + (-10 - 80) = 90 is not past; -11 is.
    EXPECT_FALSE(reorder.change("A", -10, order).move);
    step = reorder.change("A", -11, order);
    ASSERT_TRUE(step.move);
    EXPECT_EQ(*step.move, (TabReorder::Move{"A", "B"})) << "the dragged tab moves in front of its left neighbour";
    EXPECT_DOUBLE_EQ(reorder.dragX(), -11) << "both passed widths cancel out";
}

// With no frames reported, for an id missing from the order, or with no neighbour on the side of
// travel, change() returns no move.
TEST(TabReorder, MovesNothingWithoutFramesOrForATabNoLongerOpen) {
    TabReorder reorder;
    EXPECT_FALSE(reorder.change("A", 500, {"A", "B"}).move) << "no frames reported yet";
    reorder.framesReported(layOut({"A", "B", "C"}));
    EXPECT_FALSE(reorder.change("gone", 500, {"A", "B", "C"}).move) << "a closed tab";
    EXPECT_FALSE(reorder.change("C", 500, {"A", "B", "C"}).move) << "nothing right of the last tab";
}

// end() clears the dragged tab but keeps dragX and settling. The next change() starts a new drag
// even while settling, and resets dragX to the raw translation.
TEST(TabReorder, EndingADragForgetsTheDraggedTabButLeavesTheOffsetToAnimate) {
    TabReorder reorder;
    std::vector<TabId> order{"A", "B", "C"};
    reorder.framesReported(layOut(order));
    // B drawn at 190 + 200 = 390 is past C's centre 290, so B and C swap and dragX becomes 200 -
    // 120 = 80.
    ASSERT_TRUE(reorder.change("B", 200, order).move);  // past C
    reorder.end();
    EXPECT_FALSE(reorder.dragging());
    EXPECT_DOUBLE_EQ(reorder.dragX(), 80) << "200 less C's width, brought back to 0 by the caller";
    EXPECT_TRUE(reorder.settling()) << "ending does not clear settling";
    EXPECT_TRUE(reorder.change("B", 5, {"A", "C", "B"}).started) << "the next drag starts afresh";
    EXPECT_DOUBLE_EQ(reorder.dragX(), 5);
}

}  // namespace
}  // namespace brivane
