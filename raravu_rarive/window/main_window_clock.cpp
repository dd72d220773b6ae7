#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/scheduler.h"

#include <QLayout>

namespace raravu_rarive {

namespace {

QString two_digits(int value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// Arabic-Indic digits in place of the ASCII ones, the rest of the text unchanged.
QString arabic_indic(QString text) {
    for (QChar& c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) c = QChar(0x0660 + (c.unicode() - '0'));
    }
    return text;
}

QString clock_text(const DateTime& now, const ClockDisplayConfig& display) {
    QString text;
    if (display.use_24_hour) {
        text = two_digits(now.hour());
    } else {
        const int hour = now.hour() % 12;
        text = two_digits(hour == 0 ? 12 : hour);
    }
    text += QLatin1Char(':') + two_digits(now.minute()) + QLatin1Char(':') + two_digits(now.second());
    if (!display.use_24_hour) text += now.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM");
    return display.arabic_digits ? arabic_indic(text) : text;
}

// The date lines share the clock module's fixed width: a line longer than that (a long Hijri
// month with the manual badge, in some languages) is elided, and its tool tip holds it whole.
// The clock asks every second and the dates change once a day: a line already shown in the
// same room and font is left alone, without measuring it again.
void set_date_line(QLabel* label, const QString& text, MainWindow::ShownDateLine& shown_line) {
    label->ensurePolished();
    const QWidget* module = label->parentWidget();
    const QMargins box = module->layout()->contentsMargins();
    const int own_margins = label->width() - label->contentsRect().width();
    const int room = module->contentsRect().width() - box.left() - box.right() - own_margins;
    if (shown_line.room == room && shown_line.font == label->font() && shown_line.text == text) return;
    shown_line = {room, label->font(), text};
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, room);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

}  // namespace

// Texts as wide as any the clock shows in its format: its digits are of one width in the
// clock's face, and a 12-hour clock adds "AM" or "PM", which are not.
QStringList MainWindow::_widest_clock_texts(const ClockDisplayConfig& display) {
    const QStringList endings = display.use_24_hour ? QStringList{QString()} : QStringList{" AM", " PM"};
    QStringList texts;
    for (const QString& ending : endings) {
        const QString text = QStringLiteral("88:88:88") + ending;
        texts << (display.arabic_digits ? arabic_indic(text) : text);
    }
    return texts;
}

// The window's one-second heartbeat. The clock and the dates follow the city's time; the
// hourly signal, the expected track and the retry of a failed generation follow the
// computer's, so on a computer set to another zone the chime still sounds on its full hour.
void MainWindow::_update_clock() {
    const DateTime now = scheduler->now();
    const DateTime computer_now = local_now(clock);
    hourly_chime->tick(computer_now);
    // Hidden in the tray nothing of it shows; the window shows it anew as it is shown.
    if (_hidden_on_purpose())
        _clock_readings_behind = true;
    else
        _show_clock_readings(now);
    _update_expected_marker();
    _update_air_notices(computer_now);
    _retry_due_generation();
    _guarded([&] { _cover_missing_row_ahead(computer_now); });
    // A standby that waits is offered the air again: the player may have fallen silent (the
    // rundown on the air ended) with no track change left to bring the next boundary.
    _guarded([this] { _try_activate_standby(); });
}

void MainWindow::_show_clock_readings(const DateTime& now) {
    hijri_preview_label->setText(_show_clock_face(now));
    _update_playlist_airtimes(now);
}

QString MainWindow::_show_clock_face(const DateTime& now) {
    large_clock->show_text(clock_text(now, settings.clock_display));
    // The dates are made again only for another day, language or Hijri setting: each second
    // asked the catalogue and the Hijri calendar for the same two lines. A manual date whose
    // anchor does not read as a date counts from the scheduler's day, asked each time.
    const HijriDisplayConfig& display = settings.hijri_display;
    const bool manual = display.mode == QStringLiteral("manual");
    const bool anchored = !manual || QDate::fromString(display.manual_anchor_gregorian, Qt::ISODate).isValid();
    const QDate day = now.date();
    if (!_date_lines || !anchored || _date_lines->day != day || _date_lines->language != language() ||
        !(_date_lines->hijri_display == display)) {
        // Isolated left to right: in a right-to-left line the bidirectional order would show
        // 2026-12-16 as 16-12-2026.
        const QString date = QChar(0x2066) + day.toString(Qt::ISODate) + QChar(0x2069);
        QString hijri = _effective_hijri_date(day).format(language());
        if (manual) hijri += QStringLiteral(" — ") + t(QStringLiteral("manual_badge"));
        _date_lines = DateLines{day,
                                language(),
                                display,
                                t(QStringLiteral("gregorian_date"), {{QStringLiteral("date"), date}}),
                                t(QStringLiteral("hijri_date"), {{QStringLiteral("date"), hijri}}),
                                hijri};
    }
    set_date_line(gregorian_date_label, _date_lines->gregorian_line, _gregorian_line_shown);
    set_date_line(hijri_date_label, _date_lines->hijri_line, _hijri_line_shown);
    return _date_lines->hijri;
}

HijriDate MainWindow::_effective_hijri_date(const QDate& today) const {
    const HijriDisplayConfig& display = settings.hijri_display;
    if (display.mode == QStringLiteral("manual")) {
        // An anchor that does not read as a date is today's city date: no shift at all.
        QDate anchor = QDate::fromString(display.manual_anchor_gregorian, Qt::ISODate);
        if (!anchor.isValid()) anchor = scheduler->now().date();
        return shift_hijri({display.manual_year, display.manual_month, display.manual_day}, anchor.daysTo(today));
    }
    const int offset = display.mode == QStringLiteral("adjustment") ? display.adjustment_days : 0;
    return gregorian_to_hijri(today.addDays(offset));
}

QString MainWindow::_location_text() const {
    const ManualPrayerSchedule& schedule = settings.manual_prayer_schedule;
    const QString today = scheduler->now().date().toString(Qt::ISODate);
    const QString city = schedule.city_name.trimmed();
    if (schedule.enabled && schedule.day == today && !city.isEmpty()) return city;
    return settings.location.display_name(language());
}

}  // namespace raravu_rarive
