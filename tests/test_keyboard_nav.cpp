// Focus moves between answer buttons, from the geometry of the rectangles.
#include "choice_engine.h"
#include "keyboard_nav.h"

#include <gtest/gtest.h>

namespace mirel {
namespace {

constexpr NavKey kKeys[] = {NavKey::Left, NavKey::Right, NavKey::Up, NavKey::Down};

// Rows: from index; columns: Left, Right, Up, Down.
void expect_table(const std::vector<Rect>& rects, const std::vector<std::array<int, 4>>& table) {
  for (std::size_t from = 0; from < table.size(); ++from) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(move_rect_focus(rects, static_cast<int>(from), kKeys[k]), table[from][static_cast<std::size_t>(k)])
          << "from " << from << " key " << k << " with " << rects.size() << " buttons";
    }
  }
}

TEST(MoveRectFocus, TablesAtBothScreenSizes) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1440, 900}, {1100, 740}}) {
    expect_table(compute_layout(w, h, 4, 2).option_rects,
                 {{{0, 1, 0, 2}}, {{0, 1, 1, 3}}, {{2, 3, 0, 2}}, {{2, 3, 1, 3}}});
    expect_table(compute_layout(w, h, 3, 2).option_rects, {{{0, 1, 0, 2}}, {{0, 1, 1, 2}}, {{2, 1, 0, 2}}});
  }
}

TEST(MoveRectFocus, DegenerateLists) {
  const std::vector<Rect> one = {{10, 10, 50, 50}};
  const auto four = compute_layout(1440, 900, 4, 2).option_rects;
  for (NavKey key : kKeys) {
    EXPECT_EQ(move_rect_focus({}, 0, key), 0);
    EXPECT_EQ(move_rect_focus({}, 3, key), 0);
    EXPECT_EQ(move_rect_focus(one, 0, key), 0);
  }
  // An index out of range counts as 0.
  EXPECT_EQ(move_rect_focus(four, 4, NavKey::Right), 1);
  EXPECT_EQ(move_rect_focus(four, -1, NavKey::Right), 1);
}

TEST(MoveRectFocus, AxisDistanceDecidesFirst) {
  // From (0,0): a nearer but badly aligned rectangle beats a farther aligned one.
  const std::vector<Rect> rects = {Rect::centered_at({0, 0}, 20, 20), Rect::centered_at({200, 0}, 20, 20),
                                   Rect::centered_at({100, 300}, 20, 20)};
  EXPECT_EQ(move_rect_focus(rects, 0, NavKey::Right), 2);
}

TEST(MoveRectFocus, TiesGoToTheLowerIndex) {
  // Mirror images above and below the current centre.
  const std::vector<Rect> rects = {Rect::centered_at({0, 0}, 20, 20), Rect::centered_at({100, 50}, 20, 20),
                                   Rect::centered_at({100, -50}, 20, 20)};
  EXPECT_EQ(move_rect_focus(rects, 0, NavKey::Right), 1);
  // Two rectangles with the same centre at an edge: the lower index wins,
  // even when the focus was on the other one.
  const std::vector<Rect> same = {Rect::centered_at({0, 0}, 20, 20), Rect::centered_at({300, 0}, 20, 20),
                                  Rect::centered_at({300, 0}, 40, 40)};
  EXPECT_EQ(move_rect_focus(same, 2, NavKey::Right), 1);
  EXPECT_EQ(move_rect_focus(same, 2, NavKey::Up), 1);
}

}  // namespace
}  // namespace mirel
