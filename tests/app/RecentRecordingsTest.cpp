#include "app/RecentRecordings.h"

#include <gtest/gtest.h>

namespace keln {
namespace {

using Paths = std::vector<std::string>;

TEST(RecentRecordingsTest, KeepsTheLastFiveNewestFirstEachOnce) {
    RecentRecordings recent;
    for (const char* p : {"a", "b", "c", "d", "e", "f"})
        recent.add(p);
    EXPECT_EQ(recent.paths(), (Paths{"f", "e", "d", "c", "b"}));
    recent.add("d"); // opened again: to the top, not twice
    EXPECT_EQ(recent.paths(), (Paths{"d", "f", "e", "c", "b"}));
    recent.add("");
    recent.remove("e");
    recent.remove("x");
    EXPECT_EQ(recent.paths(), (Paths{"d", "f", "c", "b"}));
}

TEST(RecentRecordingsTest, StoredListIsTakenAsItWas) {
    const struct {
        Paths stored, taken;
    } cases[] = {
        {{}, {}},
        {{"a", "b", "c"}, {"a", "b", "c"}},
        {{"a", "", "b", "a", "c"}, {"a", "b", "c"}}, // a file edited by hand
        {{"1", "2", "3", "4", "5", "6", "7"}, {"1", "2", "3", "4", "5"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecentRecordings(c.stored).paths(), c.taken);
}

} // namespace
} // namespace keln
