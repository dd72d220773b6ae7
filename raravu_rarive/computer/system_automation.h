#pragma once

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/platform/power_system.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <memory>

namespace raravu_rarive {

// The one wake timer the program owns; registering it again replaces it.
inline const QString WAKE_TASK_NAME = QStringLiteral("DAZARO-Automatic-Wake");

// The power actions the program schedules for itself, the wake timer and the keep-awake
// request. Every helper program is waited for (at most 30 seconds) and every failure is raised
// to the caller: OSError when a program cannot be started or the system refuses, a
// ChildProcessError when a checked program reports a failure, a ValueError for an unknown
// action.
class SystemPowerController {
public:
    // The computer's own programs, logind and clock.
    SystemPowerController();
    SystemPowerController(const SystemPrograms& programs, std::unique_ptr<KeepAwake> keep_awake,
                          const Clock& clock = system_clock());
    ~SystemPowerController();
    SystemPowerController(const SystemPowerController&) = delete;
    SystemPowerController& operator=(const SystemPowerController&) = delete;

    // "shutdown" (in one minute, cancellable), "hibernate" or "sleep" (both at once).
    void execute(const QString& action);
    // A shutdown that is not pending is no error.
    void cancel_shutdown();
    // Registers the wake timer for the target's local wall time (a reading without an offset
    // is local already), replacing an earlier one. A target in the past is passed on as it is.
    void schedule_wake(const DateTime& target);
    // Removing a timer that does not exist is no error; a removal the system refuses is a
    // ChildProcessError.
    void cancel_wake();
    void prevent_sleep(bool enabled);

    // "YYYY-MM-DD HH:MM:SS" of the target in the local zone, fractions dropped.
    static QString wake_stamp(const DateTime& target, const QTimeZone& local_zone);

private:
    QStringList stop_wake_command() const;

    SystemPrograms programs_;
    std::unique_ptr<KeepAwake> keep_awake_;
    const Clock* clock_;
};

}  // namespace raravu_rarive
