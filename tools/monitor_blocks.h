#pragma once

// The null sink's monitor read in blocks of 5 ms, each stamped with the moment it sounded, for
// the benchmarks that time what a listener hears. Run them under the private null sink (source
// tools/null_sink.sh; start_null_sink).

#include "tone_bench.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

constexpr int MONITOR_RATE = 48000;
constexpr int MONITOR_BLOCK_FRAMES = MONITOR_RATE / 200;  // 5 ms

inline std::int64_t now_us() {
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

    bool start(const char* name) {
        pa_sample_spec sample_format{PA_SAMPLE_FLOAT32LE, MONITOR_RATE, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = MONITOR_BLOCK_FRAMES * sizeof(float);
        int error = 0;
        stream_ = pa_simple_new(nullptr, name, PA_STREAM_RECORD, "dazaro_null.monitor", "monitor",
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
        std::vector<float> samples(MONITOR_BLOCK_FRAMES);
        int error = 0;
        while (!stopping_) {
            if (pa_simple_read(stream_, samples.data(), samples.size() * sizeof(float), &error) < 0) return;
            const std::int64_t sounded = now_us() - std::int64_t(pa_simple_get_latency(stream_, &error));
            double sum = 0;
            for (float sample : samples) sum += double(sample) * sample;
            const double rms = std::sqrt(sum / MONITOR_BLOCK_FRAMES);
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

