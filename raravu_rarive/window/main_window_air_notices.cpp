#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/programme/content_gaps.h"
#include "raravu_rarive/programme/vanished_content.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace raravu_rarive {

namespace {

const QString NO_CONTENT_REASON = QStringLiteral("no-content-in-broadcast-windows");

// A stored time that reads with its offset, or none.
std::optional<DateTime> stored_instant(const QString& text) {
    const std::optional<DateTime> when = DateTime::parse_iso(text);
    if (!when || when->is_naive()) return std::nullopt;
    return when;
}

// Kept left to right inside a right-to-left line, where the digits' order would turn.
QString isolated(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

QLabel* notice_label() {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("WorkflowNotice"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// An empty text hides the line; an unchanged one touches nothing, so the second's tick lays
// nothing out.
void show_notice(QLabel* label, const QString& text) {
    if (!label) return;
    if (label->text() != text) label->setText(text);
    if (label->isHidden() != text.isEmpty()) label->setHidden(text.isEmpty());
}

}  // namespace

void MainWindow::_build_air_notices() {
    content_notice_home = notice_label();
    static_cast<QVBoxLayout*>(stack->widget(0)->layout())->insertWidget(1, content_notice_home);
    // The window's show polishes the first screen's widgets but not a hidden one: the line
    // would be polished, and the page laid out again, the moment it first appears.
    content_notice_home->ensurePolished();
    air_status_label = new QLabel;
    air_status_label->setObjectName(QStringLiteral("AirStatus"));
    air_status_label->setTextFormat(Qt::PlainText);
    // Out of sight while a temporary message shows, also one shown before the window was: the
    // status bar itself hides only what is visible as the message comes.
    statusBar()->addWidget(air_status_label, 1);
    connect(statusBar(), &QStatusBar::messageChanged, air_status_label,
            [label = air_status_label](const QString& message) { label->setHidden(!message.isEmpty()); });
}

// ---- The marker's states -------------------------------------------------------------------

QString MainWindow::_unplanned_air_text(const DateTime& now) const {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    const RundownManifest& manifest = daily.active_manifest;
    const bool ready = manifest.status == QLatin1String("ready");
    if (ready && _current_protected_event(now)) return t(QStringLiteral("protected_event_now"));
    const std::optional<DateTime> ends = ready ? stored_instant(manifest.ends_at) : std::nullopt;
    if (ends && now < *ends) {
        const std::vector<ContentGap> gaps = _content_gaps_ahead(now);
        if (!gaps.empty() && gaps.front().day == now.date())
            return t(QStringLiteral("air_content_missing"), {{QStringLiteral("reason"), _content_gap_reason(gaps.front())}});
        return _planned_silence_text(now, *ends);
    }
    if (const QString failure = _generation_failure_text(); !failure.isEmpty()) return failure;
    if (ends) {
        const QString time = isolated(ends->to_zone(clock.local_zone()).time().toString(QStringLiteral("HH:mm:ss")));
        return t(QStringLiteral("air_rundown_ended"), {{QStringLiteral("time"), time}});
    }
    return t(ready ? QStringLiteral("protected_event_now") : QStringLiteral("daily_not_generated"));
}

QString MainWindow::_planned_silence_text(const DateTime& now, const DateTime& ends) const {
    const RundownManifest& manifest = settings.daily_broadcast.active_manifest;
    std::int64_t until_us = ends.instant_us();
    QString next = t(QStringLiteral("air_next_end"));
    if (const auto item = broadcast_manager->next_item(now); item && item->start_us <= until_us) {
        until_us = item->start_us;
        next = path_file_name(manifest.items[item->index].path);
    }
    // An event that opens its window with the next item, or before it, is what follows.
    for (const ProtectedEvent& event : manifest.events) {
        const std::optional<DateTime> opens = stored_instant(event.protected_start);
        if (!opens || *opens <= now || opens->instant_us() > until_us) continue;
        until_us = opens->instant_us();
        next = event.kind == QLatin1String("adhan")
                   ? t(QStringLiteral("air_next_adhan"), {{QStringLiteral("prayer"), t(event.id)}})
                   : t(QStringLiteral("air_next_programme"),
                       {{QStringLiteral("name"), path_file_name(event.main_path.isEmpty() ? event.id : event.main_path)}});
    }
    const DateTime until = DateTime::from_instant_us(until_us, clock.local_zone());
    // Whole seconds up: a silence of 111.8 s lasts into its 112th second.
    const std::int64_t length_ms = (until_us - now.instant_us() + 999999) / 1000000 * 1000;
    return t(QStringLiteral("air_planned_silence"),
             {{QStringLiteral("time"), isolated(until.time().toString(QStringLiteral("HH:mm:ss")))},
              {QStringLiteral("length"), isolated(format_span(length_ms))},
              {QStringLiteral("next"), next}});
}

QString MainWindow::_generation_failure_text() const {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    if (!daily.enabled || daily.last_generation_error.isEmpty()) return {};
    const QString reason = daily.last_generation_error == NO_CONTENT_REASON ? t(QStringLiteral("generation_reason_no_content"))
                                                                           : daily.last_generation_error;
    const std::optional<DateTime> retry = stored_instant(daily.next_retry_at);
    if (!retry) return t(QStringLiteral("air_no_programme_retrying"), {{QStringLiteral("reason"), reason}});
    const QString time = isolated(retry->to_zone(clock.local_zone()).time().toString(QStringLiteral("HH:mm:ss")));
    return t(QStringLiteral("air_no_programme"), {{QStringLiteral("reason"), reason}, {QStringLiteral("time"), time}});
}

// ---- Days without content ------------------------------------------------------------------

QString MainWindow::_content_gap_reason(const ContentGap& gap) const {
    const QString page = gap.page == QLatin1String("friday")     ? t(QStringLiteral("friday_page"))
                         : gap.page == QLatin1String("occasion") ? t(QStringLiteral("occasions_page"))
                                                                 : t(QStringLiteral("general_broadcast_page"));
    return t(QStringLiteral("gap_reason_") + gap.reason,
             {{QStringLiteral("page"), page}, {QStringLiteral("occasion"), gap.occasion}});
}

std::vector<ContentGap> MainWindow::_content_gaps_ahead(const DateTime& now) const {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    if (!daily.enabled) return {};
    const QStringList warnings = daily.active_manifest.warnings + daily.standby_manifest.warnings;
    std::vector<ContentGap> gaps;
    ContentGapLook look(daily);
    for (const QDate& day : {now.date(), now.date().addDays(1)}) {
        if (std::optional<ContentGap> gap = look.gap_of(day, warnings)) gaps.push_back(std::move(*gap));
    }
    return gaps;
}

void MainWindow::_update_air_notices(const DateTime& now) {
    // Hidden in the tray none of it shows, and each second it asks the file system for every
    // content folder of three days: the first second after the window shows again tells it.
    if (_hidden_on_purpose()) return;
    // Day names in the language of the texts: the catalogue's other languages read English.
    const QLocale locale(language() == QLatin1String("ar") ? QLocale::Arabic : QLocale::English);
    QStringList lines;
    for (const ContentGap& gap : _content_gaps_ahead(now)) {
        const QString day = locale.dayName(gap.day.dayOfWeek()) + u' ' + isolated(gap.day.toString(Qt::ISODate));
        lines << t(gap.day == now.date() ? QStringLiteral("content_gap_today") : QStringLiteral("content_gap_tomorrow"),
                   {{QStringLiteral("day"), day}, {QStringLiteral("reason"), _content_gap_reason(gap)}});
    }
    if (const QString covered = _covered_content_text(now); !covered.isEmpty()) lines << covered;
    const QString notice = lines.join(u'\n');
    show_notice(content_notice_home, notice);
    show_notice(content_notice_playlist, notice);

    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    const QDate friday = now.date().addDays((Qt::Friday - now.date().dayOfWeek() + 7) % 7);
    const std::optional<ContentGap> friday_gap = daily.enabled ? content_gap(daily, friday) : std::nullopt;
    const bool friday_page_empty = friday_gap && friday_gap->page == QLatin1String("friday");
    show_notice(friday_content_note,
                friday_page_empty ? t(QStringLiteral("friday_no_content_note"),
                                      {{QStringLiteral("reason"), _content_gap_reason(*friday_gap)}})
                                  : QString());

    // A failure while the rundown on the air goes on is said as the generation's own message
    // says it; without one on the air there is no programme.
    QString status = _generation_failure_text();
    const std::optional<DateTime> ends = stored_instant(daily.active_manifest.ends_at);
    if (!status.isEmpty() && daily.active_manifest.status == QLatin1String("ready") && ends && now < *ends)
        status = t(QStringLiteral("rundown_generation_failed"));
    if (const QString line = status.isEmpty() ? lines.value(0) : status; air_status_label->text() != line) {
        air_status_label->setText(line);
        _show_status_bar_when_needed();
    }
}

QString MainWindow::_covered_content_text(const DateTime& now) const {
    int count = 0;
    std::int64_t length_ms = 0;
    for (const CoveredSlot& slot : covered_slots(settings.daily_broadcast.active_manifest)) {
        const std::optional<DateTime> start = stored_instant(slot.planned_start);
        if (!start || start->to_zone(now.zone()).date() != now.date()) continue;
        ++count;
        length_ms += slot.length_ms;
    }
    if (count == 0) return {};
    return t(QStringLiteral("content_covered_today"),
             {{QStringLiteral("count"), QString::number(count)}, {QStringLiteral("length"), isolated(format_span(length_ms))}});
}

void MainWindow::_journal_content_gaps(const DateTime& from, const DateTime& to, const QStringList& warnings) {
    if (to <= from) return;
    const QDate last = to.add_us(-1).date();
    for (QDate day = from.date(); day <= last; day = day.addDays(1)) {
        if (const std::optional<ContentGap> gap = content_gap(settings.daily_broadcast, day, warnings)) {
            broadcast_log->write(QStringLiteral("rundown-day-without-content"),
                                 {{"day", day.toString(Qt::ISODate)}, {"reason", gap->reason}});
        }
    }
}

// ---- The console while the air is silent ---------------------------------------------------

void MainWindow::_show_air_state_on_console(const QString& text) {
    _console_shows_air_state = true;
    // The deck paints left to right in either direction: the line takes its own direction from
    // its first letter, so that an Arabic line reads from the right, its mark and stop in place.
    const QString shown = QChar(0x2068) + text + QChar(0x2069);
    if (now_track->_idle_text != shown) now_track->set_idle(shown);
    if (now_track->toolTip() != text) now_track->setToolTip(text);
}

// ---- Status texts of events ----------------------------------------------------------------

void MainWindow::_show_event_status(const QString& owner, const QString& text) {
    _event_status_texts[owner] = text;
    statusBar()->showMessage(text);
}

void MainWindow::_end_event_status(const QString& owner) {
    const auto shown = _event_status_texts.find(owner);
    if (shown == _event_status_texts.end()) return;
    // Another message since then is left as it is.
    if (statusBar()->currentMessage() == shown->second) statusBar()->clearMessage();
    _event_status_texts.erase(shown);
}

}  // namespace raravu_rarive
