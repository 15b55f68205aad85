/*
 * Provides one shared check, used by the survey window tests, that the survey table's visible
 * columns fit the width of its viewport. The check compares header section widths against font
 * metrics for heading lines and cell texts. Right-aligned figures must fit strictly. A
 * left-aligned text that is too wide is allowed only if its tooltip ends with the shown text.
 */
#pragma once

#include "survey/SurveyTable.h"

#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

namespace keln::test {

// The survey's columns lie side by side within the table's visible width, each heading
// line within its column, every figure whole (texts may be shortened, with a tooltip).
// Those that tell one motor's running from another's always show; others may step aside.
inline void expectColumnsFitTheTable(const QTableView& table) {
    const QHeaderView* header = table.horizontalHeader();
    const QAbstractItemModel& rows = *table.model();
    // With no rows the per-cell checks below would pass without testing anything.
    ASSERT_GT(rows.rowCount(), 0);
    // These nine columns must stay visible at any width; any other column may be hidden.
    for (const SurveyColumn c : {SurveyColumn::File, SurveyColumn::RatedPower, SurveyColumn::MeanLoadRate,
                                 SurveyColumn::Zone, SurveyColumn::YearlyEnergy, SurveyColumn::YearlyLossCost,
                                 SurveyColumn::Advice, SurveyColumn::AdviceSaving, SurveyColumn::Note})
        EXPECT_FALSE(header->isSectionHidden(static_cast<int>(c))) << surveyHeading(c);
    // The section widths added here are compared both with the viewport and with the header's own
    // total length.
    int sum = 0;
    for (int c = 0; c < rows.columnCount(); ++c)
        sum += header->sectionSize(c);
    EXPECT_LE(sum, table.viewport()->width()) << "table " << table.width() << " wide";
    EXPECT_EQ(header->length(), sum);
    const QFontMetrics cells = table.fontMetrics(), headings = header->fontMetrics();
    for (int c = 0; c < rows.columnCount(); ++c) {
        if (header->isSectionHidden(c)) continue;
        const QString heading = rows.headerData(c, Qt::Horizontal).toString();
        SCOPED_TRACE(heading.toStdString());
        // A heading may be broken over lines and may lose spaces, but once joined it must still
        // read as `surveyHeading` for that column.
        EXPECT_TRUE(heading.split('\n').join(QString()).remove(' ') ==
                    QString::fromStdString(surveyHeading(static_cast<SurveyColumn>(c))).remove(' '));
        for (const QString& line : heading.split('\n'))
            EXPECT_LE(headings.horizontalAdvance(line), header->sectionSize(c)) << line.toStdString();
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QModelIndex item = rows.index(row, c);
            const QString shown = item.data().toString();
            const int text = cells.horizontalAdvance(shown);
            // Right-aligned cells hold figures, which may never be cut, so they must fit strictly
            // inside the section.
            if (item.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) {
                EXPECT_LT(text, header->sectionSize(c)) << shown.toStdString();
            } else if (text >= header->sectionSize(c)) {
                EXPECT_TRUE(item.data(Qt::ToolTipRole).toString().endsWith(shown)) << shown.toStdString();
            }
        }
    }
}

} // namespace keln::test
