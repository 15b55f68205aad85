#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

#include <cstdint>
#include <system_error>

namespace keln {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::string_view> sectionHeader(std::string_view line) {
    line = trimmed(line);
    if (!line.starts_with('[')) return std::nullopt;
    const std::size_t end = line.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    return line.substr(1, end - 1);
}

// key=value; nothing for a header, a comment or a line without '='.
bool splitEntry(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view t = trimmed(line);
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return false;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = trimmed(line.substr(0, eq));
    value = line.substr(eq + 1);
    return true;
}

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD; // half of a pair written on its own
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void chopTrailingBlanks(std::string& s, std::size_t limit) {
    while (s.size() > limit && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
}

// The items of a value: backslash escapes (named, \xHHHH and octal code units), quoted
// parts, and unquoted commas between the items of a list. Blanks around unquoted items
// are not part of them.
std::vector<std::string> unescapedItems(std::string_view raw) {
    std::vector<std::string> items;
    std::string current;
    bool quoted = false;    // inside quotation marks
    bool wasQuoted = false; // the current item had some
    std::size_t keep = 0;   // blanks up to here came from escapes or quotes
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
        keep = current.size();
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i++];
        if (c == '\\') {
            if (i >= raw.size()) break;
            const char e = raw[i++];
            static constexpr std::pair<char, char> named[] = {
                {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool done = false;
            for (const auto& [letter, meaning] : named)
                if (e == letter) {
                    current += meaning;
                    done = true;
                }
            if (!done && (e == 'x' || (e >= '0' && e <= '7'))) {
                std::uint32_t unit = e == 'x' ? 0 : static_cast<std::uint32_t>(e - '0');
                const int base = e == 'x' ? 16 : 8;
                bool any = e != 'x';
                while (i < raw.size()) {
                    const int d = hexDigit(raw[i]);
                    if (d < 0 || d >= base || unit > 0x10FFFF) break;
                    unit = unit * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
                    any = true;
                    ++i;
                }
                if (any) appendUtf8(current, unit & 0xFFFF);
            }
            keep = current.size();
        } else if (c == '"') {
            wasQuoted = true;
            quoted = !quoted;
            if (!quoted) skipBlanks();
        } else if (c == ',' && !quoted) {
            if (!wasQuoted) chopTrailingBlanks(current, keep);
            items.push_back(std::move(current));
            current.clear();
            wasQuoted = false;
            skipBlanks();
        } else {
            current += c;
        }
    }
    if (!wasQuoted) chopTrailingBlanks(current, keep);
    items.push_back(std::move(current));
    return items;
}

// "@@..." stands for a text starting with '@'; other '@' forms are typed values.
std::string unmarked(std::string item) {
    if (item.starts_with("@@")) item.erase(0, 1);
    return item;
}

constexpr std::string_view kNoValue = "@Invalid()";

void appendEscaped(std::string& out, std::string_view text) {
    std::string body;
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    auto hex = [](unsigned v) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string h;
        do {
            h.insert(h.begin(), digits[v % 16]);
            v /= 16;
        } while (v);
        return h;
    };
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ';' || c == ',' || c == '=') needsQuotes = true;
        if (escapeNextIfHex && hexDigit(c) >= 0) {
            body += "\\x" + hex(u);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0':
            body += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a':
            body += "\\a";
            break;
        case '\b':
            body += "\\b";
            break;
        case '\f':
            body += "\\f";
            break;
        case '\n':
            body += "\\n";
            break;
        case '\r':
            body += "\\r";
            break;
        case '\t':
            body += "\\t";
            break;
        case '\v':
            body += "\\v";
            break;
        case '"':
        case '\\':
            body += '\\';
            body += c;
            break;
        default:
            if (u <= 0x1F) {
                body += "\\x" + hex(u);
                escapeNextIfHex = true;
            } else {
                body += c;
            }
        }
    }
    if (needsQuotes || (!body.empty() && (body.front() == ' ' || body.back() == ' ')))
        body = '"' + body + '"';
    out += body;
}

