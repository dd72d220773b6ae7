#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace raravu_rarive {

// Arabic-Indic (U+0660..U+0669) and Persian (U+06F0..U+06F9) digits and their ASCII digits.
extern const QString ARABIC_DIGITS;
// Prayer key -> label words, in PRAYER_KEYS order.
extern const std::vector<std::pair<QString, QStringList>> ALIASES;
// A clock time "H:MM" / "HH.MM" / "HH٫MM"; no anchors, so it also matches inside digit runs.
extern const QString TIME_PATTERN;

// One day's six times out of pasted text, as (key, "HH:MM") in PRAYER_KEYS order. Labelled
// times win when all six prayers are labelled; otherwise the first six times in text order.
// Hours are read as written (no am/pm). ValueError "Six prayer times are required".
std::vector<std::pair<QString, QString>> parse_prayer_times(const QString& text);

// Hour and minute digit texts as "HH:MM".
QString _format_time(const QString& hour, const QString& minute);

}  // namespace raravu_rarive
