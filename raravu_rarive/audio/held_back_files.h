#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

namespace raravu_rarive {

class Clock;

// Files that failed on the air, passed over wherever they recur (a separator comes back between
// the rows of the whole day). Started again while their decoding check was still on its way,
// a damaged separator failed and was rejected twenty times within a second and a half.
//
// A file is held from its failure until the end of its day, unless its check finds that it
// decodes after all (the player alone failed): then it is held for RETRY_AFTER_S and tried once
// more, and held for the rest of the day if it fails again. A new day tries every file afresh.
class HeldBackFiles {
public:
    static constexpr double RETRY_AFTER_S = 600.0;

    explicit HeldBackFiles(const Clock& clock) : clock_(clock) {}

    // `path` failed on the air.
    void failed(const QString& path);
    // The decoding check found that `path` decodes: its first failure was the player's.
    void decodes(const QString& path);
    bool holds(const QString& path) const;

private:
    struct Hold {
        int failures = 0;
        std::optional<double> until;  // none: for the rest of the day
    };
    // The holds of today; those of a day gone by are dropped first.
    QHash<QString, Hold>& today() const;

    const Clock& clock_;
    mutable QDate day_;
    mutable QHash<QString, Hold> holds_;  // by normalized_audio_path
};

}  // namespace raravu_rarive
