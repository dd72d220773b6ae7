// Measures how soon a MUTE is silent on the air: a tone plays on a real deck through its
// leveller into the null sink, the bus gain goes to 0 and back to 1 again and again, and the
// sink's monitor, read in blocks of 5 ms stamped with when they sounded, tells when each change
// was heard. Reports the median and the longest time from the call to silence (below -90 dBFS)
// and back to sound, also for a change made while the deck's stream is being made anew.
//   build/<dir>/bench_mute_latency [presses]      (target: silence within 100 ms of the press)
// Run it under the private null sink (source tools/null_sink.sh; start_null_sink).

#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/platform/gst_deck.h"

#include "monitor_blocks.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace raravu_rarive;

namespace {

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
    write_tone(tone, 120.0, 440.0, MONITOR_RATE);

    MonitorBlocks monitor;
    if (!monitor.start("bench_mute_latency")) return 2;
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
