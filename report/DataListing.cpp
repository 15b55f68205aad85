/*
 * Prints the data listing of a recording. listingRangeOf turns the two typed sample numbers into a
 * range. printDataListing prints the report head, then one row per sample evaluated by
 * ReportRecording::evaluate, and starts a new page with its own heading after kFirstPageRows rows
 * on the first page and after kLaterPageRows rows on each later one. Headings and page numbers go
 * through printOnGrid, which places each word at the column its characters' position implies, so
 * that they line up with the rows' PrintItem::column positions.
 */
#include "report/DataListing.h"

#include "app/AppState.h"
#include "base/NumberText.h"
#include "platform/DrawingSurface.h"
#include "report/ReportRecording.h"
#include "report/ReportRequest.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace keln {

// Its full-width blanks count as two columns in printOnGrid, as the Chinese characters do, so each
// title lands over its column.
const char* const kListingHeading =
    "    序号　  电  流     电  压  视在功率  功率因数  无功功率  有功功率  输出功率   效  率    负载率";
const char* const kListingUnits =
    "              A          V       kVa                 kVar       kW        kW        %         %   ";

std::optional<ListingRange> listingRangeOf(const std::string& firstText, const std::string& lastText,
                                           std::uint64_t sampleCount, std::string& error) {
    const std::optional<double> first = parseDecimal(firstText);
    const std::optional<double> last = parseDecimal(lastText);
    auto notANumber = [&error](const char* box, const std::string& text) {
        error = std::string("打印范围的") + box + "“" + text + "”不是数字，请重新输入。";
        return std::nullopt;
    };
    if (!first || !std::isfinite(*first)) return notANumber("起始序号", firstText);
    if (!last || !std::isfinite(*last)) return notANumber("终止序号", lastText);
    // Within the recording before the conversion, so that no number is too large for it.
    const double count = static_cast<double>(sampleCount);
    ListingRange range;
    // first is clamped to 1..count+1 and last to -1..count, then rounded. With 100 samples, 0 to
    // 500 becomes 1 to 100, and 150 to 200 becomes 101 to 100, an empty range that prints no rows.
    // Under the default rounding mode, 2.5 becomes 2.
    range.first = static_cast<std::int64_t>(std::nearbyint(std::clamp(*first, 1.0, count + 1)));
    range.last = static_cast<std::int64_t>(std::nearbyint(std::clamp(*last, -1.0, count)));
    if (range.first < 1) range.first = 1;
    return range;
}

namespace {

// A line of fixed layout, its words set on the column grid (a blank one column, a
// full-width character two): it stands above the rows' columns whatever the widths of
// the font's own blanks and letters.
void printOnGrid(DrawingSurface& page, const std::string& line) {
    int column = 1;
    std::string word;
    int wordColumn = 1;
    auto flush = [&] {
        // Each word is printed with false, and the empty print after the loop closes the line, as
        // the rows below do.
        if (!word.empty()) page.print({PrintItem::column(wordColumn), word}, false);
        word.clear();
    };
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        // The byte count of a UTF-8 character is read from its lead byte, and every character of
        // more than one byte is counted as two columns wide.
        const std::size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::string character = line.substr(i, bytes);
        const int width = bytes == 1 ? 1 : 2;
        // Blanks, whether ASCII or full-width, end a word and are never printed; they only move
        // the column on.
        if (character == " " || character == "　") {
            flush();
        } else {
            if (word.empty()) wordColumn = column;
            word += character;
        }
        column += width;
        i += bytes;
    }
    flush();
    page.print({});
}

// 54 blanks and the page number as a number.
void printPageNumber(DrawingSurface& page) {
    // The page number therefore starts at column 55.
    printOnGrid(page, std::string(54, ' ') + formatPrinted(static_cast<float>(page.pageNumber())));
}

void printHeading(DrawingSurface& page) {
    printOnGrid(page, kListingHeading);
    printOnGrid(page, kListingUnits);
}

} // namespace

