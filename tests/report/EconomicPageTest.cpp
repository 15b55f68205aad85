#include "report/ReportFixture.h"
#include "support/MotorLibraryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace keln {
namespace {

bool printed(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// The page carries the replacement advice worked from the output the load gathered, with
// the payback at the motor price of the settings; without a library it says why.
TEST(EconomicPage, BestThreeWithPaybackOrTheNoteWhyNone) {
    test::ReportFixture f;
    f.header.motor = test::adviceTestMotor();
    f.request.economicPage = true;
    f.request.economicSettings.motorPriceYuan = 3000;
    // 90 % at half load (4 kW output), 10 % idling: as keln-cli's advice tests.
    f.write(100, [](std::uint64_t k) {
        return k <= 90 ? RawFrame{20, 400, 4.875f, 0, 0, 0, 0, 0, 0}
                       : RawFrame{5, 400, 0.25f, 0, 0, 0, 0, 0, 0};
    });
    std::vector<std::string> texts = f.print().texts();
    EXPECT_TRUE(printed(texts, "无法读取电机库")) << "no library yet";
    EXPECT_FALSE(printed(texts, "建议 1"));

    test::writeMotorLibrary(f.dir.path(), test::adviceTestLibrary());
    texts = f.print().texts();
    EXPECT_TRUE(printed(texts, "建议 1：KA-132S-4（代码 6）"));
    EXPECT_TRUE(printed(texts, "3048.94 元"));
    EXPECT_TRUE(printed(texts, "投资回收期（新电机 3000 元）"));
    EXPECT_TRUE(printed(texts, "0.98 年"));
    EXPECT_FALSE(printed(texts, "KA-112M-2")) << "2 poles: not a candidate";
    EXPECT_FALSE(printed(texts, "KH-355-4")) << "another voltage";
    EXPECT_FALSE(printed(texts, "KA-100L-4")) << "too small for the load";
}

} // namespace
} // namespace keln
