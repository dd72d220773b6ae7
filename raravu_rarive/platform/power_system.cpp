/*
 * Keeps the machine from going idle through a logind inhibitor, and finds the paths of the system
 * programs. The inhibitor lasts as long as its file descriptor is open, so `set_held` works by
 * keeping or dropping that descriptor, and destroying the object also ends it. A refused request
 * throws `OSError` and leaves nothing held.
 */
#include "raravu_rarive/platform/power_system.h"

#include "raravu_rarive/core/errors.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace raravu_rarive {

namespace {

// `candidates` must not be empty. When none is an executable file the first is still returned, so
// the caller gets a full path that may not exist.
QString first_existing(const QStringList& candidates) {
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable()) return path;
    }
    return candidates.first();
}

// logind may take a moment under load, but never long enough to stall the window.
constexpr int LOGIND_TIMEOUT_MS = 10000;

class LogindKeepAwake : public KeepAwake {
public:
    void set_held(bool held) override {
        if (!held) {
            inhibitor_.reset();
            return;
        }
        // One inhibitor is enough: a repeated request keeps it, so a single release ends it
        // however often it was asked for.
        if (inhibitor_) return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        // Inhibit takes four strings in this order: what is held off, who asks, why, and the mode.
        // "block" holds the idle action off until the descriptor closes.
        call << QStringLiteral("idle") << QStringLiteral("DAZARO")
             << QStringLiteral("Keeping the computer awake for the broadcast") << QStringLiteral("block");
        const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, LOGIND_TIMEOUT_MS);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qWarning("keep-awake request failed: %s", qPrintable(reply.errorMessage()));
            throw OSError(QStringLiteral("Windows refused the prevent-sleep request"));
        }
        QDBusUnixFileDescriptor descriptor = reply.arguments().first().value<QDBusUnixFileDescriptor>();
        if (!descriptor.isValid()) throw OSError(QStringLiteral("Windows refused the prevent-sleep request"));
        // Set only after both checks, so after a failure the next `set_held(true)` asks logind
        // again. This copy keeps the descriptor open once the reply is gone.
        inhibitor_ = descriptor;
    }

private:
    // The object closes its own copy of the descriptor when it goes, which ends the inhibitor.
    std::optional<QDBusUnixFileDescriptor> inhibitor_;
};

}  // namespace

SystemPrograms SystemPrograms::standard() {
    SystemPrograms programs;
    // The order decides when both exist: the /usr path wins.
    programs.shutdown = first_existing({QStringLiteral("/usr/sbin/shutdown"), QStringLiteral("/sbin/shutdown")});
    programs.systemctl = first_existing({QStringLiteral("/usr/bin/systemctl"), QStringLiteral("/bin/systemctl")});
    programs.systemd_run = first_existing({QStringLiteral("/usr/bin/systemd-run"), QStringLiteral("/bin/systemd-run")});
    programs.pactl = first_existing({QStringLiteral("/usr/bin/pactl"), QStringLiteral("/bin/pactl")});
    return programs;
}

std::unique_ptr<KeepAwake> make_logind_keep_awake() { return std::make_unique<LogindKeepAwake>(); }

}  // namespace raravu_rarive
