#include "raravu_rarive/core/clock.h"

#include <QDateTime>

#include <chrono>

namespace raravu_rarive {

DateTime SystemClock::now() const {
    // Microseconds, so that journal and manifest instants carry their full fraction.
    return DateTime::from_instant_us(instant_us(), local_zone());
}

std::int64_t SystemClock::instant_us() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// How long the computer's zone, once looked up, is taken as it stands: each look-up reads the
// zone's files anew, and the studio's timers ask for "now" several times a second, which made
// it a tenth of what an idle program cost. A zone the operator changes is seen within this.
constexpr auto ZONE_LOOKUP_INTERVAL = std::chrono::seconds(1);

// The zone held stands for as long as the computer names the same zone: only its name is read
// anew, and the zone is made again only for another name.
QTimeZone looked_up_zone(const QTimeZone& held) {
    if (held.isValid()) {
        const QByteArray id = QTimeZone::systemTimeZoneId();
        if (!id.isEmpty() && id == held.id()) return held;
    }
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.isValid()) return zone;
    return QTimeZone(QDateTime::currentDateTime().offsetFromUtc());
}

}  // namespace

QTimeZone SystemClock::local_zone() const {
    // One per thread, so that threads asking at once share nothing.
    thread_local QTimeZone zone;
    thread_local std::chrono::steady_clock::time_point looked_up{};
    const auto now = std::chrono::steady_clock::now();
    if (!zone.isValid() || now - looked_up >= ZONE_LOOKUP_INTERVAL) {
        zone = looked_up_zone(zone);
        looked_up = now;
    }
    return zone;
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
