// Renders every studio control and level meter side by side into one PNG, so a reviewer can
// look at them without running the program: each in three states (silent, mid, clipping),
// once left to right and once right to left, plus the sidebar icons of every page key.
//   build/<dir>/widget_sheet [output.png]      (default: widget_sheet.png in the current folder)
// It runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "raravu_rarive/window/level_meter.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace raravu_rarive;

namespace {

enum class State { Silent, Mid, Clipping };
// The order here sets the columns: main uses one index for both this array and state_names, so the
// two lists must stay in step.
constexpr State STATES[]{State::Silent, State::Mid, State::Clipping};

// Frozen clocks: the clip lamps stay lit and the chip's pulse stands at its brightest.
double frozen_meter_clock() { return 0.0; }
double frozen_pulse_clock() { return M_PI / 16; }

// Silent takes the idle path and never gets a track. The other two share one long title and differ
// only in position: 95000 of 200000 is 47.5 percent, 182000 is 91 percent, so "clipping" here
// means close to the end.
QWidget* progress(State state, bool event_deck) {
    auto* strip = new ProgressTrackDisplay(event_deck);
    strip->set_clock(frozen_pulse_clock);
    strip->setFixedSize(300, 34);
    if (state == State::Silent) {
        strip->set_idle(QStringLiteral("Nothing on air"));
    } else {
        strip->set_track(QStringLiteral("03  Morning remembrance with a long name that needs eliding.mp3"));
        strip->set_progress(state == State::Mid ? 95000 : 182000, 200000);
    }
    return strip;
}

// Any state other than Silent or Mid gets the last value, so a new State would be drawn as
// clipping until it has its own branch.
int pick(State state, int silent, int mid, int clipping) {
    return state == State::Silent ? silent : state == State::Mid ? mid : clipping;
}

QWidget* slider(State state, bool red) {
    auto* control = new StudioVolumeSlider;
    // setProperty takes the name as text: a misspelled one still compiles and merely creates
    // another dynamic property.
    control->setProperty("redHandle", red);
    control->setRange(0, 100);
    control->setValue(pick(state, 0, 50, 100));
    control->setFixedWidth(180);
    return control;
}

QWidget* knob(State state) {
    auto* control = new RotaryVolumeKnob(QStringLiteral("MASTER"));
    control->setValue(pick(state, 0, 50, 100));
    return control;
}

QWidget* fader_and_meter(State state) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* fader = new ConsoleFader;
    // The range goes first because a Qt slider bounds a value to the range it has at that moment,
    // 0 to 99 by default; -300 set earlier would end up as 0.
    fader->setRange(-600, 0);
    fader->setValue(pick(state, -600, -300, 0));
    auto* meter = new SegmentedChannelMeter;
    meter->setValue(pick(state, 0, 55, 100));
    meter->setFixedWidth(32);
    row->addWidget(fader);
    row->addWidget(meter);
    row->addStretch(1);
    return box;
}

// Peaks for the meters: quiet but audible, or full scale, then a few fall-off steps so bars,
// hold marks and needles stand apart.
std::pair<double, double> peaks(State state) {
    // Both arms of a conditional must agree in type, so the literals need their decimal point:
    // std::pair{1, 1} would be a pair of ints. Mid feeds the sides unequally, 0.12 left and 0.07
    // right, which makes a swapped channel visible.
    return state == State::Silent ? std::pair{0.0, 0.0} : state == State::Mid ? std::pair{0.12, 0.07} : std::pair{1.0, 1.0};
}

QWidget* master(State state) {
    auto* meter = new MasterLevelMeter;
    meter->set_clock(frozen_meter_clock);
    meter->setFixedSize(meter->sizeHint());
    const auto [left, right] = peaks(state);
    meter->push_levels(left, right);
    for (int i = 0; i < 2; ++i) meter->decay();
    return meter;
}

// Unlike the master meter, this one gets a single push, with no fixed clock and no decay steps.
QWidget* needles(State state) {
    auto* meter = new StereoNeedleMeter;
    meter->setFixedSize(meter->sizeHint());
    const auto [left, right] = peaks(state);
    meter->push_levels(left, right);
    return meter;
}

QWidget* spectrum(State state) {
    auto* meter = new SpectrumMeter;
    meter->setFixedSize(meter->sizeHint());
    QList<double> bands;
    for (int i = 0; i < 18; ++i) {
        const double shape = 0.5 + 0.5 * std::sin(i * 0.7);
        // shape runs from 0 to 1 and repeats about every nine bands, giving two humps over the 18.
        // Mid therefore spans 0.2 to 0.6, while clipping spans 0.7 to 1.05 and goes past full
        // scale on purpose: band 2 has a shape near 0.99 and gets about 1.05.
        bands.append(state == State::Silent ? 0.0 : state == State::Mid ? 0.2 + 0.4 * shape : 0.7 + 0.35 * shape);
    }
    meter->push_bands(bands);
    return meter;
}

