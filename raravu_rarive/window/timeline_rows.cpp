/*
 * Presents a projected day as a flat table of title, length, start and end, one row per plan
 * entry. Cell texts are composed in text() each time a view asks through data(), from the plan and
 * the words function handed over in set_plan. In parallel, text_width adds up character advances
 * to size the same figures without building a string, so the two must change together. widest_row
 * keeps its result until a new plan arrives or the advances differ.
 */
#include "raravu_rarive/window/timeline_rows.h"

#include "raravu_rarive/window/main_window.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>

namespace raravu_rarive {

namespace {

const QBrush PRAYER_BACKGROUND(QColor(QStringLiteral("#ead28a")));
const QBrush PRAYER_TEXT(QColor(QStringLiteral("#5b4611")));
const QBrush FIXED_BACKGROUND(QColor(QStringLiteral("#dcece5")));
// The first ten slots of an Advances array belong to the digits, each at its own value. The colon
// and the separator between two lengths follow them.
constexpr int COLON = 10;
constexpr int BETWEEN_LENGTHS = 11;

bool is_prayer(const TimelineEntry& entry) { return entry.kind == QLatin1String("prayer"); }

QString clock_text(const DateTime& value, const QString& format) { return value.time().toString(format); }

// The advance of a number written with at least two digits, as the lengths and clocks are.
int two_digits_width(std::int64_t value, const std::array<int, 12>& advances) {
    // A leading zero is counted below ten: 7 gives the advances of 0 and 7, and 0 gives two zeros
    // because the loop body runs once before its test. The value must not be negative, or the
    // remainder would index outside the array.
    int width = value < 10 ? advances[0] : 0;
    do {
        width += advances[std::size_t(value % 10)];
        value /= 10;
    } while (value > 0);
    return width;
}

int span_width(std::int64_t milliseconds, const std::array<int, 12>& advances) {
    // A negative length counts as zero, which keeps the digit lookups in range. For example,
    // 3,725,000 ms is 3,725 s and is measured as 01, 02 and 05 with two colons.
    const std::int64_t seconds = std::max<std::int64_t>(0, milliseconds) / 1000;
    return two_digits_width(seconds / 3600, advances) + two_digits_width(seconds % 3600 / 60, advances) +
           two_digits_width(seconds % 60, advances) + 2 * advances[COLON];
}

int clock_width(const DateTime& value, bool with_seconds, const std::array<int, 12>& advances) {
    int width = two_digits_width(value.hour(), advances) + two_digits_width(value.minute(), advances) + advances[COLON];
    // The seconds bring a second colon with them. This follows the HH:mm:ss of ordinary rows,
    // against the HH:mm of prayer rows.
    if (with_seconds) width += two_digits_width(value.second(), advances) + advances[COLON];
    return width;
}

}  // namespace

TimelineRows::TimelineRows(QObject* parent) : QAbstractTableModel(parent) {}

TimelineRows::~TimelineRows() = default;

// Takes ownership of the plan and keeps `words` for later calls, so whatever the function captures
// must live as long as the rows use it. It must be callable once a prayer, gap or interrupted row
// is shown.
void TimelineRows::set_plan(std::unique_ptr<const TimelinePlan> plan, Words words) {
    beginResetModel();
    plan_ = std::move(plan);
    words_ = std::move(words);
    // The remembered row numbers belong to the former plan and could lie past the end of the new
    // one.
    measured_ = false;
    endResetModel();
}

void TimelineRows::set_words(Words words) {
    words_ = std::move(words);
    // The figures' columns have no words, and their widths stand.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
}

void TimelineRows::set_headings(const QStringList& headings) {
    if (headings == headings_) return;
    headings_ = headings;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TimelineRows::rowCount(const QModelIndex& parent) const {
    // A valid parent has no rows, which keeps the table flat even inside a tree view. Without a
    // plan the count is zero, and data() relies on that before it reads the plan.
    return parent.isValid() || !plan_ ? 0 : int(plan_->entries.size());
}

int TimelineRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

Qt::ItemFlags TimelineRows::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant TimelineRows::headerData(int section, Qt::Orientation orientation, int role) const {
    // A section without a heading falls back to Qt's default, which is its number counted from
    // one.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headings_.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return headings_[section];
}

QVariant TimelineRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TimelineEntry& entry = plan_->entries[std::size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const QString shown = text(entry, column);
        // An empty text is returned as no value, so the blank cells of a prayer row carry no
        // display data.
        return shown.isEmpty() ? QVariant() : QVariant(shown);
    }
    case Qt::ToolTipRole:
        return column == 0 && !is_prayer(entry) && !entry.path.isEmpty() ? QVariant(entry.path) : QVariant();
    case Qt::BackgroundRole:
        if (is_prayer(entry)) return PRAYER_BACKGROUND;
        return entry.kind == QLatin1String("fixed") ? QVariant(FIXED_BACKGROUND) : QVariant();
    case Qt::ForegroundRole:
        return column == 0 && is_prayer(entry) ? QVariant(PRAYER_TEXT) : QVariant();
    default:
        return {};
    }
}

