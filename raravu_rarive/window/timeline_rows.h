#pragma once

#include "raravu_rarive/programme/timeline.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QFontMetrics;

namespace raravu_rarive {

// The rows of the programme page's timeline: one per item of the projected day, with its title,
// length, start and end. The texts are made when a row is shown or measured, so that a day of
// one-second tracks (a list whose lengths are all unknown) costs its rows nothing to put in.
class TimelineRows : public QAbstractTableModel {
public:
    using Words = std::function<QString(const QString& key)>;

    explicit TimelineRows(QObject* parent = nullptr);
    ~TimelineRows() override;

    // The projected day in place of the last; `words` gives the texts of the keys the rows show
    // (prayer names, the unfilled time, the interrupted mark).
    void set_plan(std::unique_ptr<const TimelinePlan> plan, Words words);
    // The texts of the same day in other words: the rows repaint.
    void set_words(Words words);
    // The day shown; null before the first.
    const TimelinePlan* plan() const { return plan_.get(); }
    // The column headings; only a change tells the view, which measures its columns again.
    void set_headings(const QStringList& headings);
    // The row whose text in `column` is the widest written in `metrics`, by the advances of its
    // characters; -1 when the column has no text.
    int widest_row(int column, const QFontMetrics& metrics) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The advances of the digits 0-9, the colon and the " / " between two lengths.
    using Advances = std::array<int, 12>;
    QString text(const TimelineEntry& entry, int column) const;
    int text_width(const TimelineEntry& entry, int column, const Advances& advances) const;

    std::unique_ptr<const TimelinePlan> plan_;
    Words words_;
    QStringList headings_;
    // The widest row of each column for the advances last measured with, found once per plan.
    mutable Advances measured_with_{};
    mutable std::array<int, 4> widest_{-1, -1, -1, -1};
    mutable bool measured_ = false;
};

}  // namespace raravu_rarive
