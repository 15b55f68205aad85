/*
 * Tests `SurveyTableModel` without a survey running. Entries are fed in with `add` and placed with
 * `placeAdded`, while a sort and possibly a filter are set. The first test builds the expected
 * order independently with `std::stable_sort` over arrival indices and compares it with
 * `shownEntries` and `entryAt`. The second attaches a `QTableView` and checks that selection and
 * the current index stay with their entries across later arrivals, a new sort and filter changes.
 */
#include "survey/ui/SurveyTableModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace keln {
namespace {

constexpr int kFile = static_cast<int>(SurveyColumn::File);
constexpr int kRatedPower = static_cast<int>(SurveyColumn::RatedPower);

// Recordings of motors of a few ratings (many alike, some with no rating at all), in an
// order that is neither the files' nor the ratings'.
std::vector<SurveyEntry> plant(int count) {
    // 37 shares no factor with 60 or 30, so `k * 37 % count` visits every number once: file names
    // are distinct but arrive out of name order.
    std::vector<SurveyEntry> entries(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        SurveyEntry& e = entries[static_cast<std::size_t>(k)];
        e.file = "/plant/m" + std::to_string(k * 37 % count) + ".KLN";
        // Entries with `k % 7 == 3` (3, 10, 17, …) get no header and so no rating.
        if (k % 7 != 3) {
            e.header = RecordingHeader{};
            // `k * 11 % 5` takes the values 0 to 4, giving ratings 5.5, 8, 10.5, 13 and 15.5; for
            // example, k = 2 gives 22 % 5 = 2, so 10.5.
            e.header->motor.ratedPower = static_cast<float>(k * 11 % 5) * 2.5f + 5.5f;
        }
    }
    return entries;
}

// An entry without a header has no rating, which the sort treats as empty.
std::optional<double> ratingOf(const SurveyEntry& e) {
    return e.header ? std::optional<double>(e.header->motor.ratedPower) : std::nullopt;
}

struct SortCase {
    int column;
    Qt::SortOrder order;
    bool filtered; // only every third recording shown
};

// Rows arriving in batches of any size, while a column is sorted, stand as one stable
// sort of them all in arrival order puts them: numbers as numbers, empty before any.
TEST(SurveyTableModelTest, RowsArrivingInBatchesStandAsOneSortOfThemAll) {
    const std::vector<SurveyEntry> entries = plant(60);
    for (const SortCase& c : {SortCase{kRatedPower, Qt::AscendingOrder, false},
                              SortCase{kRatedPower, Qt::DescendingOrder, false},
                              SortCase{kFile, Qt::AscendingOrder, false},
                              SortCase{kRatedPower, Qt::DescendingOrder, true}}) {
        SCOPED_TRACE(std::to_string(c.column) + (c.order == Qt::AscendingOrder ? " up" : " down") +
                     (c.filtered ? " filtered" : ""));
        SurveyTableModel model;
        model.clear("/plant");
        // The filter and the sort are set before any row arrives, so every batch must be placed
        // under both.
        if (c.filtered) model.setFilter([](std::size_t entry) { return entry % 3 == 0; });
        model.sort(c.column, c.order);
        std::size_t next = 0;
        // Batch sizes cycle 1, 3, 7, 2, 5, 11, 10, 8, 4, 9, which together make exactly the 60
        // entries.
        for (std::size_t batch = 1; next < entries.size(); batch = batch * 2 % 13 + 1) {
            for (std::size_t k = 0; k < batch && next < entries.size(); ++k)
                model.add(entries[next++]);
            // Each batch is placed with `placeAdded` before the next one arrives, so the model has
            // to merge new rows into an order that already exists.
            model.placeAdded();
        }

        std::vector<std::size_t> expected(entries.size());
        std::iota(expected.begin(), expected.end(), 0);
        if (c.column == kRatedPower) {
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                // Swapping the operands turns the ascending rule into a descending one while
                // keeping the sort stable for equal ratings.
                if (c.order == Qt::DescendingOrder) std::swap(a, b);
                const auto x = ratingOf(entries[a]), y = ratingOf(entries[b]);
                // `a` comes before `b` only when `b` has a rating and `a` has none or a smaller
                // one, so ascending puts unrated entries first; two unrated entries never compare
                // less and keep their arrival order.
                return y && (!x || *x < *y);
            });
        } else {
            // File names compare as plain strings, so "m10" sorts before "m2".
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                return entries[a].file < entries[b].file;
            });
        }
        // Filtering after the full sort keeps the shown entries in the relative order they hold
        // among all entries.
        if (c.filtered) std::erase_if(expected, [](std::size_t entry) { return entry % 3 != 0; });
        EXPECT_EQ(model.shownEntries(), expected);
        ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.entryAt(row), expected[static_cast<std::size_t>(row)]);
    }
}

// The rows a user has chosen stay chosen, and the current one current, while rows arrive
// before and after them and the table is sorted anew; a row the filter hides drops out.
TEST(SurveyTableModelTest, TheChosenRowsFollowTheirRecordings) {
    std::vector<SurveyEntry> entries = plant(30);
    SurveyTableModel model;
    model.clear("/plant");
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    model.sort(kRatedPower, Qt::AscendingOrder);
    // Only the first 10 entries are present when the rows are chosen.
    for (std::size_t k = 0; k < 10; ++k)
        model.add(entries[k]);
    model.placeAdded();
    // The row at which an entry is shown at this moment; this changes whenever rows arrive or the
    // table is re-sorted.
    const auto rowOf = [&](std::size_t entry) {
        const auto& shown = model.shownEntries();
        return static_cast<int>(std::find(shown.begin(), shown.end(), entry) - shown.begin());
    };
    const auto chosen = [&] {
        std::vector<std::size_t> rows;
        for (const QModelIndex& index : view.selectionModel()->selectedRows())
            rows.push_back(model.entryAt(index.row()));
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // Entries 4 and 8 both have ratings, since neither leaves 3 when divided by 7.
    for (const std::size_t entry : {4u, 8u})
        view.selectionModel()->select(model.index(rowOf(entry), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // `NoUpdate` moves the current index to entry 8's file cell without touching the selection.
    view.selectionModel()->setCurrentIndex(model.index(rowOf(8), kFile), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(chosen(), (std::vector<std::size_t>{4, 8}));

    for (std::size_t k = 10; k < entries.size(); ++k)
        model.add(entries[k]);
    model.placeAdded();
    // The view must have been told about all 30 rows, not only the 10 present at first.
    EXPECT_EQ(view.verticalHeader()->count(), 30);
    EXPECT_EQ(chosen(), (std::vector<std::size_t>{4, 8}));
    EXPECT_EQ(model.entryAt(view.currentIndex().row()), 8u);
    EXPECT_EQ(view.currentIndex().column(), kFile);

    model.sort(kFile, Qt::DescendingOrder);
    EXPECT_EQ(chosen(), (std::vector<std::size_t>{4, 8}));
    EXPECT_EQ(model.entryAt(view.currentIndex().row()), 8u);

    // Entry 4 is hidden, which must drop it from the selection, not move the selection to another
    // row.
    model.setFilter([](std::size_t entry) { return entry != 4; });
    EXPECT_EQ(view.verticalHeader()->count(), 29);
    EXPECT_EQ(chosen(), (std::vector<std::size_t>{8}));
    // Clearing the filter brings entry 4 back, but it must not come back selected.
    model.setFilter({});
    EXPECT_EQ(view.verticalHeader()->count(), 30);
    EXPECT_EQ(chosen(), (std::vector<std::size_t>{8}));
}

} // namespace
} // namespace keln
