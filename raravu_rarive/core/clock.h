#pragma once

#include "raravu_rarive/core/date_time.h"

#include <QTimeZone>

namespace raravu_rarive {

// The one source of "now": the scheduler, the runtime and the window ask it, so tests can
// set the time instead of waiting for it.
class Clock {
public:
    virtual ~Clock() = default;
    // The current instant in the computer's zone.
    virtual DateTime now() const = 0;
    // The current instant alone, in microseconds since the epoch: what timers that only
    // measure spans need, without the zone's offset that `now` looks up.
    virtual std::int64_t instant_us() const { return now().instant_us(); }
    // The computer's own zone by name, or a fixed zone of its current offset.
    virtual QTimeZone local_zone() const = 0;
    DateTime now_in(const QTimeZone& zone) const { return now().to_zone(zone); }
};

class SystemClock : public Clock {
public:
    DateTime now() const override;
    std::int64_t instant_us() const override;
    QTimeZone local_zone() const override;
};

// A clock that stands still until a test moves it.
class ManualClock : public Clock {
public:
    explicit ManualClock(const DateTime& start, const QTimeZone& zone = QTimeZone::utc());
    DateTime now() const override { return now_; }
    QTimeZone local_zone() const override { return zone_; }
    void set(const DateTime& value) { now_ = value.to_zone(zone_); }
    void advance_us(std::int64_t us) { now_ = DateTime::from_instant_us(now_.instant_us() + us, zone_); }
    void advance_seconds(std::int64_t s) { advance_us(s * US_PER_SECOND); }
    void set_zone(const QTimeZone& zone);

private:
    QTimeZone zone_;
    DateTime now_;
};

// The process-wide system clock.
Clock& system_clock();

}  // namespace raravu_rarive
