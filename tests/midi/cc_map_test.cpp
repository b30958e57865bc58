// The default controller map on whatever parameters a machine has.
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

#include "midi/cc_map.h"

namespace {

TEST(CcMap, DefaultMapCoversTheWholeRangeOfTheParametersFoundAndSkipsTheRest) {
  // A machine with a cutoff and a release only, at indexes and ranges of its own.
  const auto find = [](std::string_view name) -> std::optional<ControlledParameter> {
    if (name == "Filter1Cut") return ControlledParameter{3, 10, 4000};
    if (name == "Release") return ControlledParameter{0, 0, 128};
    return std::nullopt;
  };
  const CcMap map = default_cc_map(find);
  int mapped = 0;
  for (const auto& m : map) mapped += m.has_value() ? 1 : 0;
  EXPECT_EQ(mapped, 2);
  ASSERT_TRUE(map[74].has_value());
  EXPECT_EQ(map[74]->param, 3);
  EXPECT_EQ(map[74]->value(0), 10);
  EXPECT_EQ(map[74]->value(127), 4000);
  ASSERT_TRUE(map[72].has_value());
  EXPECT_EQ(map[72]->param, 0);
  EXPECT_EQ(map[72]->value(127), 128);
  EXPECT_FALSE(map[1].has_value());  // no Osc1Shape on this machine
}

}  // namespace
