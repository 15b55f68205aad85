#include "survey/ui/SurveyTableModel.h"

#include "base/NumberText.h"
#include "platform/DataFolder.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <limits>

namespace keln {

namespace {

constexpr int kFileColumn = static_cast<int>(SurveyColumn::File);

} // namespace

bool surveyTextMayShorten(SurveyColumn c) {
    return c == SurveyColumn::File || c == SurveyColumn::Advice || c == SurveyColumn::Note ||
           c == SurveyColumn::Grade2020 || c == SurveyColumn::ClassEstimate;
}

SurveyTableModel::SurveyTableModel(QObject* parent) : QAbstractTableModel(parent) {
    for (int c = 0; c < kSurveyColumnCount; ++c)
        m_headings[static_cast<std::size_t>(c)] =
            QString::fromStdString(surveyHeading(static_cast<SurveyColumn>(c)));
}

void SurveyTableModel::clear(const std::string& folder) {
    beginResetModel();
    m_folder = folder;
    m_rows.clear();
    m_order.clear();
    m_shown.clear();
    m_kept.clear();
    m_placed = 0;
    endResetModel();
}

void SurveyTableModel::add(const SurveyEntry& entry) {
    Row& row = m_rows.emplace_back();
    for (int c = 0; c < kSurveyColumnCount; ++c) {
        const auto k = static_cast<std::size_t>(c);
        const SheetCell cell = surveyCell(entry, static_cast<SurveyColumn>(c));
        row.numbers[k] = std::numeric_limits<double>::quiet_NaN();
        if (cell.numeric) {
            row.numeric |= 1u << c;
            if (cell.number && std::isfinite(*cell.number)) {
                row.texts[k] = QString::fromStdString(cell.decimals < 0 ? formatExact(*cell.number)
                                                                        : formatFixed(*cell.number, cell.decimals));
                row.numbers[k] = *cell.number;
            }
        } else if (c == kFileColumn) {
            row.texts[k] = QString::fromStdString(pathInSurveyedFolder(cell.text, m_folder));
            row.fileTip = QString::fromStdString(pathToUtf8(pathFromUtf8(cell.text).make_preferred()));
        } else {
            row.texts[k] = QString::fromStdString(cell.text);
        }
    }
    row.failed = !entry.verdict.ok;
    row.belowMinimum = entry.verdict.ok && entry.verdict.efficiencyClass.belowMinimum();
}

bool SurveyTableModel::before(std::size_t a, std::size_t b) const {
    if (m_sortOrder == Qt::DescendingOrder) std::swap(a, b);
    const auto c = static_cast<std::size_t>(m_sortColumn);
    const double x = m_rows[a].numbers[c], y = m_rows[b].numbers[c];
    const bool hasX = !std::isnan(x), hasY = !std::isnan(y);
    if (hasX || hasY) {
        if (!hasX) return true;
        if (!hasY) return false;
        return x < y;
    }
    return m_rows[a].texts[c] < m_rows[b].texts[c];
}

void SurveyTableModel::placeAdded() {
    if (m_placed == m_rows.size()) return;
    std::vector<std::size_t> added(m_rows.size() - m_placed);
    for (std::size_t k = 0; k < added.size(); ++k)
        added[k] = m_placed + k;
    const auto less = [this](std::size_t a, std::size_t b) { return before(a, b); };
    std::stable_sort(added.begin(), added.end(), less);
    // Each added row goes after the rows already placed that it does not go before, as
    // one sort of them all would put it (a stable sort keeps the earlier rows first).
    std::vector<std::size_t> order;
    order.reserve(m_rows.size());
    auto from = m_order.cbegin();
    for (const std::size_t entry : added) {
        const auto at = std::upper_bound(from, m_order.cend(), entry, less);
        order.insert(order.end(), from, at);
        order.push_back(entry);
        from = at;
    }
    order.insert(order.end(), from, m_order.cend());
    m_order = std::move(order);
    m_kept.resize(m_rows.size());
    for (std::size_t entry = m_placed; entry < m_rows.size(); ++entry)
        m_kept[entry] = !m_filter || m_filter(entry);
    m_placed = m_rows.size();
    showOrder();
}

void SurveyTableModel::setFilter(std::function<bool(std::size_t)> kept) {
    m_filter = std::move(kept);
    for (std::size_t entry = 0; entry < m_placed; ++entry)
        m_kept[entry] = !m_filter || m_filter(entry);
    showOrder();
}

void SurveyTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kSurveyColumnCount) return;
    m_sortColumn = column;
    m_sortOrder = order;
    std::stable_sort(m_order.begin(), m_order.end(), [this](std::size_t a, std::size_t b) { return before(a, b); });
    showOrder();
}

void SurveyTableModel::showOrder() {
    std::vector<std::size_t> shown;
    shown.reserve(m_order.size());
    for (const std::size_t entry : m_order)
        if (m_kept[entry]) shown.push_back(entry);
    if (shown == m_shown) return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The indexes the views hold (the selection, the current row) follow their recordings;
    // those of a recording no longer shown are dropped.
    std::vector<int> newRow(m_rows.size(), -1);
    for (std::size_t row = 0; row < shown.size(); ++row)
        newRow[shown[row]] = static_cast<int>(row);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const int row = newRow[m_shown[static_cast<std::size_t>(index.row())]];
        after.push_back(row < 0 ? QModelIndex() : createIndex(row, index.column()));
    }
    m_shown = std::move(shown);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int SurveyTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int SurveyTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kSurveyColumnCount;
}

QVariant SurveyTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Row& row = m_rows[m_shown[static_cast<std::size_t>(index.row())]];
    const int c = index.column();
    const auto k = static_cast<std::size_t>(c);
    switch (role) {
    case Qt::DisplayRole:
        return row.texts[k];
    case Qt::ToolTipRole:
        // A text shortened to fit its column shows whole in its tooltip.
        if (c == kFileColumn) return row.fileTip;
        if (surveyTextMayShorten(static_cast<SurveyColumn>(c))) return row.texts[k];
        return {};
    case Qt::TextAlignmentRole:
        if (row.numeric & (1u << c)) return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (row.failed) return QColor(Qt::darkRed);
        if (row.belowMinimum && c >= static_cast<int>(SurveyColumn::EfficiencyClass)) return QColor(Qt::red);
        return {};
    default:
        return {};
    }
}

QVariant SurveyTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kSurveyColumnCount)
        return m_headings[static_cast<std::size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool SurveyTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kSurveyColumnCount)
        return false;
    m_headings[static_cast<std::size_t>(section)] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags SurveyTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace keln
