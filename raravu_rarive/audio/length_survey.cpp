#include "raravu_rarive/audio/length_survey.h"

#include "raravu_rarive/audio/media_metadata.h"

#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace raravu_rarive {

namespace {

// Often enough that lengths show soon; each batch costs the receiving thread one short turn.
constexpr auto BATCH_INTERVAL = std::chrono::milliseconds(250);

}  // namespace

struct LengthSurvey::Shared {
    // Held while a batch is posted, so that once the survey has stopped, none is.
    std::mutex lock;
    std::atomic<bool> stopped = false;
    LengthSurvey* owner = nullptr;

    void post(Lengths batch, bool last) {
        const std::lock_guard hold(lock);
        if (stopped) return;
        // The posted call goes with its receiver, should that go first.
        QMetaObject::invokeMethod(
            owner,
            [survey = owner, batch = std::move(batch), last]() mutable { survey->landed_(std::move(batch), last); },
            Qt::QueuedConnection);
    }
};

namespace {

void survey(const std::shared_ptr<LengthSurvey::Shared>& shared, const QStringList& files) {
    LengthSurvey::Lengths batch;
    auto posted = std::chrono::steady_clock::now();
    for (const QString& path : files) {
        if (shared->stopped) return;
        batch.emplace_back(path, audio_duration_ms(path));
        if (std::chrono::steady_clock::now() - posted >= BATCH_INTERVAL) {
            shared->post(std::exchange(batch, {}), false);
            posted = std::chrono::steady_clock::now();
        }
    }
    shared->post(std::move(batch), true);
}

}  // namespace

LengthSurvey::LengthSurvey(QStringList files, Landed landed, QObject* parent)
    : QObject(parent), landed_(std::move(landed)), shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    std::thread([shared = shared_, files = std::move(files)] { survey(shared, files); }).detach();
}

LengthSurvey::~LengthSurvey() {
    const std::lock_guard hold(shared_->lock);
    shared_->stopped = true;
}

}  // namespace raravu_rarive
