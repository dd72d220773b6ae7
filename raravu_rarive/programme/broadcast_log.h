#pragma once

#include "raravu_rarive/core/values.h"

#include <QString>

#include <concepts>
#include <vector>

namespace raravu_rarive {

class Clock;

// One named value of a journal record. Writers pass texts and whole numbers.
struct JournalDetail {
    JournalDetail(const char* detail_name, const QString& text) : name(detail_name), value(ustr(text)) {}
    JournalDetail(const char* detail_name, const char* text) : name(detail_name), value(text) {}
    template <std::integral Number>
        requires(!std::same_as<Number, bool>)
    JournalDetail(const char* detail_name, Number number) : name(detail_name), value(number) {}
    JournalDetail(const char* detail_name, Json json) : name(detail_name), value(std::move(json)) {}

    QString name;
    Json value;
};

// The station's monthly operational log: one JSON object per line in
// "<folder>/broadcast-YYYY-MM.jsonl", the month being the local one when the record is written.
class BroadcastLog {
public:
    // Creates the folder with its parents; while it cannot be created, records are lost.
    explicit BroadcastLog(const QString& folder);
    BroadcastLog(const QString& folder, const Clock& clock);
    // Says on standard error how many records were lost and never counted in the journal.
    ~BroadcastLog();

    const QString& folder() const { return folder_; }

    // Appends {"at": <local time>, "event": <event>, <details in order>}. A file that cannot be
    // opened or written loses the record: the journal never fails a broadcast action. Lost
    // records are counted; the first record written again is preceded by
    // {"event": "journal-records-lost", "count": n}, and standard error says when records begin
    // to be lost and when they are written again. A link in the file's place is replaced.
    void write(const QString& event, const std::vector<JournalDetail>& details = {}) const;
    // Records lost since the last one written.
    long long lost_records() const { return lost_; }

    // The record's line without its line end, as it is written.
    static std::string serialise(const Json& record);

private:
    QString folder_;
    const Clock& clock_;
    mutable long long lost_ = 0;
};

}  // namespace raravu_rarive
