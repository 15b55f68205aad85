#include "tools/CommandLineQuoting.h"

#include <gtest/gtest.h>

#include <string>

namespace keln::cli {
namespace {

// Known answers of the Windows splitting rules: 2n backslashes before a quote stand for
// n backslashes, 2n + 1 for n and a literal quote; backslashes elsewhere stand for
// themselves.
TEST(CommandLineQuotingTest, QuotedAsTheWindowsSplittingRulesTakeItBack) {
    const struct {
        const wchar_t* arg;
        const wchar_t* quoted;
    } cases[] = {
        {L"export", L"export"},
        {L"", L"\"\""},
        {L"C:\\数据\\run.KLN", L"C:\\数据\\run.KLN"},
        {L"C:\\my data\\run.KLN", L"\"C:\\my data\\run.KLN\""},
        {L"C:\\my data\\", L"\"C:\\my data\\\\\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        {L"tab\there", L"\"tab\there\""},
        {L"new\nline", L"\"new\nline\""},
    };
    int row = 0;
    for (const auto& c : cases) {
        std::wstring line = L"keln-cli ";
        appendQuotedArgument(line, c.arg);
        EXPECT_EQ(line, std::wstring(L"keln-cli ") + c.quoted) << "row " << row;
        ++row;
    }
}

} // namespace
} // namespace keln::cli
