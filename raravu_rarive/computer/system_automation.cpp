#include "raravu_rarive/computer/system_automation.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/processes.h"

namespace raravu_rarive {

namespace {

// The wake timer only has to wake the computer; its service does nothing.
const QString WAKE_SERVICE_PROGRAM = QStringLiteral("/bin/true");

// systemctl's status for a unit that is not loaded: there is no wake timer to stop.
constexpr int UNIT_NOT_LOADED = 5;

}  // namespace

SystemPowerController::SystemPowerController()
    : SystemPowerController(SystemPrograms::standard(), make_logind_keep_awake(), system_clock()) {}

SystemPowerController::SystemPowerController(const SystemPrograms& programs, std::unique_ptr<KeepAwake> keep_awake,
                                             const Clock& clock)
    : programs_(programs), keep_awake_(std::move(keep_awake)), clock_(&clock) {}

SystemPowerController::~SystemPowerController() = default;

void SystemPowerController::execute(const QString& action) {
    if (action == QStringLiteral("shutdown")) {
        run_program({programs_.shutdown, QStringLiteral("-P"), QStringLiteral("+1")});
    } else if (action == QStringLiteral("hibernate")) {
        run_program({programs_.systemctl, QStringLiteral("--no-ask-password"), QStringLiteral("hibernate")});
    } else if (action == QStringLiteral("sleep")) {
        const FinishedProcess done =
            run_program({programs_.systemctl, QStringLiteral("--no-ask-password"), QStringLiteral("suspend")}, false);
        if (done.exit_code != 0) {
            qWarning("suspend refused: %s", qPrintable(done.standard_error.trimmed()));
            throw OSError(QStringLiteral("Windows refused the sleep request"));
        }
    } else {
        throw ValueError(QStringLiteral("Unknown power action: ") + action);
    }
}

void SystemPowerController::cancel_shutdown() { run_program({programs_.shutdown, QStringLiteral("-c")}, false); }

QString SystemPowerController::wake_stamp(const DateTime& target, const QTimeZone& local_zone) {
    const DateTime local = target.is_naive() ? target : target.to_zone(local_zone);
    return local.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
           local.time().toString(QStringLiteral("HH:mm:ss"));
}

QStringList SystemPowerController::stop_wake_command() const {
    return {programs_.systemctl, QStringLiteral("--no-ask-password"), QStringLiteral("stop"),
            WAKE_TASK_NAME + QStringLiteral(".timer")};
}

void SystemPowerController::schedule_wake(const DateTime& target) {
    const QString stamp = wake_stamp(target, clock_->local_zone());
    // A transient unit of the same name cannot be created while the old one is loaded.
    run_program(stop_wake_command(), false);
    // No password prompt: an unattended computer must fail at once rather than wait for one.
    run_program({programs_.systemd_run, QStringLiteral("--no-ask-password"), QStringLiteral("--collect"),
                 QStringLiteral("--unit=") + WAKE_TASK_NAME, QStringLiteral("--description=DAZARO automatic wake"),
                 QStringLiteral("--on-calendar=") + stamp, QStringLiteral("--timer-property=WakeSystem=true"),
                 QStringLiteral("--timer-property=AccuracySec=1s"), WAKE_SERVICE_PROGRAM});
}

void SystemPowerController::cancel_wake() {
    const FinishedProcess done = run_program(stop_wake_command(), false);
    // Only a timer that is not there may fail quietly: a removal refused for want of rights
    // would leave the computer waking, so it is reported.
    if (done.exit_code != UNIT_NOT_LOADED) check_status(done);
}

void SystemPowerController::prevent_sleep(bool enabled) { keep_awake_->set_held(enabled); }

}  // namespace raravu_rarive
