/*
 * Answers a view's questions about the playlist from the shared playlist and rundown, keeping for
 * itself the row count, the order after a drag, the marks, the words and the player's last
 * reports. data() finds a row's file through file() and its air time through airtime(), which asks
 * plan_. The other methods replace the kept state and, where the view must repaint, emit
 * dataChanged. Air times that data() hands out are remembered in shown_airtimes_, against which
 * show_airtimes() compares at its next pass. rebuild() comes first and again after each change of
 * the file list, since the row count is taken there.
 */
#include "raravu_rarive/window/playlist_rows.h"

#include "raravu_rarive/core/let_go.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/window/audio_row_delegate.h"
#include "raravu_rarive/window/main_window.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <utility>

namespace raravu_rarive {

namespace {

const QString DURATION_MARK = QStringLiteral("      ⏱ ");
const QString MARKER_GAP = QStringLiteral("      ");

// "Broadcast start"/"Broadcast end" are in Arabic only for Arabic; every other language reads
// the English labels.
QString row_tooltip(const AirtimeWindow& window, const QString& path, bool arabic) {
    if (!window) return path;
    // "yyyy-MM-dd HH:mm:ss", digit by digit: a format string is parsed at each use.
    const auto wall = [](const DateTime& when) {
        const QDate date = when.date();
        // A year that is not four digits long would not fit the fixed 19 characters below, so it
        // takes the slower way through Qt.
        if (date.year() < 1000 || date.year() > 9999)
            return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                   when.time().toString(QStringLiteral("HH:mm:ss"));
        // Ten characters of date, a space and eight of time make 19, and the terminator takes the
        // twentieth.
        char text[20];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                      when.hour(), when.minute(), when.second());
        return QString::fromLatin1(text, 19);
    };
    const QString start = arabic ? QStringLiteral("بدء البث: ") : QStringLiteral("Broadcast start: ");
    const QString end = arabic ? QStringLiteral("انتهاء البث: ") : QStringLiteral("Broadcast end: ");
    return start + wall(window->first) + QLatin1Char('\n') + end + wall(window->second) + QLatin1Char('\n') + path;
}

// The number and name of the row's file, and the mark before its length.
QString row_head(int row, const QString& path) {
    return playlist_track_number(row) + QStringLiteral("   ") + path_file_name(path) + DURATION_MARK;
}

}  // namespace

// Padding only lengthens: index 8 gives "09", while index 99 keeps its three digits as "100".
QString playlist_track_number(int index) { return QString::number(index + 1).rightJustified(2, QLatin1Char('0')); }

// Both references are kept, not copied, so the playlist and the rundown must outlive the model. It
// has no rows until rebuild().
PlaylistRows::PlaylistRows(const PlaylistState& playlist, const RundownManifest& manifest, QObject* parent)
    : QAbstractListModel(parent), playlist_(playlist), manifest_(manifest) {}

void PlaylistRows::rebuild(const Marks& marks, const Words& words, const DateTime& now) {
    beginResetModel();
    rows_ = int(playlist_.files.size());
    order_.clear();
    marks_ = marks;
    words_ = words;
    now_ = now;
    // The rows are laid out anew; the former layout, a planned start for each of its rows, is
    // freed aside.
    let_go(std::exchange(plan_, {}));
    shown_airtimes_.clear();
    forget_reports();
    endResetModel();
}

void PlaylistRows::show_lengths() {
    // Forgotten outright, as a length replaced in place would otherwise wait for the plan's
    // periodic check.
    plan_.forget();
    shown_airtimes_.clear();
    if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1));
}

void PlaylistRows::show_marks(const Marks& marks) {
    // The rows that lose a mark, those that gain one and the one with reports, gathered before
    // marks_ and reported_row_ are overwritten. Going from current 3, next 4 to current 4, next 5
    // repaints 3, 4 and 5 once each; the -1 of an absent mark is dropped in repaint_row().
    std::vector<int> rows{marks_.current, marks_.next, marks_.expected, marks.current,
                          marks.next,     marks.expected, reported_row_};
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    marks_ = marks;
    forget_reports();
    for (const int row : rows) repaint_row(row);
}

void PlaylistRows::show_words(const Words& words) {
    words_ = words;
    // The finished text holds the former language's word. If the row's file is gone it becomes
    // empty, and text() falls back to the marks.
    if (!reported_text_.isEmpty()) {
        const QString* path = file(reported_row_);
        reported_text_ = path && reported_elapsed_ ? elapsed_text(reported_row_, *path) : QString();
    }
    for (const int row : {marks_.current, marks_.next, reported_row_}) repaint_row(row, {Qt::DisplayRole});
}

