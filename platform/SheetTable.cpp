/*
 * Writes tables for spreadsheet programs, either as CSV text or as an .xlsx workbook. Text cells
 * go through escapedUtf8, and CSV text also through formulaSafeText. A number without a finite
 * value leaves its cell empty. The workbook library is loaded at run time once, and a workbook is
 * written only while PointNumbers holds C numbers on the thread. It goes into a ReplacementFile
 * that takes the target's place after the writer has closed it.
 */
#include "platform/SheetTable.h"

#include "platform/AtomicFile.h"
#include "platform/ReplacementFile.h"

#include "base/NumberText.h"
#include "base/Utf8Text.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cmath>

#ifdef KELN_WITH_XLSXWRITER
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <locale.h>
#include <xlsxwriter.h>

#include <type_traits>
#endif

namespace keln {
namespace {

std::string exactNumber(double value) {
    char text[32];
    // to_chars without a format gives the shortest text that reads back as the same double; 32
    // characters hold any such form.
    const auto result = std::to_chars(text, text + sizeof text, value + 0.0); // never -0
    return std::string(text, result.ptr);
}

// What follows the quotes that mark a text, when it would be taken for a formula.
bool formulaAfterQuotes(std::string_view text) {
    // Leading quotes are skipped so that a text already marked ("'=A1") is judged by what follows
    // them. A text that is empty or holds only quotes is never a formula.
    const std::size_t start = text.find_first_not_of('\'');
    if (start == std::string_view::npos) return false;
    const std::string_view rest = text.substr(start);
    if (std::string_view("=+-@\t\r").find(rest.front()) == std::string_view::npos) return false;
    const std::optional<double> number = parseDecimal(rest);
    // A sign-led number such as -5.2 stays unmarked only when parseDecimal yields a finite value
    // and the text holds no space, tab or carriage return; "=SUM(A1)" is marked.
    return !(number && std::isfinite(*number) && rest.find_first_of(" \t\r") == std::string_view::npos);
}

std::string quoted(const std::string& raw) {
    const std::string text = formulaSafeText(escapedUtf8(raw));
    // Quoting is needed for a comma, a double quote, a CR or an LF, and for a leading or trailing
    // space that a reader could trim. Otherwise the text goes out bare.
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

std::string formulaSafeText(std::string_view text) {
    // "=1+1" becomes "'=1+1", and "'=1+1" becomes "''=1+1", so every marked text carries exactly
    // one quote more than it had.
    return formulaAfterQuotes(text) ? "'" + std::string(text) : std::string(text);
}

std::string_view textOfFormulaSafe(std::string_view cell) {
    // Only a quote that formulaSafeText would have added is taken off: "''=X" gives "'=X", while
    // "'abc" stays as it is because abc is no formula.
    return cell.starts_with('\'') && formulaAfterQuotes(cell) ? cell.substr(1) : cell;
}

std::string sheetCsv(const SheetTable& table) {
    std::string out = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < table.header.size(); ++i)
        out += (i ? "," : "") + quoted(table.header[i]);
    out += "\n";
    for (const std::vector<SheetCell>& row : table.rows) {
        // Each row gets as many fields as it has cells; none is padded to the header's width.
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

namespace {

// The workbook writer's functions, from its library loaded the first time they are
// needed; none where it cannot be loaded.
struct WorkbookWriter {
    decltype(&workbook_new) workbookNew = nullptr;
    decltype(&workbook_add_format) addFormat = nullptr;
    decltype(&format_set_bold) setBold = nullptr;
    decltype(&format_set_text_wrap) setTextWrap = nullptr;
    decltype(&workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&worksheet_write_string) writeString = nullptr;
    decltype(&worksheet_set_column) setColumn = nullptr;
    decltype(&worksheet_freeze_panes) freezePanes = nullptr;
    decltype(&worksheet_write_number) writeNumber = nullptr;
    decltype(&workbook_close) close = nullptr;
    decltype(&lxw_strerror) errorText = nullptr;
    std::string error; // why it cannot be loaded (Chinese), empty when it is
};

const WorkbookWriter& workbookWriter() {
    // A static local is initialised only once, so the library is loaded at most once and a failure
    // is remembered, not retried.
    static const WorkbookWriter writer = [] {
        WorkbookWriter w;
        // RTLD_NOW resolves all symbols at load, and RTLD_LOCAL keeps them out of the global
        // namespace. The handle is never closed, so the function pointers stay valid for the rest
        // of the program.
        void* library = dlopen(KELN_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = dlerror();
            w.error = std::string("无法载入写 xlsx 工作簿的程序库 " KELN_XLSXWRITER_SONAME) +
                      (reason ? std::string("：") + reason : std::string());
            return w;
        }
        bool complete = true;
        // Casts each looked-up symbol to the type of the member it fills. One missing symbol
        // leaves complete false, and the error that is then set keeps writeWorkbook from using any
        // of them.
        auto take = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            complete = complete && function != nullptr;
        };
        take(w.workbookNew, "workbook_new");
        take(w.addFormat, "workbook_add_format");
        take(w.setBold, "format_set_bold");
        take(w.setTextWrap, "format_set_text_wrap");
        take(w.addWorksheet, "workbook_add_worksheet");
        take(w.writeString, "worksheet_write_string");
        take(w.setColumn, "worksheet_set_column");
        take(w.freezePanes, "worksheet_freeze_panes");
        take(w.writeNumber, "worksheet_write_number");
        take(w.close, "workbook_close");
        take(w.errorText, "lxw_strerror");
        if (!complete) w.error = "写 xlsx 工作簿的程序库 " KELN_XLSXWRITER_SONAME " 不完整";
        return w;
    }();
    return writer;
}

} // namespace

bool workbooksAvailable() {
    return workbookWriter().error.empty();
}

namespace {
// The writer prints its numbers (cells, column widths, margins) with the C library, which
// follows the locale: under a decimal-comma one the workbook would hold "7,25", which no
// spreadsheet program reads. This thread writes with the C locale's numbers meanwhile.
class PointNumbers {
public:
    // uselocale changes only this thread's locale, so other threads keep theirs; the old locale is
    // remembered for the destructor.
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

namespace {
// Standard error sent nowhere while it lives.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // stderr is redirected only when the original could be saved, so the destructor can always
        // put it back.
        if (m_saved >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0) ::close(nowhere);
    }
    ~QuietStandardError() {
        // Flushing before restoring sends what was buffered meanwhile to /dev/null, not to the
        // restored stderr.
        std::fflush(stderr);
        if (m_saved < 0) return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int m_saved = -1;
};
} // namespace

bool writeWorkbook(const std::filesystem::path& target, const std::vector<SheetTable>& sheets,
                   std::string* error) {
    const WorkbookWriter& x = workbookWriter();
    if (!x.error.empty()) {
        if (error) *error = x.error;
        return false;
    }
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
    lxw_workbook* book = x.workbookNew(file.path().string().c_str());
    if (!book) return fail("无法创建工作簿");
    lxw_format* heading = x.addFormat(book);
    x.setBold(heading);
    x.setTextWrap(heading);
    for (const SheetTable& sheet : sheets) {
        lxw_worksheet* ws = x.addWorksheet(book, sheet.name.c_str());
        if (!ws) {
            x.close(book);
            return fail("无法创建工作表“" + sheet.name + "”");
        }
        for (std::size_t c = 0; c < sheet.header.size(); ++c) {
            x.writeString(ws, 0, static_cast<lxw_col_t>(c), escapedUtf8(sheet.header[c]).c_str(), heading);
            x.setColumn(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), c == 0 ? 40 : 14, nullptr);
        }
        // Freezing below row 0 keeps the heading row in view while scrolling; the data rows start
        // at row 1.
        x.freezePanes(ws, 1, 0);
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            const auto row = static_cast<lxw_row_t>(r + 1);
            for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
                const SheetCell& cell = sheet.rows[r][c];
                const auto col = static_cast<lxw_col_t>(c);
                // A numeric cell with no finite number is not written, and neither is an empty
                // text cell, so those cells stay blank.
                if (cell.numeric && cell.number && std::isfinite(*cell.number))
                    x.writeNumber(ws, row, col, *cell.number, nullptr);
                else if (!cell.numeric && !cell.text.empty())
                    // A string that is not UTF-8 would make the workbook's XML unreadable.
                    x.writeString(ws, row, col, escapedUtf8(cell.text).c_str(), nullptr);
            }
        }
    }
    // errno is cleared so that a non-zero value after closing comes from the close. Then the
    // system's reason is given, and otherwise the writer's own error text.
    errno = 0;
    lxw_error closed;
    int closeErrno;
    {
        // The writer says its failures on stderr itself, in English and naming the
        // replacement file; the caller says them to the user instead.
        const QuietStandardError quiet;
        closed = x.close(book);
        closeErrno = errno;
    }
    if (closed != LXW_NO_ERROR)
        return fail("无法写入工作簿：" + (closeErrno != 0 ? systemReason(closeErrno)
                                                          : std::string("压缩文件出错（") + x.errorText(closed) + "）"));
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