QWidget* icons() {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // The keys are listed by hand, so a new page shows up on the sheet only once its key is added
    // here.
    for (const char* key : {"dashboard", "playing_now_page", "playlist_builder_page", "remembrances_page",
                            "programs_page", "mixer_page", "adhan", "calculator", "print", "cities", "commands",
                            "guide", "contact", "settings", "friday_page"}) {
        auto* label = new QLabel;
        label->setPixmap(navigation_icon(QString::fromLatin1(key)).pixmap(28, 28));
        label->setToolTip(QString::fromLatin1(key));
        row->addWidget(label);
    }
    row->addStretch(1);
    return box;
}

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color:#dfe9e4; font-weight:bold;"));
    return label;
}

// make is called six times per row and must return a new widget without a parent each time, since
// a widget can sit in only one cell; the cell's layout then gives it a parent that deletes it.
// background is pasted into a style sheet, so it must be a colour in that syntax.
struct Row {
    const char* name;
    std::function<QWidget*(State)> make;
    const char* background;
};

}  // namespace

int main(int argc, char** argv) {
    // This must come before QApplication is constructed, because that is when Qt picks its
    // platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already removed the options it recognises from argv, so with "-platform xcb
    // out.png" argv[1] is out.png.
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("widget_sheet.png");

    // Backgrounds as in the window: the dark pages and decks, the silver clock panel.
    const Row rows[]{
        {"Main deck", [](State s) { return progress(s, false); }, "#15201c"},
        {"Event deck", [](State s) { return progress(s, true); }, "#262c29"},
        {"Volume slider", [](State s) { return slider(s, false); }, "#15201c"},
        {"Computer volume", [](State s) { return slider(s, true); }, "#15201c"},
        {"Rotary knob", knob, "#b4bab6"},
        {"Fader + channel meter", fader_and_meter, "#15201c"},
        {"Master meter", master, "#15201c"},
        {"Needle meter", needles, "#b4bab6"},
        {"Spectrum meter", spectrum, "#15201c"},
    };

    QWidget sheet;
    // The selector matches by object name, which keeps this background from spreading to the child
    // widgets.
    sheet.setStyleSheet(QStringLiteral("QWidget#Sheet { background:#0b1210; }"));
    sheet.setObjectName(QStringLiteral("Sheet"));
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    const char* state_names[]{"silent", "mid", "clipping"};
    for (int d = 0; d < 2; ++d) {
        for (int s = 0; s < 3; ++s) {
            grid->addWidget(caption(QStringLiteral("%1, %2").arg(QLatin1String(state_names[s]),
                                                                d == 0 ? QStringLiteral("left to right")
                                                                       : QStringLiteral("right to left"))),
                            0, 1 + d * 3 + s);
        }
    }
    int line = 1;
    for (const Row& row : rows) {
        grid->addWidget(caption(QString::fromLatin1(row.name)), line, 0);
        for (int d = 0; d < 2; ++d) {
            for (int s = 0; s < 3; ++s) {
                auto* cell = new QWidget;
                cell->setObjectName(QStringLiteral("Cell"));
                cell->setStyleSheet(QStringLiteral("QWidget#Cell { background:%1; }").arg(QLatin1String(row.background)));
                cell->setAttribute(Qt::WA_StyledBackground, true);
                // A right-to-left cell is what the Arabic interface gives the control.
                cell->setLayoutDirection(d == 0 ? Qt::LeftToRight : Qt::RightToLeft);
                auto* layout = new QHBoxLayout(cell);
                layout->setContentsMargins(6, 6, 6, 6);
                // The control takes its direction from the cell when the layout adopts it, unless
                // it sets one itself.
                layout->addWidget(row.make(STATES[s]));
                grid->addWidget(cell, line, 1 + d * 3 + s);
            }
        }
        ++line;
    }
    grid->addWidget(caption(QStringLiteral("Sidebar icons")), line, 0);
    // Spans columns 1 to 6, the full width of the state cells.
    grid->addWidget(icons(), line, 1, 1, 6);

    sheet.show();
    // Lets the pending layout and show events run before the grab; the main event loop is never
    // started.
    QApplication::processEvents();
    // save picks the image format from the file suffix, so a name with no known suffix fails here
    // just like a folder that cannot be written.
    if (!sheet.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}
