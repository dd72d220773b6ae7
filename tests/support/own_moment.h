#pragma once

#include "raravu_rarive/settings/settings.h"

#include <QByteArray>

namespace raravu_rarive::test_support {

// The moment of a test that runs the real program on the real clock, set by the test itself so
// that nothing the program does depends on when the test runs: a custom city on the equator
// where it is about nine in the morning (hours after its sunrise, hours before its Dhuhr, far
// from its midnight), and that city's zone as the computer's zone of the program (TZ), so that
// the computer's midnight and the remembrances on its clock keep away too.
//
// A moment can also be tried on purpose: with DAZARO_TRY_MOMENT_AT set to an instant (seconds
// since the epoch), the city's Dhuhr falls on the whole minute at or after it, and the settings
// get the built-in before- and after-clips and the night remembrance at that minute, so that
// a prayer and a remembrance fall inside the run (tools/moment_runs.sh).
struct OwnMoment {
    Location city;
    QByteArray zone;  // for the program's TZ
    bool tried = false;

    // Puts the city in `settings` (and, for a tried moment, the clips and the remembrance).
    void apply_to(AppSettings& settings) const;
};

OwnMoment own_moment();

}  // namespace raravu_rarive::test_support
