// keln.ini of any bytes: whatever list is read from it, written back into the same file,
// reads back the same, and the file's other groups keep their values. The lines of the
// input are then written as a list and read back unchanged, whatever bytes they hold.
#include "FuzzSupport.h"

#include "platform/IniFile.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using keln::IniFile;
    using keln::fuzz::expect;
    const std::string_view text = keln::fuzz::textOf(data, size);
    IniFile ini = IniFile::parse(text);
    const std::vector<std::string> read = ini.list("recent", "recordings");
    const std::optional<std::string> other = ini.value("economic", "kq");

    ini.setList("recent", "recordings", read);
    const IniFile again = IniFile::parse(ini.text());
    expect(again.list("recent", "recordings") == read, "a list read reads the same once written back");
    expect(again.value("economic", "kq") == other, "another group keeps its value");

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size() && lines.size() < 8) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    IniFile written = IniFile::parse({});
    written.setList("recent", "recordings", lines);
    written.setValue("economic", "kq", lines.front());
    const IniFile back = IniFile::parse(written.text());
    expect(back.list("recent", "recordings") == lines, "any texts written as a list read back the same");
    expect(back.list("economic", "kq") == std::vector<std::string>{lines.front()},
           "any text written as a value reads back the same");
    return 0;
}
