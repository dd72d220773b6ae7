#include "raravu_rarive/programme/broadcast_log.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/private_files.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace raravu_rarive {

namespace {

// Members separated by ", " and names by ": ", non-ASCII characters as themselves.
void append_json(std::string& out, const Json& value) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += Json(name).dump();
            out += ": ";
            append_json(out, member);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json& element : value) {
            if (!first) out += ", ";
            first = false;
            append_json(out, element);
        }
        out += ']';
    } else {
        out += value.dump();
    }
}

}  // namespace

BroadcastLog::BroadcastLog(const QString& folder) : BroadcastLog(folder, system_clock()) {}

BroadcastLog::BroadcastLog(const QString& folder, const Clock& clock) : folder_(folder), clock_(clock) {
    // A data folder that cannot be written (read-only, or a file in its place) must not keep
    // the station off the air: its records are lost, as those of a folder that vanishes.
    make_private_folders(QFile::encodeName(folder_).toStdString());
}

BroadcastLog::~BroadcastLog() {
    if (lost_ > 0) std::fprintf(stderr, "DAZARO: %lld journal records could not be written\n", lost_);
}

std::string BroadcastLog::serialise(const Json& record) {
    std::string line;
    try {
        append_json(line, record);
    } catch (const Json::exception& error) {
        throw TypeError(QString::fromUtf8(error.what()));
    }
    return line;
}

void BroadcastLog::write(const QString& event, const std::vector<JournalDetail>& details) const {
    const DateTime now = clock_.now();
    Json record = Json::object();
    record["at"] = ustr(now.iso());
    record["event"] = ustr(event);
    for (const JournalDetail& detail : details) record[ustr(detail.name)] = detail.value;
    // Serialising first: a value JSON cannot hold fails the writer before anything is touched.
    std::string line = serialise(record);
    line += '\n';

    const QDate day = now.date();
    const QString name = QString::asprintf("broadcast-%04d-%02d.jsonl", day.year(), day.month());
    const std::string path = QFile::encodeName(QDir(folder_).filePath(name)).toStdString();
    // The records lost while the folder took none are counted, and their number goes into the
    // journal with the first record that reaches it again, in the same write.
    if (lost_ > 0) {
        line = serialise({{"at", ustr(now.iso())}, {"event", "journal-records-lost"}, {"count", lost_}}) + '\n' + line;
    }
    if (append_private(path, line.data(), line.size())) {
        if (lost_ > 0) std::fprintf(stderr, "DAZARO: the journal is written again; %lld records were lost\n", lost_);
        lost_ = 0;
        return;
    }
    if (lost_++ == 0) {
        std::fprintf(stderr, "DAZARO: the journal cannot be written in %s; the records are counted until it can\n",
                     qPrintable(QDir::toNativeSeparators(folder_)));
    }
}

}  // namespace raravu_rarive
