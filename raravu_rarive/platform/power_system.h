#pragma once

#include <QString>

#include <memory>

namespace raravu_rarive {

// Where the system programs that carry out power actions live. Every one is run by this
// absolute path; tests point them at programs of their own.
struct SystemPrograms {
    QString shutdown;     // schedules (-P/-r +1) and cancels (-c) a shutdown or restart
    QString systemctl;    // suspend, hibernate, stopping the wake timer
    QString systemd_run;  // registers the wake timer
    QString pactl;        // toggles the mute of the default output device

    // The first existing location of each program on this computer (the usual location when
    // none exists, so the failure names a sensible path).
    static SystemPrograms standard();
};

// The computer's keep-awake request: while held, idling does not put the computer to sleep.
// Explicit sleep requests still work, and the screen may still turn off.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    // Holding twice keeps the one request; releasing without a request does nothing. A refusal
    // is an OSError.
    virtual void set_held(bool held) = 0;
};

// The request as a logind "idle" block inhibitor over the system bus; the inhibitor's file
// descriptor is kept open for as long as the request holds, and closing it releases it.
std::unique_ptr<KeepAwake> make_logind_keep_awake();

}  // namespace raravu_rarive
