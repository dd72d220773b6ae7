#include "raravu_rarive/core/clock.h"

#include <QDateTime>

#include <chrono>

namespace raravu_rarive {

DateTime SystemClock::now() const {
    // Microseconds, so that journal and manifest instants carry their full fraction.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return DateTime::from_instant_us(us, local_zone());
}

QTimeZone SystemClock::local_zone() const {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.isValid()) return zone;
    return QTimeZone(QDateTime::currentDateTime().offsetFromUtc());
}

ManualClock::ManualClock(const DateTime& start, const QTimeZone& zone) : zone_(zone), now_(start.to_zone(zone)) {}

void ManualClock::set_zone(const QTimeZone& zone) {
    zone_ = zone;
    now_ = now_.to_zone(zone);
}

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace raravu_rarive