void PlaylistRows::show_airtimes(int first, int end, const DateTime& now) {
    now_ = now;
    QHash<int, QString> shown;
    // Taking the whole record out leaves only what this pass puts back: rows in range whose air
    // time still holds. Changed rows enter again when data() is asked for them, and rows out of
    // view drop out, so they count as changed when they return.
    std::swap(shown, shown_airtimes_);
    first = std::max(0, first);
    end = std::min(end, rows_);
    if (first >= end) return;
    // The rows that changed repaint together: one by one, each asked the view where it stands.
    int changed_first = end;
    int changed_last = -1;
    for (int row = first; row < end; ++row) {
        const auto before = shown.constFind(row);
        // Compared at the new now_, set above. If rows 12 and 15 changed, one signal covers 12 to
        // 15, and the unchanged 13 and 14 repaint with them.
        if (before == shown.constEnd() || *before != format_airtime(airtime(row))) {
            changed_first = std::min(changed_first, row);
            changed_last = row;
        } else {
            shown_airtimes_.insert(row, *before);
        }
    }
    if (changed_last >= 0)
        emit dataChanged(index(changed_first), index(changed_last), {AUDIO_AIRTIME_ROLE, Qt::ToolTipRole});
}

void PlaylistRows::lay_out_airtimes_ahead() {
    // The plan follows the files' own order and count; while the rows differ from it airtime()
    // shows nothing, so work ahead would be wasted.
    if (order_.empty() && playlist_.files.size() == rows_) plan_.lay_out_more(playlist_, manifest_);
}

void PlaylistRows::show_play_state(int row, bool playing) {
    if (row < 0 || row >= rows_) return;
    // The reports describe one row at a time: those of the former row must not appear on this one.
    if (row != reported_row_) forget_reports();
    reported_row_ = row;
    reported_state_ = playing ? QStringLiteral("current") : QStringLiteral("paused");
    repaint_row(row, {AUDIO_STATE_ROLE});
}

void PlaylistRows::show_progress(int row, double progress) {
    if (row < 0 || row >= rows_) return;
    if (row != reported_row_) forget_reports();
    reported_row_ = row;
    reported_progress_ = progress;
}

void PlaylistRows::show_elapsed(int row, qint64 position_ms, qint64 duration_ms) {
    const QString* path = file(row);
    if (!path) return;
    if (row != reported_row_) forget_reports();
    reported_row_ = row;
    // The text shows whole seconds and the reports come twenty times a second: it is made again
    // only when one of its seconds changes.
    const auto seconds = [](qint64 ms) { return std::max<qint64>(0, ms) / 1000; };
    // A negative position counts as 0, and 61,400 and 61,900 ms both give 61, so no repaint falls
    // between them. After forget_reports() the optional is empty and equals no pair, so the first
    // report makes the text.
    const std::pair elapsed{seconds(position_ms), seconds(duration_ms)};
    if (elapsed == reported_elapsed_) return;
    reported_elapsed_ = elapsed;
    reported_text_ = elapsed_text(row, *path);
    repaint_row(row, {Qt::DisplayRole});
}

// Needs reported_elapsed_ to be set, which both callers see to. The seconds are turned back into
// the milliseconds that format_duration() takes.
QString PlaylistRows::elapsed_text(int row, const QString& path) const {
    return row_head(row, path) + format_duration(reported_elapsed_->first * 1000) + QStringLiteral(" / ") +
           format_duration(reported_elapsed_->second * 1000) + MARKER_GAP + QStringLiteral("▶ ") + words_.playing;
}

QStringList PlaylistRows::files_in_order() const {
    QStringList files;
    files.reserve(rows_);
    for (int row = 0; row < rows_; ++row) {
        // A file lost since the rebuild is skipped, so the result may be shorter than the row
        // count.
        if (const QString* path = file(row)) files << *path;
    }
    return files;
}

QModelIndex PlaylistRows::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column != 0 || row < 0 || row >= rows_) return {};
    return createIndex(row, column);
}

int PlaylistRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant PlaylistRows::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    const QString* path = index.isValid() ? file(row) : nullptr;
    if (!path) return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(row);
    case Qt::UserRole:
        return *path;
    case Qt::ToolTipRole:
        return row_tooltip(airtime(row), *path, words_.arabic);
    case AUDIO_AIRTIME_ROLE: {
        QString shown = format_airtime(airtime(row));
        // Remembered as handed to the view, so that show_airtimes() can tell which rows now read
        // differently.
        shown_airtimes_.insert(row, shown);
        return shown;
    }
    case AUDIO_EXPECTED_ROLE:
        return row == marks_.expected;
    case AUDIO_STATE_ROLE:
        // The player's report goes before the marks, so a paused row reads "paused" although it is
        // marked as current.
        if (row == reported_row_ && !reported_state_.isEmpty()) return reported_state_;
        if (row == marks_.current) return QStringLiteral("current");
        if (row == marks_.next) return QStringLiteral("next");
        return {};
    case AUDIO_PROGRESS_ROLE: {
        if (row == reported_row_ && reported_progress_) return *reported_progress_;
        if (row != marks_.current) return {};
        const auto known = playlist_.durations_ms.find(*path);
        const std::int64_t duration = known == playlist_.durations_ms.end() ? 0 : known->second;
        // 30,000 ms of 120,000 gives 0.25; an unknown or zero length gives 0.0 instead of a
        // division by zero.
        return duration > 0 ? double(playlist_.position_ms) / double(duration) : 0.0;
    }
    default:
        return {};
    }
}

Qt::ItemFlags PlaylistRows::flags(const QModelIndex& index) const {
    // Rows are dragged and dropped between rows, never onto one.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

Qt::DropActions PlaylistRows::supportedDropActions() const { return Qt::MoveAction; }

bool PlaylistRows::moveRows(const QModelIndex& source_parent, int source_row, int count,
                            const QModelIndex& destination_parent, int destination_child) {
    if (source_parent.isValid() || destination_parent.isValid() || count < 1 || source_row < 0 ||
        source_row + count > rows_ || destination_child < 0 || destination_child > rows_)
        return false;
    // Refuses a destination inside or right beside the moved block, so the rotations below get
    // separate ranges and order_ stays untouched by a move that changes nothing.
    if (!beginMoveRows(source_parent, source_row, source_row + count - 1, destination_parent, destination_child))
        return false;
    // The first move starts from the files' order; later ones build on the order already there.
    if (order_.empty()) {
        order_.resize(std::size_t(rows_));
        std::iota(order_.begin(), order_.end(), 0);
    }
    const auto first = order_.begin() + source_row;
    const auto last = first + count;
    // The destination is the row before which the block lands, counted before the move. With rows
    // 0 1 2 3 4, moving row 3 to 1 gives 0 3 1 2 4, and moving row 1 to 4 gives 0 2 3 1 4.
    if (destination_child < source_row)
        std::rotate(order_.begin() + destination_child, first, last);
    else
        std::rotate(first, last, order_.begin() + destination_child);
    endMoveRows();
    return true;
}

const QString* PlaylistRows::file(int row) const {
    if (row < 0 || row >= rows_) return nullptr;
    // After a drag the row number is not the file's position, so the bound is checked on the
    // position looked up.
    const int at = order_.empty() ? row : order_[std::size_t(row)];
    return at < playlist_.files.size() ? &playlist_.files[at] : nullptr;
}

QString PlaylistRows::text(int row) const {
    if (row == reported_row_ && !reported_text_.isEmpty()) return reported_text_;
    // Dereferenced unchecked: data() has already found a file on this row.
    const QString& path = *file(row);
    const auto known = playlist_.durations_ms.find(path);
    const std::int64_t duration = known == playlist_.durations_ms.end() ? 0 : known->second;
    QString marker;
    if (row == marks_.current) {
        marker = QStringLiteral("▶ ") + words_.playing;
    } else if (row == marks_.next) {
        marker = QStringLiteral("⏭ ") + words_.next;
    }
    return row_head(row, path) + format_duration(duration) + MARKER_GAP + marker;
}

AirtimeWindow PlaylistRows::airtime(int row) const {
    // The layout stands for the rows as built: a list changed since, and not yet rebuilt, has
    // no air times to show.
    if (!order_.empty() || playlist_.files.size() != rows_) return std::nullopt;
    // A range of one row, so the first window is this row's; plan_ keeps the layout for the next
    // call.
    return plan_.windows(playlist_, manifest_, row, row + 1, now_).front();
}

void PlaylistRows::repaint_row(int row, const QList<int>& roles) {
    // Lets callers pass the -1 of an absent mark or report. An empty role list tells the view that
    // any role may have changed.
    if (row < 0 || row >= rows_) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

void PlaylistRows::forget_reports() {
    reported_row_ = -1;
    reported_state_.clear();
    reported_progress_.reset();
    reported_text_.clear();
    reported_elapsed_.reset();
}

}  // namespace raravu_rarive
