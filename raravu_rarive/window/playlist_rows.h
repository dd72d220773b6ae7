#pragma once

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/programme/airtime.h"
#include "raravu_rarive/window/playlist_airtime_plan.h"

#include <QAbstractListModel>
#include <QHash>

#include <optional>
#include <utility>
#include <vector>

namespace raravu_rarive {

// "01", "02", ... "100": the number a row shows for the file on `index`.
QString playlist_track_number(int index);

// The rows of the playlist page, answered when the view asks for them: a row's text, marks, air
// time and tooltip are made from the playlist as it stands, so that a list of any length is
// built again, and a change of track moves its marks, in the same short time. A change of the
// file list is followed by a rebuild; until then the rows past its end answer nothing.
class PlaylistRows : public QAbstractListModel {
public:
    // The rows of the playing track, of the next one by the playback policy and of the one the
    // rundown expects now; -1 for none.
    struct Marks {
        int current = -1;
        int next = -1;
        int expected = -1;
        bool operator==(const Marks&) const = default;
    };
    // The words of the language that the rows show.
    struct Words {
        QString playing;  // after the playing row's "▶"
        QString next;     // after the next row's "⏭"
        bool arabic = false;  // the tooltips' labels
    };

    PlaylistRows(const PlaylistState& playlist, const RundownManifest& manifest, QObject* parent = nullptr);

    // One row for each file as the list stands, with these marks and words, and air times of
    // `now` (in the zone they are shown in).
    void rebuild(const Marks& marks, const Words& words, const DateTime& now);
    // The rows whose marks change show the new ones; the playing row's own state, progress and
    // elapsed time are those of the marks again until the player reports.
    void show_marks(const Marks& marks);
    const Marks& marks() const { return marks_; }
    // The words of another language: the marked rows repaint with them, the tooltips take them
    // when next asked; the rows, their air times and the player's reports stay.
    void show_words(const Words& words);
    // Lengths found since the rows were built show, in the rows' texts and every air time after
    // them; the rows, their order, marks and selection stay.
    void show_lengths();
    // Air times of `now` from here on; the rows from `first` up to `end` (those in view) that
    // showed another one repaint. A hidden list gives none and costs nothing.
    void show_airtimes(int first, int end, const DateTime& now);
    // Lays out a slice more of the air times of the rows not asked for yet, for when they come
    // into view.
    void lay_out_airtimes_ahead();
    // The player's reports on the row it plays: paused or playing; its progress (which repaints
    // with the row's text, not by itself); the time it has played, which the text shows in whole
    // seconds and which repaints the row when those change.
    void show_play_state(int row, bool playing);
    void show_progress(int row, double progress);
    void show_elapsed(int row, qint64 position_ms, qint64 duration_ms);
    // The files in the order the rows stand, after a drag.
    QStringList files_in_order() const;

    // The list view's layout asks twice for the index of every row: here without the two
    // virtual questions of the row and column counts that the base's makes each time.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    bool moveRows(const QModelIndex& source_parent, int source_row, int count, const QModelIndex& destination_parent,
                  int destination_child) override;

private:
    // The file on `row`, or null when the list has lost it since the rows were built.
    const QString* file(int row) const;
    QString text(int row) const;
    // The playing row's text for the seconds in reported_elapsed_.
    QString elapsed_text(int row, const QString& path) const;
    AirtimeWindow airtime(int row) const;
    void repaint_row(int row, const QList<int>& roles = {});
    void forget_reports();

    const PlaylistState& playlist_;
    const RundownManifest& manifest_;
    int rows_ = 0;
    // After a drag, the file on each row; empty while the rows stand in the files' order.
    std::vector<int> order_;
    Marks marks_;
    Words words_;
    DateTime now_;
    mutable PlaylistAirtimePlan plan_;
    // The air time each row in view was last shown with, so that a second's pass repaints only
    // the rows whose air time changed.
    mutable QHash<int, QString> shown_airtimes_;
    // The player's reports on its row, until the marks are shown again.
    int reported_row_ = -1;
    QString reported_state_;
    std::optional<double> reported_progress_;
    QString reported_text_;
    // The whole seconds of position and length that reported_text_ shows.
    std::optional<std::pair<qint64, qint64>> reported_elapsed_;
};

}  // namespace raravu_rarive
