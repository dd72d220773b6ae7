#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/programme/timeline.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/schedule_rules.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/timeline_rows.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace raravu_rarive {

void MainWindow::_refresh_timeline() {
    // A newer request wins: a day still being made from older settings is never shown.
    _timeline_builder.reset();
    if (_timeline_holds > 0) {
        _timeline_wanted = true;
        return;
    }
    // A burst of refreshes recomputes the runtime's protected events once, after the last.
    if (_runtime_refresh_timer) _runtime_refresh_timer->start(300);
    if (!scheduler->today || !scheduler->tomorrow) return;
    const std::vector<ScheduledClip> clips = _timeline_scheduled_clips();
    std::map<QString, std::int64_t>& durations = settings.playlist.durations_ms;
    for (const ScheduledClip& clip : clips) {
        const auto cached = durations.find(clip.file);
        if (cached == durations.end() || cached->second <= 0) durations[clip.file] = audio_duration_ms(clip.file);
    }
    _timeline_builder = std::make_unique<TimelineBuilder>(settings.playlist, clips, *scheduler->today,
                                                          *scheduler->tomorrow, scheduler->now(),
                                                          local_now(clock).zone(), &settings.daily_broadcast);
    _make_timeline_slice();
    if (!_timeline_builder) return;
    if (!_timeline_slices) {
        // Each slice waits for the input and the paints that came meanwhile, as the start's steps do.
        _timeline_slices = new QTimer(this);
        _timeline_slices->setTimerType(Qt::PreciseTimer);
        _timeline_slices->setInterval(1);
        connect(_timeline_slices, &QTimer::timeout, this, [this] { _guarded([this] { _make_timeline_slice(); }); });
    }
    _timeline_slices->start();
}

void MainWindow::_make_timeline_slice() {
    if (_timeline_builder && !_timeline_builder->advance(TIMELINE_SLICE_ITEMS)) return;
    if (_timeline_slices) _timeline_slices->stop();
    if (!_timeline_builder) return;
    // Made in place for the list, which makes a row's texts only when the row is shown
    // (make_unique would copy the day's rows, whose records are fixed).
    const std::unique_ptr<TimelineBuilder> made = std::move(_timeline_builder);
    _show_timeline(std::unique_ptr<const TimelinePlan>(new TimelinePlan(made->plan())));
}

void MainWindow::_show_timeline(std::unique_ptr<const TimelinePlan> plan) {
    timeline_rows->set_plan(std::move(plan), [this](const QString& key) { return t(key); });
    _show_timeline_texts();
}

void MainWindow::_translate_timeline() {
    // Made again, a day of 200,000 one-second tracks took some fifty milliseconds, over slices
    // that showed the day in the former language meanwhile: only its words change.
    timeline_rows->set_words([this](const QString& key) { return t(key); });
    _show_timeline_texts();
}

void MainWindow::_show_timeline_texts() {
    segment_summary_list->clear();
    const TimelinePlan* plan = timeline_rows->plan();
    if (!plan) return;
    for (const SegmentSummary& segment : plan->segments) {
        segment_summary_list->addItem(t(QStringLiteral("segment_summary"),
                                        {{QStringLiteral("start"), t(segment.start_key)},
                                         {QStringLiteral("end"), t(segment.end_key)},
                                         {QStringLiteral("interval"), format_span(segment.interval_ms)},
                                         {QStringLiteral("covered"), format_span(segment.covered_ms)},
                                         {QStringLiteral("remaining"), format_span(segment.remaining_ms)}}));
    }
    const QStringList unknown = plan->unknown_duration_files.mid(0, 4);
    if (unknown.isEmpty()) {
        timeline_warning->hide();
        return;
    }
    QStringList names;
    for (const QString& path : unknown) names << QFileInfo(path).fileName();
    timeline_warning->setText(t(QStringLiteral("unknown_duration")) + QLatin1Char('\n') +
                              names.join(QStringLiteral("، ")));
    timeline_warning->show();
}

void MainWindow::_set_timeline_headings() {
    timeline_rows->set_headings({t(QStringLiteral("track_or_event")), t(QStringLiteral("duration")),
                                 t(QStringLiteral("starts")), t(QStringLiteral("ends"))});
}

void MainWindow::_with_one_timeline_refresh(const std::function<void()>& steps) {
    ++_timeline_holds;
    try {
        steps();
    } catch (...) {
        --_timeline_holds;
        throw;
    }
    if (--_timeline_holds == 0 && std::exchange(_timeline_wanted, false)) _refresh_timeline();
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
