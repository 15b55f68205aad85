#pragma once

#include "survey/RecordingSurvey.h"
#include "survey/SurveyTable.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace keln {

// The columns whose texts may be shortened (shown whole in their tooltips) where the table
// is narrow; the figures and the short words keep their room.
bool surveyTextMayShorten(SurveyColumn column);

// The survey's rows for its table: each recording's texts and numbers worked out once as
// it arrives, shown sorted by a column (numbers as numbers, an empty cell before every
// number; texts as texts) and through a filter. The rows are the recordings in the order
// they were added, a row of the table is one of them; a sort is stable, so rows alike in
// the sorted column keep the order they had.
class SurveyTableModel : public QAbstractTableModel {
public:
    explicit SurveyTableModel(QObject* parent = nullptr);

    // No rows; files show from folder down (the surveyed folder).
    void clear(const std::string& folder);
    // Room for rows in all.
    void reserve(std::size_t rows) { m_rows.reserve(rows); }
    // Adds the recording's row, kept out of sight until placeAdded().
    void add(const SurveyEntry& entry);
    // The rows added since the last call go to their sorted places, those the filter keeps
    // shown: a batch costs its own sort and one pass over the rows, not a sort of them all.
    void placeAdded();
    // Which recordings show, by their number in the order added; none is asked before
    // being added.
    void setFilter(std::function<bool(std::size_t)> kept);

    // The recording (its number in the order added) of a row shown.
    std::size_t entryAt(int row) const { return m_shown[static_cast<std::size_t>(row)]; }
    // The recordings shown, top to bottom.
    const std::vector<std::size_t>& shownEntries() const { return m_shown; }
    // A recording's text in a column (as the table shows it whole).
    const QString& text(std::size_t entry, int column) const {
        return m_rows[entry].texts[static_cast<std::size_t>(column)];
    }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    struct Row {
        std::array<QString, kSurveyColumnCount> texts;
        // NaN where the cell holds no number (a text, or an empty figure).
        std::array<double, kSurveyColumnCount> numbers{};
        std::uint32_t numeric = 0; // a bit for each column of figures (right-aligned)
        QString fileTip;           // the whole path
        bool failed = false;       // not evaluated: dark red
        bool belowMinimum = false; // below the efficiency limit: the class columns red
    };
    // Whether entry a goes before entry b in the sorted order.
    bool before(std::size_t a, std::size_t b) const;
    // The rows shown become those of m_order the filter keeps, as one change of the
    // table's layout that keeps the selection and the current row on their recordings.
    void showOrder();

    std::string m_folder;
    std::vector<Row> m_rows;
    std::vector<std::size_t> m_order; // every recording added, sorted
    std::vector<std::size_t> m_shown; // those of them the filter keeps
    std::vector<char> m_kept;         // by recording
    std::size_t m_placed = 0;         // the recordings placed in m_order
    std::function<bool(std::size_t)> m_filter;
    std::array<QString, kSurveyColumnCount> m_headings;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace keln
