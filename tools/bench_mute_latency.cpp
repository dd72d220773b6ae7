// Measures how soon a MUTE is silent on the air: a tone plays on a real deck through its
// leveller into the null sink, the bus gain goes to 0 and back to 1 again and again, and the
// sink's monitor, read in blocks of 5 ms stamped with when they sounded, tells when each change
// was heard. Reports the median and the longest time from the call to silence (below -90 dBFS)
// and back to sound, also for a change made while the deck's stream is being made anew.
//   build/<dir>/bench_mute_latency [presses]      (target: silence within 100 ms of the press)
// Run it under the private null sink (source tools/null_sink.sh; start_null_sink).

#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/platform/gst_deck.h"

#include "tone_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace raravu_rarive;

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK_FRAMES = RATE / 200;  // 5 ms

std::int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The monitor's blocks, each with its level and the moment it sounded.
class MonitorBlocks {
public:
    struct Block {
        std::int64_t sounded_us;
        double db;
    };

    bool start() {
        pa_sample_spec sample_format{PA_SAMPLE_FLOAT32LE, RATE, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = BLOCK_FRAMES * sizeof(float);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "bench_mute_latency", PA_STREAM_RECORD, "dazaro_null.monitor", "monitor",
                                &sample_format, nullptr, &attributes, &error);
        if (!stream_) {
            std::fprintf(stderr, "cannot record the null sink's monitor: %s\n", pa_strerror(error));
            return false;
        }
        reader_ = std::thread([this] { read(); });
        return true;
    }

    ~MonitorBlocks() {
        stopping_ = true;
        if (reader_.joinable()) reader_.join();
        if (stream_) pa_simple_free(stream_);
    }

    // When the first block that sounded after `since_us` and satisfied `holds` sounded; -1 when
    // none did within `timeout_ms`.
    template <typename Holds>
    std::int64_t first_after(std::int64_t since_us, Holds holds, int timeout_ms) {
        const std::int64_t deadline = now_us() + std::int64_t(timeout_ms) * 1000;
        while (now_us() < deadline) {
            {
                std::lock_guard lock(lock_);
                for (const Block& block : blocks_)
                    if (block.sounded_us > since_us && holds(block.db)) return block.sounded_us;
            }
            wait(2);
        }
        return -1;
    }

private:
    void read() {
        std::vector<float> samples(BLOCK_FRAMES);
        int error = 0;
        while (!stopping_) {
            if (pa_simple_read(stream_, samples.data(), samples.size() * sizeof(float), &error) < 0) return;
            const std::int64_t sounded = now_us() - std::int64_t(pa_simple_get_latency(stream_, &error));
            double sum = 0;
            for (float sample : samples) sum += double(sample) * sample;
            const double rms = std::sqrt(sum / BLOCK_FRAMES);
            std::lock_guard lock(lock_);
            blocks_.push_back({sounded, rms > 0 ? 20 * std::log10(rms) : -200.0});
        }
    }

    pa_simple* stream_ = nullptr;
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<Block> blocks_;
};

double ms(std::int64_t us) { return double(us) / 1000.0; }

void report(const char* what, std::vector<std::int64_t> delays) {
    std::sort(delays.begin(), delays.end());
    const bool missed = !delays.empty() && delays.front() < 0;
    if (delays.empty() || missed) {
        std::printf("%-34s not heard within 2 s at least once\n", what);
        return;
    }
    std::printf("%-34s median %6.1f ms   longest %6.1f ms   (%zu changes)\n", what, ms(delays[delays.size() / 2]),
                ms(delays.back()), delays.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir dir;
    const QString tone = QDir(dir.path()).filePath(QStringLiteral("tone.wav"));
    write_tone(tone, 120.0, 440.0, RATE);

    MonitorBlocks monitor;
    if (!monitor.start()) return 2;
    AudioConfig config;
    GstDeck deck;
    AutomaticVolumeLeveler leveler(&deck, config, [] { return 100; });
    deck.set_source(QUrl::fromLocalFile(tone));
    deck.play();
    const auto silent = [](double db) { return db < -90.0; };
    const auto heard = [](double db) { return db > -20.0; };
    if (monitor.first_after(now_us(), heard, 5000) < 0) {
        std::fprintf(stderr, "the tone is not heard on the null sink's monitor\n");
        return 2;
    }

    std::vector<std::int64_t> to_silence, to_sound, remade_silence;
    for (int i = 0; i < presses; ++i) {
        wait(150);
        std::int64_t pressed = now_us();
        leveler.set_mixer_profile(0.0);  // MUTE
        const std::int64_t quiet = monitor.first_after(pressed, silent, 2000);
        to_silence.push_back(quiet < 0 ? -1 : quiet - pressed);
        wait(150);
        pressed = now_us();
        leveler.set_mixer_profile(1.0);
        const std::int64_t loud = monitor.first_after(pressed, heard, 2000);
        to_sound.push_back(loud < 0 ? -1 : loud - pressed);
    }
    // MUTE pressed as the deck's stream is being made: the track starts again.
    for (int i = 0; i < presses; ++i) {
        wait(300);
        deck.stop();
        deck.play();
        const std::int64_t pressed = now_us();
        leveler.set_mixer_profile(0.0);
        const std::int64_t quiet = monitor.first_after(pressed, silent, 2000);
        // Silence while the new stream has not yet started is no answer: it must hold once it plays.
        wait(400);
        const bool leaked = monitor.first_after(quiet, [](double db) { return db >= -90.0; }, 1) >= 0;
        remade_silence.push_back(quiet < 0 || leaked ? -1 : quiet - pressed);
        leveler.set_mixer_profile(1.0);
        monitor.first_after(now_us(), heard, 2000);
    }
    report("MUTE to silence", to_silence);
    report("MUTE off to sound", to_sound);
    report("MUTE as the stream is made anew", remade_silence);
    const bool within = std::all_of(to_silence.begin(), to_silence.end(), [](std::int64_t d) { return d >= 0 && d <= 100000; }) &&
                        std::all_of(remade_silence.begin(), remade_silence.end(), [](std::int64_t d) { return d >= 0; });
    std::printf("%s\n", within ? "every MUTE silent within 100 ms" : "SOME MUTE NOT SILENT WITHIN 100 ms");
    return within ? 0 : 1;
}
