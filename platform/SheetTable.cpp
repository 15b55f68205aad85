#include "platform/SheetTable.h"

#include "platform/ReplacementFile.h"

#include <charconv>
#include <cmath>

#ifdef KELN_WITH_XLSXWRITER
#include <locale.h>
#include <xlsxwriter.h>
#endif

namespace keln {
namespace {

std::string exactNumber(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value + 0.0); // never -0
    return std::string(text, result.ptr);
}

std::string quoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos && !text.starts_with(' ') && !text.ends_with(' '))
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string sheetCsv(const SheetTable& table) {
    std::string out = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < table.header.size(); ++i)
        out += (i ? "," : "") + quoted(table.header[i]);
    out += "\n";
    for (const std::vector<SheetCell>& row : table.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) out += ",";
            const SheetCell& cell = row[i];
            if (!cell.numeric)
                out += quoted(cell.text);
            else if (cell.number && std::isfinite(*cell.number))
                out += exactNumber(*cell.number);
        }
        out += "\n";
    }
    return out;
}

#ifdef KELN_WITH_XLSXWRITER

bool workbooksAvailable() {
    return true;
}

namespace {
// The writer prints its numbers (cells, column widths, margins) with the C library, which
// follows the locale: under a decimal-comma one the workbook would hold "7,25", which no
// spreadsheet program reads. This thread writes with the C locale's numbers meanwhile.
class PointNumbers {
public:
    PointNumbers() : m_c(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (m_c) m_old = uselocale(m_c);
    }
    ~PointNumbers() {
        if (!m_c) return;
        uselocale(m_old);
        freelocale(m_c);
    }
    bool ok() const { return m_c != nullptr; }
    PointNumbers(const PointNumbers&) = delete;
    PointNumbers& operator=(const PointNumbers&) = delete;

private:
    locale_t m_c;
    locale_t m_old = nullptr;
};
} // namespace

bool writeWorkbook(const std::filesystem::path& target, const std::vector<SheetTable>& sheets,
                   std::string* error) {
    const PointNumbers numbers;
    if (!numbers.ok()) {
        if (error) *error = "无法设置数字格式";
        return false;
    }
    // The writer opens the file by name: it writes the replacement file made beside the
    // target, which then takes the target's place.
    ReplacementFile file;
    if (!file.create(target, error)) return false;
    auto fail = [&](std::string reason) {
        file.discard();
        if (error) *error = std::move(reason);
        return false;
    };
    lxw_workbook* book = workbook_new(file.path().string().c_str());
    if (!book) return fail("无法创建工作簿");
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_text_wrap(heading);
    for (const SheetTable& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.c_str());
        if (!ws) {
            workbook_close(book);
            return fail("无法创建工作表“" + sheet.name + "”");
        }
        for (std::size_t c = 0; c < sheet.header.size(); ++c) {
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sheet.header[c].c_str(), heading);
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), c == 0 ? 40 : 14,
                                 nullptr);
        }
        worksheet_freeze_panes(ws, 1, 0);
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            const auto row = static_cast<lxw_row_t>(r + 1);
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const SheetCell& cell = sheet.rows[r][c];
                const auto col = static_cast<lxw_col_t>(c);
                if (cell.numeric && cell.number && std::isfinite(*cell.number))
                    worksheet_write_number(ws, row, col, *cell.number, nullptr);
                else if (!cell.numeric && !cell.text.empty())
                    worksheet_write_string(ws, row, col, cell.text.c_str(), nullptr);
            }
        }
    }
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) return fail(std::string("无法写入工作簿：") + lxw_strerror(closed));
    if (!file.finish(error) || !file.replaceTarget(error)) return false;
    return true;
}

#else

bool workbooksAvailable() {
    return false;
}

bool writeWorkbook(const std::filesystem::path&, const std::vector<SheetTable>&, std::string* error) {
    if (error) *error = kWorkbooksUnavailableText;
    return false;
}

#endif

} // namespace keln
