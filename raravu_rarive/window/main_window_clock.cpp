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
// same room is left alone, without measuring it again.
void set_date_line(QLabel* label, const QString& text) {
    label->ensurePolished();
    const QWidget* module = label->parentWidget();
    const QMargins box = module->layout()->contentsMargins();
    const int own_margins = label->width() - label->contentsRect().width();
    const int room = module->contentsRect().width() - box.left() - box.right() - own_margins;
    const QString line = QString::number(room) + QLatin1Char(' ') + label->font().key() + QLatin1Char('\n') + text;
    if (label->property("shownDateLine").toString() == line) return;
    label->setProperty("shownDateLine", line);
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
    // A standby that waits is offered the air again: the player may have fallen silent (the
    // rundown on the air ended) with no track change left to bring the next boundary.
    _guarded([this] { _try_activate_standby(); });
}

void MainWindow::_show_clock_readings(const DateTime& now) {
    hijri_preview_label->setText(_show_clock_face(now));
    _update_playlist_airtimes(now);
}

QString MainWindow::_show_clock_face(const DateTime& now) {
    large_clock->setText(clock_text(now, settings.clock_display));
    // Isolated left to right: in a right-to-left line the bidirectional order would show
    // 2026-12-16 as 16-12-2026.
    const QString date = QChar(0x2066) + now.date().toString(Qt::ISODate) + QChar(0x2069);
    set_date_line(gregorian_date_label, t(QStringLiteral("gregorian_date"), {{QStringLiteral("date"), date}}));
    QString hijri = _effective_hijri_date(now.date()).format(language());
    if (settings.hijri_display.mode == QStringLiteral("manual"))
        hijri += QStringLiteral(" — ") + t(QStringLiteral("manual_badge"));
    set_date_line(hijri_date_label, t(QStringLiteral("hijri_date"), {{QStringLiteral("date"), hijri}}));
    return hijri;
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
