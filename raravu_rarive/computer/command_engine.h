#pragma once

#include "raravu_rarive/platform/media_keys.h"
#include "raravu_rarive/platform/power_system.h"
#include "raravu_rarive/core/values.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <utility>

namespace raravu_rarive {

// One computer action on request: what to do, how long to wait first, and the command line of
// a "custom" action.
struct CommandRule {
    QString action = QStringLiteral("none");
    int delay_seconds = 0;
    QString command;

    Json to_dict() const;
    // A missing key, a value of another kind or a map that is no map takes the field's default.
    static CommandRule from_dict(const Json& data);
    bool operator==(const CommandRule&) const = default;
};

// Action name -> multimedia key code, in the order the commands page offers them.
inline constexpr std::array<std::pair<const char*, int>, 5> MEDIA_KEYS{{
    {"media_play_pause", KEY_MEDIA_PLAY_PAUSE},
    {"media_stop", KEY_MEDIA_STOP},
    {"media_next", KEY_MEDIA_NEXT},
    {"media_previous", KEY_MEDIA_PREVIOUS},
    {"media_mute", KEY_VOLUME_MUTE},
}};

// Carries out command rules around the Adhan and from the commands page. It never returns a
// result and never lets a failure reach its caller: the outcome arrives as `executed` or
// `failed`. Programs are started without a shell and never waited for.
class CommandEngine : public QObject {
    Q_OBJECT
public:
    // The computer's own programs and media keys.
    explicit CommandEngine(QObject* parent = nullptr);
    CommandEngine(QObject* parent, const SystemPrograms& programs, std::unique_ptr<MediaKeys> keys);
    ~CommandEngine() override;

    // Runs the rule after its delay (a negative delay counts as none, and even none waits for
    // the next pass of the event loop), unless its action is "none". A pending rule cannot be
    // cancelled; it is dropped with the engine.
    void schedule(const CommandRule& rule);
    // Runs the rule now, ignoring its delay.
    void execute(const CommandRule& rule);

    // Starts the program (first item) with its arguments and does not wait; an OSError when it
    // cannot be started.
    static void _windows_command(const QStringList& command);
    // One press and release of the multimedia key.
    void _press_media_key(int key);

signals:
    void executed(const QString& action);
    void failed(const QString& message);

private:
    void run(const CommandRule& rule);

    SystemPrograms programs_;
    std::unique_ptr<MediaKeys> keys_;
};

}  // namespace raravu_rarive
