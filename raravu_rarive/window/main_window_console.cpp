#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/eliding_combo_box.h"
#include "raravu_rarive/window/page_fit.h"
#include "raravu_rarive/window/steady_drop_shadow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace raravu_rarive {

namespace {

// The style sheet reads dynamic properties only when it polishes the widget again.
void repolish_card(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Marks the card of `key` and the hero card with the next prayer; an empty key marks none.
void mark_next_prayer(const std::map<QString, PrayerCard*>& cards, QWidget* hero, const QString& key) {
    for (const auto& [prayer, card] : cards) {
        card->setProperty("activePrayer", prayer == key);
        repolish_card(card);
    }
    hero->setProperty("nextPrayer", key);
    repolish_card(hero);
}

QLabel* named_label(const QString& text, const char* object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(object_name));
    return label;
}

QPushButton* transport_key(const QString& glyph, const char* object_name, QSize size) {
    auto* button = new QPushButton(glyph);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setFixedSize(size);
    return button;
}

QString padded_two(int value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// The console's modules have fixed widths that need about 1,100 pixels, more than a 1280-pixel
// screen leaves beside the sidebar; a layout short of its minimum lays its items over one
// another. Of the brand plate the two lamps tell whether the playlist runs by itself, and the
// user guide names them by the brand word's letters they stand under, its first and its last,
// so the word stays over them for as long as anything can give way. As the console narrows:
// the legend and the screw heads step aside and the modules close up; the plate narrows to the
// room left, its word drawn smaller; where not even the small word fits, the needle meter steps
// aside, whose levels the dashboard shows too; only then does the plate narrow to the lamps,
// one above the other. Everything comes back once there is room.
class ConsoleRoom : public QObject {
public:
    static constexpr int FULL_WIDTH = 170;
    // The lamp's 20 pixels inside the plate's and the lamp strip's margins.
    static constexpr int LAMPS_WIDTH = 36;
    // The narrowest plate whose word still reads, at about half its full size.
    static constexpr int SMALL_WORD_WIDTH = 92;

    struct Parts {
        QWidget* plate;
        QBoxLayout* lamps;
        QWidget* word;
        QWidget* meter;
        // The legend on the plate and the screw heads in the row.
        QList<QWidget*> decoration;
        // The modules that keep their width whatever the room: clock, knobs, LIVE key.
        QList<QWidget*> fixed;
    };

    ConsoleRoom(QWidget* panel, Parts parts) : QObject(panel), _panel(panel), _parts(std::move(parts)) {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    struct Form {
        bool decoration;
        bool meter;
        int margin;
        int spacing;
    };
    static constexpr Form WIDE{true, true, 11, 9};
    static constexpr Form CLOSE{false, true, 6, 5};
    static constexpr Form NO_METER{false, false, 6, 5};

    // The row's width in `form` without the plate.
    int others(const Form& form) const {
        int width = 2 * form.margin;
        int items = 1;
        for (QWidget* module : _parts.fixed) width += module->minimumWidth();
        items += int(_parts.fixed.size());
        if (form.meter) {
            width += _parts.meter->minimumWidth();
            ++items;
        }
        if (form.decoration) {
            for (QWidget* widget : _parts.decoration) {
                if (widget->parentWidget() != _panel) continue;  // the legend lies on the plate
                width += widget->minimumWidth();
                ++items;
            }
        }
        return width + (items - 1) * form.spacing;
    }

    void fit() {
        const int width = _panel->width();
        const Form* form = &WIDE;
        int plate = FULL_WIDTH;
        if (width < others(WIDE) + FULL_WIDTH) {
            form = width - others(CLOSE) >= SMALL_WORD_WIDTH ? &CLOSE : &NO_METER;
            plate = std::clamp(width - others(*form), LAMPS_WIDTH, FULL_WIDTH);
        }
        const bool word = plate >= SMALL_WORD_WIDTH;
        for (QWidget* widget : _parts.decoration) widget->setVisible(form->decoration);
        _parts.meter->setVisible(form->meter);
        _parts.word->setVisible(word);
        _parts.lamps->setDirection(word ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        _parts.plate->setFixedWidth(word ? plate : LAMPS_WIDTH);
        auto* row = static_cast<QBoxLayout*>(_panel->layout());
        const QMargins margins = row->contentsMargins();
        row->setContentsMargins(form->margin, margins.top(), form->margin, margins.bottom());
        row->setSpacing(form->spacing);
    }

    QWidget* _panel;
    Parts _parts;
};

}  // namespace

// ---- Shared page pieces --------------------------------------------------------------------

std::pair<QScrollArea*, QVBoxLayout*> MainWindow::_scroll_page() {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 8, 8);
    layout->setSpacing(16);
    area->setWidget(body);
    new PageFit(area);
    return {area, layout};
}

void MainWindow::_elevate(QWidget* widget, int blur, int offset_y) {
    // Replaces a shadow the widget had.
    delete widget->findChild<SteadyDropShadow*>(QString(), Qt::FindDirectChildrenOnly);
    auto* shadow = new SteadyDropShadow(widget);
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, offset_y);
    shadow->setColor(QColor(15, 42, 34, 62));
}

void MainWindow::_configure_audio_list(QListView* widget) {
    widget->setItemDelegate(new AudioRowDelegate(widget));
    widget->setSpacing(2);
}

// ---- Receiver console ----------------------------------------------------------------------

QWidget* MainWindow::_build_clock_panel() {
    auto* panel = new Card(true);
    panel->setProperty("panelRole", QStringLiteral("stereoConsole"));
    panel->setMinimumHeight(102);
    panel->setMaximumHeight(108);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(11, 6, 11, 7);
    row->setSpacing(9);

    stereo_screw_left = named_label(QStringLiteral("●"), "ConsoleScrew");
    stereo_screw_left->setFixedWidth(12);
    row->addWidget(stereo_screw_left);

    auto* brand_module = new QFrame;
    brand_module->setObjectName(QStringLiteral("ReceiverBrandModule"));
    brand_module->setFixedSize(ConsoleRoom::FULL_WIDTH, 82);
    auto* brand_box = new QVBoxLayout(brand_module);
    brand_box->setContentsMargins(7, 8, 7, 7);
    brand_box->setSpacing(2);
    stereo_brand = new MetallicBrand(QStringLiteral("DAZARO"));
    stereo_brand->setObjectName(QStringLiteral("StereoBrand"));
    stereo_brand->setFixedHeight(38);
    stereo_brand->setAlignment(Qt::AlignCenter);
    brand_box->addWidget(stereo_brand);
    // The red automatic lamp stays left of the legend and the green manual lamp right of it
    // in either direction.
    auto* brand_status_widget = new QWidget;
    brand_status_widget->setLayoutDirection(Qt::LeftToRight);
    auto* brand_status = new QHBoxLayout(brand_status_widget);
    brand_status->setContentsMargins(1, 0, 1, 0);
    auto_mode_led = new ModeLED(QStringLiteral("#ff313d"));
    manual_mode_led = new ModeLED(QStringLiteral("#35ef73"));
    stereo_brand_subtitle = named_label(QStringLiteral("STEREO  •  HI-FI"), "StereoBrandSubtitle");
    stereo_brand_subtitle->setFixedHeight(22);
    stereo_brand_subtitle->setAlignment(Qt::AlignCenter);
    brand_status->addWidget(auto_mode_led);
    brand_status->addWidget(stereo_brand_subtitle, 1);
    // Neutral beside the legend's stretch; without the legend it keeps the lamps at the plate's
    // two ends, under the brand word's first and last letters.
    brand_status->addStretch(0);
    brand_status->addWidget(manual_mode_led);
    brand_box->addWidget(brand_status_widget);
    row->addWidget(brand_module);

    auto* clock_module = new QFrame;
    clock_module->setObjectName(QStringLiteral("ReceiverClockModule"));
    clock_module->setFixedSize(270, 82);
    auto* clock_box = new QVBoxLayout(clock_module);
    clock_box->setContentsMargins(6, 4, 6, 4);
    clock_box->setSpacing(1);
    large_clock = new ClickableLabel(QStringLiteral("00:00:00"));
    large_clock->setObjectName(QStringLiteral("TopClock"));
    large_clock->setCursor(Qt::PointingHandCursor);
    large_clock->setFixedWidth(256);
    large_clock->setAlignment(Qt::AlignCenter);
    gregorian_date_label = named_label(QString(), "ReceiverDate");
    gregorian_date_label->setAlignment(Qt::AlignCenter);
    hijri_date_label = named_label(QString(), "ReceiverDate");
    hijri_date_label->setAlignment(Qt::AlignCenter);
    // The clock's text changes every second: only a change of its size lays the module out.
    auto* steady_clock = new SteadySizeBox(large_clock);
    steady_clock->setFixedWidth(large_clock->minimumWidth());
    clock_box->addWidget(steady_clock);
    clock_box->addWidget(gregorian_date_label);
    clock_box->addWidget(hijri_date_label);
    row->addWidget(clock_module);

    auto* meter_module = new QFrame;
    meter_module->setObjectName(QStringLiteral("ReceiverMeterModule"));
    meter_module->setMinimumSize(310, 82);
    meter_module->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* meter_box = new QVBoxLayout(meter_module);
    meter_box->setContentsMargins(5, 4, 5, 4);
    meter_box->setSpacing(0);
    header_stereo_meter = new StereoNeedleMeter;
    header_stereo_meter->setMinimumSize(298, 72);
    header_stereo_meter->setMaximumHeight(74);
    header_stereo_meter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    meter_box->addWidget(header_stereo_meter);
    row->addWidget(meter_module, 1);

    master_volume_knob = new RotaryVolumeKnob(QStringLiteral("MASTER"));
    scheduled_volume_knob = new RotaryVolumeKnob(QStringLiteral("EVENT"));
    row->addWidget(master_volume_knob);
    row->addWidget(scheduled_volume_knob);

    live_quick_button = new QPushButton(QStringLiteral("LIVE"));
    live_quick_button->setObjectName(QStringLiteral("LiveButton"));
    live_quick_button->setProperty("liveActive", false);
    live_quick_button->setFixedSize(78, 44);
    row->addWidget(live_quick_button);

    stereo_screw_right = named_label(QStringLiteral("●"), "ConsoleScrew");
    stereo_screw_right->setFixedWidth(12);
    row->addWidget(stereo_screw_right);
    new ConsoleRoom(panel, {brand_module, brand_status, stereo_brand, meter_module,
                            {stereo_brand_subtitle, stereo_screw_left, stereo_screw_right},
                            {clock_module, master_volume_knob, scheduled_volume_knob, live_quick_button}});
    return panel;
}

// ---- Main deck -----------------------------------------------------------------------------

QWidget* MainWindow::_build_persistent_player_bar() {
    auto* bar = new Card;
    bar->setProperty("panelRole", QStringLiteral("persistentPlayer"));
    bar->setMinimumHeight(46);
    bar->setMaximumHeight(52);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(12, 5, 12, 5);
    layout->setSpacing(3);
    auto* top = new QHBoxLayout;

    now_caption = named_label(QString(), "CardCaption");
    now_track = new ProgressTrackDisplay;
    now_track->setObjectName(QStringLiteral("NowPlaying"));
    const QSize key_size(46, 32);
    prev_button = transport_key(QStringLiteral("⏮"), "DeckTransportKey", key_size);
    play_button = transport_key(QStringLiteral("▶"), "DeckTransportKey", key_size);
    stop_button = transport_key(QStringLiteral("■"), "DeckTransportKey", key_size);
    next_button = transport_key(QStringLiteral("⏭"), "DeckTransportKey", key_size);
    mini_dashboard_button = transport_key(QStringLiteral("⌂"), "MiniDashboardButton", QSize(42, 32));
    for (QPushButton* key : {prev_button, next_button}) key->setProperty("symbolGlyph", true);
    mini_dashboard_button->hide();
    top->addWidget(now_caption);
    top->addWidget(now_track, 1);
    for (QPushButton* key : {prev_button, play_button, stop_button, next_button}) top->addWidget(key);
    top->addWidget(mini_dashboard_button);
    layout->addLayout(top);

    persistent_bottom_widget = new QWidget;
    auto* bottom = new QHBoxLayout(persistent_bottom_widget);
    bottom->setContentsMargins(0, 0, 0, 0);
    current_time = named_label(QStringLiteral("00:00"), "TimeReadout");
    // Zero at the left end in either direction, like the progress display.
    seek_slider = new QSlider(Qt::Horizontal);
    seek_slider->setLayoutDirection(Qt::LeftToRight);
    seek_slider->setRange(0, 0);
    total_time = named_label(QStringLiteral("00:00"), "TimeReadout");

    shuffle_check = std::make_unique<QCheckBox>();
    repeat_label.reset(named_label(QString(), "CardCaption"));
    repeat_combo = std::make_unique<ElidingComboBox>();
    for (const char* mode : {"all", "one", "off"}) repeat_combo->addItem(QString(), QString::fromLatin1(mode));

    // Never shown: the MASTER knob is the operator's control, and this slider carries its value.
    volume_caption = std::make_unique<QLabel>();
    volume_slider = std::make_unique<StudioVolumeSlider>();
    volume_slider->setRange(0, 100);
    volume_slider->setFixedWidth(120);

    bottom->addWidget(current_time);
    bottom->addWidget(seek_slider, 1);
    bottom->addWidget(total_time);
    volume_caption->hide();
    volume_slider->hide();
    persistent_bottom_widget->hide();
    layout->addWidget(persistent_bottom_widget);
    return bar;
}

// ---- Event deck ----------------------------------------------------------------------------

QWidget* MainWindow::_build_scheduled_player_bar() {
    auto* bar = new Card;
    bar->setObjectName(QStringLiteral("EventDeck"));
    bar->setProperty("panelRole", QStringLiteral("scheduledPlayer"));
    bar->setMinimumHeight(44);
    bar->setMaximumHeight(48);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(7);

    scheduled_caption = named_label(QString(), "ScheduledCaption");
    scheduled_track = new ProgressTrackDisplay(true);
    scheduled_track->setObjectName(QStringLiteral("ScheduledNowPlaying"));
    scheduled_track->setMinimumWidth(220);
    scheduled_play_button = transport_key(QStringLiteral("▶"), "EventTransportKey", QSize(38, 28));
    scheduled_stop_button = transport_key(QStringLiteral("■"), "EventTransportKey", QSize(38, 28));
    row->addWidget(scheduled_caption);
    row->addWidget(scheduled_track, 1);
    row->addWidget(scheduled_play_button);
    row->addWidget(scheduled_stop_button);

    // Kept up to date and wired, never shown: the EVENT knob and the track display stand in.
    scheduled_current_time.reset(named_label(QStringLiteral("00:00"), "TimeReadout"));
    scheduled_seek_slider = std::make_unique<QSlider>(Qt::Horizontal);
    scheduled_seek_slider->setLayoutDirection(Qt::LeftToRight);
    scheduled_seek_slider->setRange(0, 0);
    scheduled_total_time.reset(named_label(QStringLiteral("00:00"), "TimeReadout"));
    scheduled_volume_label.reset(named_label(QString(), "CardCaption"));
    scheduled_volume_slider = std::make_unique<StudioVolumeSlider>();
    scheduled_volume_slider->setRange(0, 100);
    scheduled_volume_slider->setFixedWidth(90);
    for (QWidget* hidden : std::initializer_list<QWidget*>{scheduled_current_time.get(), scheduled_seek_slider.get(),
                                                          scheduled_total_time.get(), scheduled_volume_label.get(),
                                                          scheduled_volume_slider.get()})
        hidden->hide();
    return bar;
}

// ---- Dashboard -----------------------------------------------------------------------------

QWidget* MainWindow::_build_dashboard_page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DashboardPage"));
    // The cards fill a laptop's screen; a shorter window scrolls to the last row rather than
    // cutting it off.
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_layout->addWidget(area);
    auto* body = new QWidget;
    area->setWidget(body);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(7);

