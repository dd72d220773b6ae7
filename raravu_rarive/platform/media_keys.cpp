/*
 * Turns a key code into work for other programs: the mute code starts `pactl`, and the transport
 * codes become MPRIS calls on the session bus. `press` chooses the path and `player_method` names
 * the call. `send_to_players` then asks the bus who is there and returns at once; the calls go out
 * later from the reply handler, so the pressing thread needs a running event loop.
 */
#include "raravu_rarive/platform/media_keys.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/processes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

namespace raravu_rarive {

namespace {

constexpr int BUS_TIMEOUT_MS = 2000;

// Empty for a code without an MPRIS method, and `press` then sends nothing: 176 gives "Next", 175
// gives an empty string.
QString player_method(int key) {
    switch (key) {
    case KEY_MEDIA_PLAY_PAUSE: return QStringLiteral("PlayPause");
    case KEY_MEDIA_STOP: return QStringLiteral("Stop");
    case KEY_MEDIA_NEXT: return QStringLiteral("Next");
    case KEY_MEDIA_PREVIOUS: return QStringLiteral("Previous");
    default: return QString();
    }
}

// Asks the bus for its names and, when the answer comes, sends the request to every player;
// no reply of a player is awaited.
void send_to_players(const QString& method) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const QDBusMessage list = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(list, BUS_TIMEOUT_MS));
    // The watcher has no parent, so its handler must delete it. `method` is captured by value
    // because this function has returned by the time the reply comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [method](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QStringList> reply = *done;
        // A timeout arrives here as an error too, and the press is then dropped.
        if (reply.isError()) return;
        QDBusConnection session = QDBusConnection::sessionBus();
        for (const QString& name : reply.value()) {
            // The list also holds unique names such as ":1.42"; taking only the well-known MPRIS
            // names keeps those and other services out.
            if (!name.startsWith(QStringLiteral("org.mpris.MediaPlayer2."))) continue;
            QDBusMessage request = QDBusMessage::createMethodCall(
                name, QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
            // A player that quit after the list was made must not be started again by the bus just
            // to receive the key.
            request.setAutoStartService(false);
            session.send(request);
        }
    });
}

class MprisMediaKeys : public MediaKeys {
public:
    explicit MprisMediaKeys(const QString& pactl) : pactl_(pactl) {}

    void press(int key) override {
        if (key == KEY_VOLUME_MUTE) {
            try {
                start_program({pactl_, QStringLiteral("set-sink-mute"), QStringLiteral("@DEFAULT_SINK@"),
                               QStringLiteral("toggle")});
            } catch (const OSError& error) {
                // A key press has no result to report; the reason is kept in the log.
                qWarning("mute key: %s", qPrintable(error.message()));
            }
            return;
        }
        const QString method = player_method(key);
        if (!method.isEmpty()) send_to_players(method);
    }

private:
    QString pactl_;
};

}  // namespace

std::unique_ptr<MediaKeys> make_mpris_media_keys(const QString& pactl) { return std::make_unique<MprisMediaKeys>(pactl); }

}  // namespace raravu_rarive
