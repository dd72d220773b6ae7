#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace raravu_rarive {

// Measures the lengths of files on a thread of its own, for a caller that may not wait for them
// (a station's whole library of unknown lengths at the start: hours where files need decoding),
// and hands them to the caller's thread in batches, a few a second.
class LengthSurvey : public QObject {
public:
    using Lengths = std::vector<std::pair<QString, std::int64_t>>;

    // `landed` is called on this object's thread with each batch, in the order of `files`, the
    // last one (empty when the one before was) told so.
    using Landed = std::function<void(Lengths, bool last)>;
    LengthSurvey(QStringList files, Landed landed, QObject* parent = nullptr);
    // No batch is handed over from here on. A measurement under way is not waited for (a decoding
    // may take a minute): the thread ends after it, by itself or with the process.
    ~LengthSurvey() override;
    LengthSurvey(const LengthSurvey&) = delete;
    LengthSurvey& operator=(const LengthSurvey&) = delete;

    struct Shared;

private:
    Landed landed_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace raravu_rarive
