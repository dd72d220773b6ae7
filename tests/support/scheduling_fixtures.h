#pragma once

#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>

namespace raravu_rarive::test_support {

// The wall reading `hour`:`minute` of `day` in `zone`.
DateTime wall(const QDate& day, int hour, int minute, const QTimeZone& zone);

// A scheduled clip at a clock time, and one counted from a prayer ("before_prayer" or
// "after_prayer"), with every other field at its default.
ScheduledClip clock_clip(const QString& id, const QString& time);
ScheduledClip prayer_clip(const QString& id, const QString& mode, const QString& prayer, int offset);

// The message of the failure `action` raises, or "no failure".
QString failure_of(const std::function<void()>& action);

// Collects the warnings written while it lives, instead of printing them.
class WarningCapture {
public:
    WarningCapture();
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    QStringList warnings() const;
};

}  // namespace raravu_rarive::test_support
