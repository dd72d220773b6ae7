#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/programme/timeline.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/schedule_rules.h"
#include "raravu_rarive/time/scheduler.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace raravu_rarive {

namespace {

const QBrush PRAYER_BACKGROUND(QColor(QStringLiteral("#ead28a")));
const QBrush PRAYER_TEXT(QColor(QStringLiteral("#5b4611")));
const QBrush FIXED_BACKGROUND(QColor(QStringLiteral("#dcece5")));

void paint_row(QTreeWidgetItem* row, const QBrush& background) {
    for (int column = 0; column < 4; ++column) row->setBackground(column, background);
}

}  // namespace

void MainWindow::_refresh_timeline() {
    // A burst of refreshes recomputes the runtime's protected events once, after the last.
    if (_runtime_refresh_timer) _runtime_refresh_timer->start(300);
    if (!scheduler->today || !scheduler->tomorrow) return;
    const std::vector<ScheduledClip> clips = _timeline_scheduled_clips();
    std::map<QString, std::int64_t>& durations = settings.playlist.durations_ms;
    for (const ScheduledClip& clip : clips) {
        const auto cached = durations.find(clip.file);
        if (cached == durations.end() || cached->second <= 0) durations[clip.file] = audio_duration_ms(clip.file);
    }
    const TimelinePlan plan = build_timeline(settings.playlist, clips, *scheduler->today, *scheduler->tomorrow,
                                             scheduler->now(), local_now(clock).zone(), &settings.daily_broadcast);

    segment_summary_list->clear();
    for (const SegmentSummary& segment : plan.segments) {
        segment_summary_list->addItem(t(QStringLiteral("segment_summary"),
                                        {{QStringLiteral("start"), t(segment.start_key)},
                                         {QStringLiteral("end"), t(segment.end_key)},
                                         {QStringLiteral("interval"), format_span(segment.interval_ms)},
                                         {QStringLiteral("covered"), format_span(segment.covered_ms)},
                                         {QStringLiteral("remaining"), format_span(segment.remaining_ms)}}));
    }

    timeline_tree->clear();
    for (const TimelineEntry& entry : plan.entries) {
        auto* row = new QTreeWidgetItem;
        if (entry.kind == QStringLiteral("prayer")) {
            row->setText(0, QStringLiteral("──── ") + t(entry.prayer_key) + QStringLiteral(" ────"));
            row->setText(2, entry.start.time().toString(QStringLiteral("HH:mm")));
            paint_row(row, PRAYER_BACKGROUND);
            row->setForeground(0, PRAYER_TEXT);
        } else {
            QString title = QStringLiteral("▶ ") + entry.title;
            if (entry.kind == QStringLiteral("fixed")) {
                title = QStringLiteral("⏰ ") + entry.title;
            } else if (entry.kind == QStringLiteral("gap")) {
                title = QStringLiteral("○ ") + t(QStringLiteral("unfilled_time"));
            }
            QString length = format_span(entry.source_duration_ms);
            if (entry.interrupted) {
                title += QStringLiteral(" — ") + t(QStringLiteral("interrupted"));
                length = format_span(entry.played_duration_ms) + QStringLiteral(" / ") + length;
            }
            row->setText(0, title);
            row->setText(1, length);
            row->setText(2, entry.start.time().toString(QStringLiteral("HH:mm:ss")));
            row->setText(3, entry.end.time().toString(QStringLiteral("HH:mm:ss")));
            row->setToolTip(0, entry.path);
            if (entry.kind == QStringLiteral("fixed")) paint_row(row, FIXED_BACKGROUND);
        }
        timeline_tree->addTopLevelItem(row);
    }

    if (plan.unknown_duration_files.isEmpty()) {
        timeline_warning->hide();
        return;
    }
    QStringList names;
    for (const QString& path : plan.unknown_duration_files.mid(0, 4)) names << QFileInfo(path).fileName();
    timeline_warning->setText(t(QStringLiteral("unknown_duration")) + QLatin1Char('\n') +
                              names.join(QStringLiteral("، ")));
    timeline_warning->show();
}

void MainWindow::_set_timeline_headings() {
    const QStringList headings{t(QStringLiteral("track_or_event")), t(QStringLiteral("duration")),
                               t(QStringLiteral("starts")), t(QStringLiteral("ends"))};
    // New headings measure every row again for the columns sized to their contents: only a
    // change of language is worth that.
    const QTreeWidgetItem* shown = timeline_tree->headerItem();
    bool same = true;
    for (int column = 0; column < headings.size(); ++column) same = same && shown->text(column) == headings[column];
    if (!same) timeline_tree->setHeaderLabels(headings);
}

std::vector<ScheduledClip> MainWindow::_timeline_scheduled_clips() const {
    const DateTime computer_now = local_now(clock);
    // A programme without a moment of its own goes after all others, in its stored order.
    std::vector<std::pair<std::optional<DateTime>, const ScheduledClip*>> ordered;
    for (const ScheduledClip& clip : settings.scheduled_clips) {
        ordered.emplace_back(scheduled_clip_when(clip, *scheduler->today, computer_now), &clip);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (!a.first || !b.first) return a.first.has_value() && !b.first.has_value();
        return *a.first < *b.first;
    });
    std::vector<ScheduledClip> clips;
    for (const auto& [when, clip] : ordered) {
        if (clip->source != QStringLiteral("random") && clip->source != QStringLiteral("sequence")) {
            clips.push_back(*clip);
            continue;
        }
        // A preview neither moves the sequence on nor records a random pick.
        const std::optional<QString> next = preview_scheduled_file(*clip, QStringLiteral("timeline"));
        if (!next) continue;
        ScheduledClip copy = ScheduledClip::from_dict(clip->to_dict());
        copy.file = *next;
        clips.push_back(std::move(copy));
    }
    return clips;
}

}  // namespace raravu_rarive