    hero_card = new Card(true);
    _elevate(hero_card, 28, 6);
    auto* hero_layout = new QHBoxLayout(hero_card);
    hero_layout->setContentsMargins(20, 10, 20, 10);
    hero_layout->setSpacing(18);

    auto* left = new QVBoxLayout;
    hero_caption = named_label(QString(), "HeroCaption");
    hero_prayer = named_label(QStringLiteral("—"), "HeroPrayer");
    left->addWidget(hero_caption);
    left->addWidget(hero_prayer);

    auto* right = new QVBoxLayout;
    hero_remaining = named_label(QString(), "HeroCaption");
    hero_countdown = new SteadyLabel(QStringLiteral("00:00:00"));
    hero_countdown->setObjectName(QStringLiteral("HeroCountdown"));
    right->addWidget(hero_remaining);
    // The count-down's text changes every second: only a change of its size lays the card out.
    right->addWidget(new SteadySizeBox(hero_countdown));

    auto* meter_box = new QVBoxLayout;
    meter_box->setContentsMargins(8, 0, 8, 0);
    meter_box->setSpacing(1);
    hero_master_meter_caption = named_label(QString(), "HeroMeterCaption");
    hero_master_meter_caption->setAlignment(Qt::AlignCenter);
    hero_master_meter = new MasterLevelMeter;
    meter_box->addWidget(hero_master_meter_caption);
    meter_box->addWidget(hero_master_meter, 1);

