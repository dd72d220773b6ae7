/*
 * Builds wall times and clips for scheduling tests, turns a raised Error into its message, and
 * gathers Qt warnings. Qt takes a plain function as its message handler, so the gathered list and
 * the handler to restore stand at file level, shared by all WarningCapture objects: one must end
 * before the next begins.
 */
#include "support/scheduling_fixtures.h"

#include "raravu_rarive/core/errors.h"

#include <QtGlobal>

namespace raravu_rarive::test_support {

namespace {

QStringList captured;
QtMessageHandler previous_handler = nullptr;

void capture(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Messages of other types are dropped while this handler is installed, not passed on to the
    // earlier one.
    if (type == QtWarningMsg) captured << message;
}

}  // namespace

DateTime wall(const QDate& day, int hour, int minute, const QTimeZone& zone) {
    return DateTime::from_wall(day, QTime(hour, minute), zone);
}

ScheduledClip clock_clip(const QString& id, const QString& time) {
    ScheduledClip clip;
    clip.id = id;
    clip.time = time;
    return clip;
}

ScheduledClip prayer_clip(const QString& id, const QString& mode, const QString& prayer, int offset) {
    ScheduledClip clip;
    clip.id = id;
    clip.schedule_mode = mode;
    clip.prayer = prayer;
    clip.offset_minutes = offset;
    return clip;
}

QString failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return QStringLiteral("no failure");
}

WarningCapture::WarningCapture() {
    captured.clear();
    previous_handler = qInstallMessageHandler(capture);
}

WarningCapture::~WarningCapture() { qInstallMessageHandler(previous_handler); }

QStringList WarningCapture::warnings() const { return captured; }

}  // namespace raravu_rarive::test_support