bool printDataListing(DrawingSurface& page, ReportRecording& recording, const AppState& state,
                      const ReportRequest& request, const ListingRange& range, std::string& error) {
    using namespace sample;
    page.setFontSize(10);
    // Four blank lines at size 10 form the top margin; each new page starts with the same margin.
    for (int i = 0; i < 4; ++i)
        page.print({});
    page.setFontSize(12);
    const auto& d = request.date;
    page.print({PrintItem::column(5), "使 用 单 位 ：", PrintItem::column(20), request.organisation});
    page.print({PrintItem::column(5), "被测设备编号：", PrintItem::column(20), request.deviceNumber});
    page.print({PrintItem::column(5), "测 试 日 期 ：", PrintItem::column(20), d[0], "年", d[1], "月", d[2], "日",
                PrintItem::column(38), d[3], "时", d[4], "分"});
    page.print({PrintItem::column(5), "数据文件名称：", PrintItem::column(20), state.recordingPath});
    page.setFontSize(10);
    page.print({});
    printHeading(page);

    int rows = 0;
    bool firstPage = true;
    // An empty range (first past last) prints the head and the end mark without calling evaluate.
    const bool ok = range.first > range.last ||
                    recording.evaluate(
                        state, static_cast<std::uint64_t>(range.first), static_cast<std::uint64_t>(range.last),
                        [&](std::uint64_t k, const RecordedSampleEvaluation& e) {
                            const DerivedSample& s = e.sample;
                            // Current and voltage are the means of the three phases' magnitudes.
                            // The row then shows the magnitude of the power factor, with C when it
                            // is 0 or above and L when it is below 0, and the magnitude of the
                            // reactive power.
                            const float current = (std::fabs(s[I1]) + std::fabs(s[I2]) + std::fabs(s[I3])) / 3;
                            const float voltage = (std::fabs(s[U1]) + std::fabs(s[U2]) + std::fabs(s[U3])) / 3;
                            // The sample number exactly, however long the recording: " n ".
                            page.print({PrintItem::column(4), " " + std::to_string(k) + " ", PrintItem::column(12),
                                        formatMeasured(current), PrintItem::column(22), formatMeasured(voltage),
                                        PrintItem::column(32), formatMeasured(s[S]), PrintItem::column(42),
                                        formatMeasured(std::fabs(s[PF])) + (s[PF] >= 0 ? "C" : "L"),
                                        PrintItem::column(52), formatMeasured(std::fabs(s[Q])),
                                        PrintItem::column(62), formatMeasured(s[P])},
                                       false);
                            // Output power, efficiency and load rate are left blank while the
                            // motor is generating or its state was not derived; either branch ends
                            // the row.
                            const bool motorShown = e.motorState != MotorRunState::Generating &&
                                                    e.motorState != MotorRunState::NotDerived;
                            if (motorShown) {
                                const MotorOperatingPoint& m = e.operatingPoint;
                                page.print({PrintItem::column(72), formatMeasured(m.outputPower),
                                            PrintItem::column(82), formatMeasured(m.efficiency),
                                            PrintItem::column(92), formatMeasured(m.loadRate)});
                            } else {
                                page.print({});
                            }
                            // rows counts the rows on the current page. When it reaches the page's
                            // quota, the page gets two blank lines and its number, and the next
                            // page starts with the margin and the heading.
                            if (++rows == (firstPage ? kFirstPageRows : kLaterPageRows)) {
                                page.print({});
                                page.print({});
                                printPageNumber(page);
                                page.newPage();
                                for (int i = 0; i < 4; ++i)
                                    page.print({});
                                printHeading(page);
                                rows = 0;
                                firstPage = false;
                            }
                        },
                        error);
    // On failure, error holds the reason given by evaluate, and the listing ends without a page
    // number or end mark.
    if (!ok) return false;
    page.print({});
    page.print({});
    printPageNumber(page);
    // The last page closes with its number and an end mark starting at column 52.
    printOnGrid(page, std::string(51, ' ') + "-- END --");
    return true;
}

} // namespace keln