    hero_layout->addLayout(left, 1);
    hero_layout->addLayout(meter_box, 3);
    hero_layout->addLayout(right, 1);
    layout->addWidget(hero_card);

    today_title = named_label(QString(), "SectionTitle");
    layout->addWidget(today_title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(9);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (int index = 0; index < PRAYER_KEYS.size(); ++index) {
        const QString& key = PRAYER_KEYS[index];
        auto* card = new PrayerCard;
        card->setObjectName(QStringLiteral("PrayerCard"));
        card->setProperty("prayerKey", key);
        card->setProperty("activePrayer", false);
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(66);
        _elevate(card, 18, 4);
        auto* box = new QHBoxLayout(card);
        box->setContentsMargins(18, 8, 18, 8);
        box->setSpacing(12);
        QLabel* name = named_label(QString(), "PrayerName");
        QLabel* time = named_label(QStringLiteral("--:--"), "PrayerTime");
        // A press on either label is a press on the card.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        time->setAttribute(Qt::WA_TransparentForMouseEvents);
        time->setMinimumWidth(120);
        time->setAlignment(Qt::AlignCenter);
        box->addWidget(name, 1);
        box->addWidget(time);
        prayer_name_labels[key] = name;
        prayer_time_labels[key] = time;
        prayer_cards[key] = card;
        grid->addWidget(card, index / 2, index % 2);
    }
    layout->addLayout(grid);

    calculation_note = named_label(QString(), "Note");
    calculation_note->setWordWrap(true);
    layout->addWidget(calculation_note);
    layout->addStretch(1);
    return page;
}

// ---- Texts ---------------------------------------------------------------------------------

void MainWindow::_translate_console() {
    header_stereo_meter->setAccessibleName(t(QStringLiteral("master_spectrum")));
    header_stereo_meter->setToolTip(t(QStringLiteral("master_spectrum")));

    now_caption->setText(t(QStringLiteral("now_playing")));
    if (!playlist_controller->current_path()) now_track->set_idle(t(QStringLiteral("nothing_playing")));
    shuffle_check->setText(t(QStringLiteral("shuffle")));
    shuffle_check->setToolTip(t(QStringLiteral("shuffle_help")));
    repeat_label->setText(t(QStringLiteral("repeat_mode")));
    repeat_combo->setToolTip(t(QStringLiteral("repeat_help")));
    _translate_repeat_modes();
    volume_caption->setText(t(QStringLiteral("volume")));
    prev_button->setToolTip(t(QStringLiteral("previous")));
    play_button->setToolTip(t(QStringLiteral("play")));
    stop_button->setToolTip(t(QStringLiteral("stop")));
    next_button->setToolTip(t(QStringLiteral("next")));
    mini_dashboard_button->setToolTip(t(QStringLiteral("return_to_dashboard")));

    scheduled_caption->setText(t(QStringLiteral("scheduled_player")));
    if (!scheduled_coordinator->is_active()) {
        scheduled_track->set_idle(QStringLiteral("EVENT • ") + t(QStringLiteral("no_scheduled_audio")));
        // The studio tick writes the next programme's line only when that programme changes:
        // it is written again now, in the new language.
        _upcoming_key.reset();
        if (_startup_complete) _show_upcoming_event(scheduler->now());
    }
    scheduled_play_button->setToolTip(t(QStringLiteral("play_pause")));
    scheduled_stop_button->setToolTip(t(QStringLiteral("stop")));
    scheduled_volume_label->setText(t(QStringLiteral("volume")));
    // The keys show signs, the knobs paint their captions: assistive technology reads the words.
    for (QAbstractButton* key : std::initializer_list<QAbstractButton*>{
             prev_button, play_button, stop_button, next_button, mini_dashboard_button, scheduled_play_button,
             scheduled_stop_button}) {
        key->setAccessibleName(key->toolTip());
    }
    master_volume_knob->setAccessibleName(t(QStringLiteral("mixer_bus_master")));
    now_track->setAccessibleName(t(QStringLiteral("now_playing")));
    scheduled_track->setAccessibleName(t(QStringLiteral("scheduled_player")));
    auto_mode_led->setAccessibleName(t(QStringLiteral("daily_automation")));
    manual_mode_led->setAccessibleName(t(QStringLiteral("manual_playout")));
    scheduled_volume_knob->setAccessibleName(t(QStringLiteral("mixer_bus_scheduled")));

    hero_caption->setText(t(QStringLiteral("next_prayer")));
    hero_remaining->setText(t(QStringLiteral("remaining")));
    const QString meter_caption = t(QStringLiteral("master_output_level"));
    hero_master_meter_caption->setText(meter_caption);
    hero_master_meter->setAccessibleName(meter_caption);
    hero_master_meter->setToolTip(meter_caption);
    today_title->setText(t(QStringLiteral("today")));
    calculation_note->setText(t(QStringLiteral("calculation_note")));
    calculation_note->setToolTip(t(QStringLiteral("calculation_note")));
    for (const QString& key : PRAYER_KEYS) {
        prayer_name_labels.at(key)->setText(t(key));
        prayer_cards.at(key)->setToolTip(t(QStringLiteral("click_customize_prayer_colours")));
        prayer_cards.at(key)->setAccessibleName(t(key));
        prayer_cards.at(key)->setAccessibleDescription(t(QStringLiteral("click_customize_prayer_colours")));
    }
}

// ---- Prayer times and the countdown ------------------------------------------

void MainWindow::_update_times(const ZizareVurud& prayer_times) {
    _show_prayer_times(prayer_times);
    _calculate_difference();
    _refresh_timeline();
    _prepare_runtime_events();
}

void MainWindow::_show_prayer_times(const ZizareVurud& prayer_times) {
    hero_card->setToolTip(QString());
    // A time the day has none for (far north without a high-latitude rule) shows as such.
    for (const auto& [key, label] : prayer_time_labels) {
        const auto when = prayer_times.time_of(key);
        label->setText(when ? padded_two(when->hour()) + QLatin1Char(':') + padded_two(when->minute())
                            : QStringLiteral("--:--"));
    }
}

void MainWindow::_show_calculation_failure(const QDate& day, const QString& message) {
    broadcast_log->write(QStringLiteral("calculation-failed"), {{"day", day.toString(Qt::ISODate)}, {"reason", message}});
    // A day that lost only some of its times shows the others, and counts down to them.
    if (day != scheduler->now().date() || (scheduler->today && scheduler->today->day == day)) return;
    for (const auto& [prayer, label] : prayer_time_labels) label->setText(QStringLiteral("--:--"));
    _highlighted_prayer.clear();
    mark_next_prayer(prayer_cards, hero_card, _highlighted_prayer);
    hero_prayer->setText(QStringLiteral("\u2014"));
    hero_countdown->setText(QStringLiteral("00:00:00"));
    hero_card->setToolTip(message);
}

void MainWindow::_update_countdown(const QString& key, const DateTime&, int remaining) {
    _show_countdown(key, remaining);
    if (settings.playlist.start_anchor == QStringLiteral("now") && std::max(0, remaining) % 60 == 0) _refresh_timeline();
}

void MainWindow::_show_countdown(const QString& key, int remaining) {
    hero_prayer->setText(t(key));
    if (key != _highlighted_prayer) {
        _highlighted_prayer = key;
        mark_next_prayer(prayer_cards, hero_card, key);
        _apply_countdown_contrast(key);
    }
    // The scheduler never sends a negative count; should one come, it reads as zero.
    const int seconds = std::max(0, remaining);
    hero_countdown->show_text(QString::number(seconds / 3600).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') +
                              padded_two(seconds % 3600 / 60) + QLatin1Char(':') + padded_two(seconds % 60));
}

void MainWindow::_apply_countdown_contrast(const QString& prayer) {
    QStringList colours{QStringLiteral("#173c34"), QStringLiteral("#86502f")};
    const auto& gradients = settings.prayer_card_display.gradients;
    const auto defaults = PrayerCardDisplayConfig::default_gradients();
    if (const auto own = gradients.find(prayer); own != gradients.end()) {
        colours = {own->second.first, own->second.second};
    } else if (const auto fallback = defaults.find(prayer); fallback != defaults.end()) {
        colours = {fallback->second.first, fallback->second.second};
    }
    double lightness = 0.0;
    for (const QString& colour : colours) lightness += QColor(colour).lightnessF();
    lightness /= colours.size();
    const bool light = lightness >= 0.56;
    const QString text = light ? QStringLiteral("#102a24") : QStringLiteral("#fff7d6");
    const QString background = light ? QStringLiteral("rgba(255,255,255,185)") : QStringLiteral("rgba(4,18,15,155)");
    const QString border = light ? QStringLiteral("#173f35") : QStringLiteral("#f0d16f");
    hero_countdown->setStyleSheet(QStringLiteral("color:") + text + QStringLiteral("; background:") + background +
                                  QStringLiteral("; border:2px solid ") + border +
                                  QStringLiteral(";border-radius:10px; padding:3px 11px; font-size:29px; font-weight:900;"));
}

}  // namespace raravu_rarive
