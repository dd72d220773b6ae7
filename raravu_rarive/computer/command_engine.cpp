/*
 * Turns a command rule into a media key press or a started program. schedule puts a rule on a
 * single-shot timer that ends in execute; execute calls run and turns its outcome into one of two
 * signals, so run and the helpers below it are free to throw. Rules also convert to and from JSON,
 * where unusable values fall back to the defaults.
 */
#include "raravu_rarive/computer/command_engine.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/processes.h"

#include <QProcess>
#include <QTimer>

#include <climits>

namespace raravu_rarive {

Json CommandRule::to_dict() const {
    Json map = Json::object();
    map["action"] = ustr(action);
    map["delay_seconds"] = delay_seconds;
    map["command"] = ustr(command);
    return map;
}

CommandRule CommandRule::from_dict(const Json& data) {
    CommandRule rule;
    if (!data.is_object()) return rule;
    if (const auto it = data.find("action"); it != data.end() && it->is_string()) rule.action = qstr(it->get<std::string>());
    if (const auto it = data.find("command"); it != data.end() && it->is_string()) rule.command = qstr(it->get<std::string>());
    if (const auto it = data.find("delay_seconds"); it != data.end() && it->is_number()) {
        try {
            // The number is narrowed in 64 bits before the cast, so 3000000000 becomes 2147483647
            // instead of wrapping to a negative delay.
            rule.delay_seconds = static_cast<int>(clamp_value<std::int64_t>(to_int(*it), INT_MIN, INT_MAX));
        } catch (const Error&) {
            // An infinite or undefined number keeps the default delay.
        }
    }
    return rule;
}

CommandEngine::CommandEngine(QObject* parent) : CommandEngine(parent, SystemPrograms::standard(), nullptr) {}

CommandEngine::CommandEngine(QObject* parent, const SystemPrograms& programs, std::unique_ptr<MediaKeys> keys)
    : QObject(parent), programs_(programs), keys_(keys ? std::move(keys) : make_mpris_media_keys(programs.pactl)) {}

CommandEngine::~CommandEngine() = default;

void CommandEngine::schedule(const CommandRule& rule) {
    if (rule.action == QStringLiteral("none")) return;
    // Multiplied in 64 bits because the product can exceed an int: 3000000 seconds are 3000000000
    // ms, which is capped at 2147483647 ms, a little under 25 days.
    const qint64 interval = qMin<qint64>(qMax(0, rule.delay_seconds) * qint64(1000), INT_MAX);
    // A precise timer: a coarse one may be off by minutes over an hour's delay.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(static_cast<int>(interval));
    // The rule is captured by value because the caller's object may be gone when the timer fires.
    // The timer is still emitting at this point, hence deleteLater rather than delete.
    connect(timer, &QTimer::timeout, this, [this, timer, rule] {
        timer->deleteLater();
        execute(rule);
    });
    timer->start();
}

void CommandEngine::execute(const CommandRule& rule) {
    try {
        run(rule);
        // Reports that the key press or program start did not throw; it says nothing about how a
        // started program ends.
        emit executed(rule.action);
    } catch (const std::exception& error) {
        emit failed(QString::fromUtf8(error.what()));
    }
}

// Media names are tried first, then the named actions. Only schedule filters out "none": passed
// straight to execute, it ends in the unknown action error and so in failed.
void CommandEngine::run(const CommandRule& rule) {
    for (const auto& [name, key] : MEDIA_KEYS) {
        if (rule.action == QLatin1String(name)) {
            _press_media_key(key);
            return;
        }
    }
    const QString& action = rule.action;
    if (action == QStringLiteral("custom")) {
        // A command of blanks alone would split into an empty list, leaving no program to start.
        if (rule.command.trimmed().isEmpty()) throw ValueError(QStringLiteral("Custom command is empty"));
        // Split by the usual quoting rules (double quotes group a path holding blanks), never
        // handed to a shell.
        _windows_command(QProcess::splitCommand(rule.command));
    } else if (action == QStringLiteral("shutdown")) {
        // The "+1" has shutdown wait one minute, which leaves time for "cancel_shutdown" to call
        // it off.
        _windows_command({programs_.shutdown, QStringLiteral("-P"), QStringLiteral("+1")});
    } else if (action == QStringLiteral("restart")) {
        _windows_command({programs_.shutdown, QStringLiteral("-r"), QStringLiteral("+1")});
    } else if (action == QStringLiteral("hibernate")) {
        _windows_command({programs_.systemctl, QStringLiteral("hibernate")});
    } else if (action == QStringLiteral("cancel_shutdown")) {
        _windows_command({programs_.shutdown, QStringLiteral("-c")});
    } else {
        throw ValueError(QStringLiteral("Unknown command action: ") + action);
    }
}

void CommandEngine::_windows_command(const QStringList& command) { start_program(command); }

void CommandEngine::_press_media_key(int key) { keys_->press(key); }

}  // namespace raravu_rarive