std::string escapedItem(std::string_view item) {
    std::string out;
    appendEscaped(out, item.starts_with('@') ? "@" + std::string(item) : std::string(item));
    return out;
}

} // namespace

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
} // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    ini.m_sections.push_back({});
    ini.m_byteOrderMark = text.starts_with(kByteOrderMark);
    if (ini.m_byteOrderMark) text.remove_prefix(kByteOrderMark.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (const auto name = sectionHeader(line)) ini.m_sections.push_back({std::string(*name), {}});
        ini.m_sections.back().lines.emplace_back(line);
        start = end;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    return ini;
}

std::string IniFile::text() const {
    std::string out(m_byteOrderMark ? kByteOrderMark : std::string_view());
    for (const Section& section : m_sections)
        for (const std::string& line : section.lines)
            out += line + "\n";
    return out;
}

const std::string* IniFile::rawValue(std::string_view section, std::string_view key) const {
    const std::string* found = nullptr; // the last one counts, as a later line overrides
    for (const Section& s : m_sections) {
        if (s.name != section) continue;
        for (const std::string& line : s.lines) {
            std::string_view k, v;
            if (splitEntry(line, k, v) && k == key) found = &line;
        }
    }
    return found;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const std::string* line = rawValue(section, key);
    if (!line) return std::nullopt;
    std::string_view k, raw;
    splitEntry(*line, k, raw);
    if (trimmed(raw) == kNoValue) return std::nullopt;
    const std::vector<std::string> items = unescapedItems(raw);
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i)
        joined += (i ? ", " : "") + unmarked(items[i]);
    return joined;
}

std::vector<std::string> IniFile::list(std::string_view section, std::string_view key) const {
    const std::string* line = rawValue(section, key);
    if (!line) return {};
    std::string_view k, raw;
    splitEntry(*line, k, raw);
    if (trimmed(raw) == kNoValue) return {};
    std::vector<std::string> items = unescapedItems(raw);
    for (std::string& item : items)
        item = unmarked(std::move(item));
    return items;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    setRaw(section, key, escapedItem(value));
}

void IniFile::setList(std::string_view section, std::string_view key, const std::vector<std::string>& items) {
    std::string raw;
    for (std::size_t i = 0; i < items.size(); ++i)
        raw += (i ? ", " : "") + escapedItem(items[i]);
    setRaw(section, key, items.empty() ? std::string(kNoValue) : raw);
}

void IniFile::setRaw(std::string_view section, std::string_view key, std::string raw) {
    std::string line = std::string(key) + "=" + raw;
    if (const std::string* existing = rawValue(section, key)) {
        *const_cast<std::string*>(existing) = std::move(line);
        return;
    }
    Section* target = nullptr;
    for (Section& s : m_sections)
        if (s.name == section && (!section.empty() || &s == &m_sections.front())) target = &s;
    if (!target) {
        Section& last = m_sections.back();
        if (!last.lines.empty() && !trimmed(last.lines.back()).empty()) last.lines.emplace_back();
        m_sections.push_back({std::string(section), {"[" + std::string(section) + "]"}});
        target = &m_sections.back();
    }
    // After the section's last entry, before the blank lines that part it from the next.
    auto at = target->lines.end();
    while (at != target->lines.begin() && trimmed(*(at - 1)).empty())
        --at;
    target->lines.insert(at, std::move(line));
}

bool loadIniFile(const std::filesystem::path& path, IniFile& ini, std::string* error) {
    ini = IniFile::parse({});
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    std::string bytes, reason;
    if (!readWholeFile(path, bytes, &reason)) {
        if (error) *error = "无法读取设置文件" + quotedPath(path) + "：" + reason;
        return false;
    }
    ini = IniFile::parse(bytes);
    return true;
}

bool saveIniFile(const std::filesystem::path& path, const IniFile& ini, std::string* error) {
    std::string reason;
    if (writeFileAtomically(path, ini.text(), &reason)) return true;
    if (error) *error = "无法写入设置文件" + quotedPath(path) + "：" + reason;
    return false;
}

} // namespace keln