QString TimelineRows::text(const TimelineEntry& entry, int column) const {
    if (is_prayer(entry)) {
        // A prayer row has a title and a start to the minute; its length and end stay blank.
        if (column == 0) return QStringLiteral("──── ") + words_(entry.prayer_key) + QStringLiteral(" ────");
        return column == 2 ? clock_text(entry.start, QStringLiteral("HH:mm")) : QString();
    }
    switch (column) {
    case 0: {
        QString title = QStringLiteral("▶ ") + entry.title;
        if (entry.kind == QLatin1String("fixed")) {
            title = QStringLiteral("⏰ ") + entry.title;
        } else if (entry.kind == QLatin1String("gap")) {
            title = QStringLiteral("○ ") + words_(QStringLiteral("unfilled_time"));
        }
        if (entry.interrupted) title += QStringLiteral(" — ") + words_(QStringLiteral("interrupted"));
        return title;
    }
    case 1: {
        const QString length = format_span(entry.source_duration_ms);
        // An interrupted item shows the part played before its full length. text_width adds the
        // same three pieces.
        return entry.interrupted ? format_span(entry.played_duration_ms) + QStringLiteral(" / ") + length : length;
    }
    case 2:
        return clock_text(entry.start, QStringLiteral("HH:mm:ss"));
    default:
        return clock_text(entry.end, QStringLiteral("HH:mm:ss"));
    }
}

int TimelineRows::text_width(const TimelineEntry& entry, int column, const Advances& advances) const {
    // Here -1 means that the cell has no figure to measure, so a prayer row competes for the start
    // column alone.
    if (is_prayer(entry)) return column == 2 ? clock_width(entry.start, false, advances) : -1;
    switch (column) {
    case 1: {
        const int length = span_width(entry.source_duration_ms, advances);
        return entry.interrupted ? span_width(entry.played_duration_ms, advances) + advances[BETWEEN_LENGTHS] + length
                                 : length;
    }
    case 2:
        return clock_width(entry.start, true, advances);
    case 3:
        return clock_width(entry.end, true, advances);
    default:
        return -1;
    }
}

int TimelineRows::widest_row(int column, const QFontMetrics& metrics) const {
    // The figures' columns are written with digits, colons and the slash alone: their widths
    // follow from a dozen advances, where measuring the day's texts one by one took longer
    // than the list may hold the window.
    if (column < 1 || column > 3) return -1;
    Advances advances{};
    for (int digit = 0; digit < 10; ++digit) advances[std::size_t(digit)] = metrics.horizontalAdvance(QChar(u'0' + digit));
    advances[COLON] = metrics.horizontalAdvance(QLatin1Char(':'));
    advances[BETWEEN_LENGTHS] = metrics.horizontalAdvance(QStringLiteral(" / "));
    // Another font usually brings other advances and so a new scan, while repeated calls with the
    // same ones return at once. Calls for different columns share a single scan.
    if (!measured_ || advances != measured_with_) {
        // Clearing first leaves -1 for a column in which no row has a figure: a day of prayers
        // alone gives a row for column 2 and -1 for columns 1 and 3.
        widest_.fill(-1);
        std::array<int, 4> widths{-1, -1, -1, -1};
        for (int row = 0; row < rowCount(); ++row) {
            const TimelineEntry& entry = plan_->entries[std::size_t(row)];
            for (int c = 1; c <= 3; ++c) {
                const int width = text_width(entry, c, advances);
                // The strict comparison keeps the first of equally wide rows, and a width of -1
                // can never win.
                if (width > widths[std::size_t(c)]) {
                    widths[std::size_t(c)] = width;
                    widest_[std::size_t(c)] = row;
                }
            }
        }
        measured_with_ = advances;
        measured_ = true;
    }
    return widest_[std::size_t(column)];
}

}  // namespace raravu_rarive
