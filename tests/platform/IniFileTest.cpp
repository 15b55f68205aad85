#include "platform/IniFile.h"
#include "support/NamedPipe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace keln {
namespace {

using Items = std::vector<std::string>;

// Values as earlier versions wrote them: lists joined by ", ", items with a comma, '=' or
// ';' or an outer blank quoted, backslashes and control characters escaped, a leading
// '@' doubled, an empty list marked, UTF-8 as it is.
TEST(IniFile, ReadsTheFormsOfEarlierVersions) {
    struct Case {
        const char* line;
        Items items;
    };
    const Case cases[] = {
        {"v=0.1", {"0.1"}},
        {"v=/home/用户/数据/运行一.KLN, /tmp/b.KLN", {"/home/用户/数据/运行一.KLN", "/tmp/b.KLN"}},
        {"v=\"/tmp/a,b.KLN\", \"x=y;z\"", {"/tmp/a,b.KLN", "x=y;z"}},
        {"v=C:\\\\keln\\\\R1.KLN", {"C:\\keln\\R1.KLN"}},
        {"v=\" lead and trail \"", {" lead and trail "}},
        {"v=tab\\there, \\\"quoted\\\"", {"tab\there", "\"quoted\""}},
        {"v=a\\x1f\\x62\\x63",
         {"a\x1f"
          "bc"}},
        {"v=\\x4e2d\\x6587", {"中文"}},
        {"v=@@at.KLN", {"@at.KLN"}},
        {"v=@Invalid()", {}},
        {"v=  spaced  ", {"spaced"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const IniFile ini = IniFile::parse(std::string("[s]\r\n") + c.line + "\r\n");
        EXPECT_EQ(ini.list("s", "v"), c.items);
        EXPECT_EQ(ini.list("other", "v"), Items{});
    }
}

// What is written reads back the same, is written in the same forms, and leaves the rest
// of the file (other groups, comments, unknown lines) as it was.
TEST(IniFile, WritesItsOwnKeysAndKeepsTheRest) {
    const Items tricky = {"/home/用户/a,b.KLN",
                          "C:\\keln\\x.KLN",
                          " lead",
                          "@at",
                          "q\"=;",
                          "ctl\x01"
                          "1",
                          ""};
    IniFile ini = IniFile::parse("; kept\n[economic]\nkq=0.05\nother=1\n\n[mine]\nx=y\n");
    ini.setList("recent", "recordings", tricky);
    ini.setValue("economic", "kq", "0.01");
    ini.setValue("economic", "pricePerKwh", "1.2");
    const std::string text = ini.text();
    EXPECT_EQ(text, "; kept\n[economic]\nkq=0.01\nother=1\npricePerKwh=1.2\n\n[mine]\nx=y\n\n[recent]\n"
                    "recordings=\"/home/用户/a,b.KLN\", C:\\\\keln\\\\x.KLN, \" lead\", @@at, \"q\\\"=;\", "
                    "ctl\\x1\\x31, \n");
    const IniFile back = IniFile::parse(text);
    EXPECT_EQ(back.list("recent", "recordings"), tricky);
    EXPECT_EQ(back.value("economic", "kq"), "0.01");
    EXPECT_EQ(back.value("mine", "x"), "y");

    ini.setList("recent", "recordings", {});
    EXPECT_EQ(IniFile::parse(ini.text()).list("recent", "recordings"), Items{});
    EXPECT_NE(ini.text().find("recordings=@Invalid()"), std::string::npos);
}

// A byte-order mark stays at the start of the file: dropped, a second mark behind it
// would be taken for it, and the line after that for a group header.
TEST(IniFile, KeepsItsByteOrderMark) {
    const std::string text = "\xEF\xBB\xBF\xEF\xBB\xBF\t[economic]\nkq=0.5\n[economic]\nother=1\n";
    IniFile ini = IniFile::parse(text);
    EXPECT_EQ(ini.value("economic", "kq"), std::nullopt);
    ini.setList("recent", "recordings", {"a.KLN"});
    const IniFile back = IniFile::parse(ini.text());
    EXPECT_EQ(back.value("economic", "kq"), std::nullopt);
    EXPECT_EQ(back.value("economic", "other"), "1");
    EXPECT_TRUE(ini.text().starts_with(text));
    EXPECT_FALSE(IniFile::parse("[recent]\n").text().starts_with("\xEF"));
}

// Whatever stands in the file's place that is no file is reported at once, naming the
// file and what it is, and never replaced by a save.
TEST(IniFile, WhatIsNoFileIsReportedNotWaitedOn) {
    test::TempDir dir;
    IniFile ini;
    std::string error;
    EXPECT_TRUE(loadIniFile(dir / "missing.ini", ini, &error)) << error;
    EXPECT_EQ(ini.text(), "");

    std::filesystem::create_directory(dir / "folder.ini");
    std::vector<std::pair<std::filesystem::path, const char*>> cases = {{dir / "folder.ini", "文件夹"}};
#ifndef _WIN32
    const test::NamedPipe pipe(dir / "pipe.ini");
    ASSERT_TRUE(pipe.made());
    cases.push_back({pipe.path(), "命名管道"});
#endif
    for (const auto& [path, says] : cases) {
        SCOPED_TRACE(path.string());
        error.clear();
        EXPECT_FALSE(loadIniFile(path, ini, &error));
        EXPECT_NE(error.find(says), std::string::npos) << error;
        EXPECT_NE(error.find(path.filename().string()), std::string::npos) << error;
        EXPECT_FALSE(updateIniFile(
            path, [](IniFile& f) { f.setValue("s", "k", "v"); }, &error));
        EXPECT_FALSE(std::filesystem::is_regular_file(path));
    }
}

} // namespace
} // namespace keln
