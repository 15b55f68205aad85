#include "survey/ComparisonPage.h"

#include "curves/ChartText.h"
#include "platform/DrawingSurface.h"
#include "report/PageParts.h"
#include "survey/ComparisonChart.h"

#include <algorithm>

namespace keln {

void printComparisonPage(DrawingSurface& page, const std::string& beforeFile, const EconomicVerdict& before,
                         const std::string& afterFile, const EconomicVerdict& after) {
    const double width = page.width();
    printPageTitle(page, "电动机改造前后对比");

    page.setFontSize(10);
    page.print({PrintItem::column(4), "更换前记录："}, false);
    page.printWrapped(17, beforeFile, kPathBreaks);
    page.print({PrintItem::column(4), "更换后记录："}, false);
    page.printWrapped(17, afterFile, kPathBreaks);
    page.print({" "});

    const RecordingComparison comparison = compareRecordings(before, after);
    ChartText text(page, 10);
    const double line = text.lineHeight() * 1.15;
    const double left = page.averageCharWidth() * 4;
    const double nameWidth = (width - left * 2) * 0.4, valueWidth = (width - left * 2) * 0.3;
    double y = page.currentY();
    text.put("项目", left, y, nameWidth);
    text.put("更换前", left + nameWidth + valueWidth, y, valueWidth, 1);
    text.put("更换后", left + nameWidth + valueWidth * 2, y, valueWidth, 1);
    y += line;
    page.line(left, y - line * 0.1, width - left, y - line * 0.1);
    for (const ComparisonRow& row : comparisonRows(before, after, comparison)) {
        if (row.name == "说明" && row.before == "—" && row.after == "—") continue;
        text.put(row.name, left, y, nameWidth);
        text.put(row.before, left + nameWidth + valueWidth, y, valueWidth - line, 1);
        text.put(row.after, left + nameWidth + valueWidth * 2, y, valueWidth - line, 1);
        y += line;
    }
    page.setPosition(0, y + line * 0.5);
    page.setFontSize(11);
    page.printWrapped(4, comparisonSavingLine(comparison, before.settings), kReasonBreaks);

    page.setFontSize(9);
    const double foot = page.lineHeight();
    const double chartTop = page.currentY() + foot;
    const double chartHeight = std::min(page.height() - foot * 2 - chartTop, width * 0.6);
    if (chartHeight > foot * 10) drawLoadRateComparison(page, before, after, 0, chartTop, width, chartHeight);
    printProgramLine(page);
}

} // namespace keln
