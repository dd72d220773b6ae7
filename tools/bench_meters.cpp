// Measures what the level meters cost the GUI thread: the master, needle and spectrum meters
// are shown at their preferred sizes and fed for 10 s as the window feeds them (stereo peaks
// every 50 ms from each of two playing players, a spectrum every 200 ms, the 120 ms fall-off
// timer) with a moving signal that clips now and then. Reports the thread's CPU time per
// second and the paints per second; a second run adds the mixer page's six channel meters.
//   build/<dir>/bench_meters [seconds]      (target: under 5 % of one core for the three meters)
// It runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "bench_process.h"

#include "raravu_rarive/window/level_meter.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace raravu_rarive;
using bench_process::thread_cpu_seconds;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A programme-like peak: a slow swell with a faster flutter, reaching full scale at times.
double peak_at(double t, double phase) {
    const double swell = 0.5 + 0.5 * std::sin(0.9 * t + phase);
    const double flutter = 0.75 + 0.25 * std::sin(11.0 * t + 3 * phase);
    return std::min(1.0, 1.08 * swell * flutter);
}

struct Result {
    double cpu_per_second;
    double paints_per_second;
};

Result run(double seconds, bool with_channel_meters) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* master = new MasterLevelMeter;
    auto* needles = new StereoNeedleMeter;
    auto* spectrum = new SpectrumMeter;
    column->addWidget(master);
    column->addWidget(needles);
    column->addWidget(spectrum);
    master->setFixedSize(master->sizeHint());
    needles->setFixedSize(needles->sizeHint());
    spectrum->setFixedSize(spectrum->sizeHint());
    std::vector<SegmentedChannelMeter*> channels;
    if (with_channel_meters) {
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        for (int i = 0; i < 6; ++i) {
            channels.push_back(new SegmentedChannelMeter);
            row->addWidget(channels.back());
        }
    }
    PaintCounter counter;
    for (QWidget* meter : window.findChildren<QWidget*>()) meter->installEventFilter(&counter);
    window.show();
    QApplication::processEvents();

    QElapsedTimer elapsed;
    elapsed.start();
    auto now = [&] { return elapsed.nsecsElapsed() / 1e9; };
    auto feed = [&](double phase) {
        const double t = now();
        const double left = peak_at(t, phase);
        const double right = peak_at(t, phase + 0.8);
        needles->push_levels(left, right);
        master->push_levels(left, right);
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const int level = int(peak_to_meter_percent(std::max(left, right)) * (0.6 + 0.08 * double(i)));
            channels[i]->setValue(std::max(channels[i]->value(), level));
        }
    };
    QTimer programme, adhan, bands, fall;
    QObject::connect(&programme, &QTimer::timeout, [&] { feed(0.0); });
    QObject::connect(&adhan, &QTimer::timeout, [&] { feed(2.1); });
    QObject::connect(&bands, &QTimer::timeout, [&] {
        QList<double> levels;
        for (int i = 0; i < 32; ++i) levels.append(peak_at(now() + 0.13 * i, 0.4 * i) * (1.0 - i / 48.0));
        spectrum->push_bands(levels);
    });
    QObject::connect(&fall, &QTimer::timeout, [&] {
        master->decay();
        needles->decay();
        spectrum->decay();
        for (SegmentedChannelMeter* channel : channels) channel->setValue(std::max(0, channel->value() - 4));
    });
    programme.start(50);
    adhan.start(50);
    bands.start(200);
    fall.start(120);

    counter.paints = 0;
    const double cpu_start = thread_cpu_seconds();
    const double wall_start = now();
    QTimer::singleShot(int(seconds * 1000), qApp, &QCoreApplication::quit);
    QApplication::exec();
    const double wall = now() - wall_start;
    const double cpu = thread_cpu_seconds() - cpu_start;
    return {cpu / wall, counter.paints / wall};
}

// Thread CPU microseconds of one paint of `meter` at its preferred size, into an image.
double paint_cost_us(QWidget& meter) {
    meter.resize(meter.sizeHint());
    QImage image(meter.size(), QImage::Format_ARGB32_Premultiplied);
    constexpr int PAINTS = 400;
    const double start = thread_cpu_seconds();
    for (int i = 0; i < PAINTS; ++i) {
        image.fill(Qt::transparent);
        meter.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return (thread_cpu_seconds() - start) / PAINTS * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    std::printf("platform %s, %.0f s per run\n", qPrintable(QApplication::platformName()), seconds);
    MasterLevelMeter master;
    master.push_levels(0.7, 1.0);
    StereoNeedleMeter needles;
    needles.push_levels(0.7, 1.0);
    SpectrumMeter spectrum;
    spectrum.push_bands({0.2, 0.5, 0.8, 1.0});
    std::printf("one paint: master %.0f us, needle %.0f us, spectrum %.0f us\n", paint_cost_us(master),
                paint_cost_us(needles), paint_cost_us(spectrum));
    const Result meters = run(seconds, false);
    std::printf("master + needle + spectrum:        %6.2f ms CPU per second (%.2f %% of one core), %.1f paints/s\n",
                meters.cpu_per_second * 1000, meters.cpu_per_second * 100, meters.paints_per_second);
    const Result all = run(seconds, true);
    std::printf("with the six channel meters too:   %6.2f ms CPU per second (%.2f %% of one core), %.1f paints/s\n",
                all.cpu_per_second * 1000, all.cpu_per_second * 100, all.paints_per_second);
    return meters.cpu_per_second < 0.05 ? 0 : 1;
}
