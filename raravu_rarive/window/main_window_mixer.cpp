/*
 * Builds the mixer page and runs what stands on it: bus gains, presets, the bus processor, the
 * meters and the live takeover. An edit goes from the control into the settings, and a sound edit
 * goes on to the three players' levellers; loading runs the other way with the controls' signals
 * blocked, so that it does not count as an edit. Live passes through _live_active and, where the
 * air is not free at its end, _live_return_pending, which the live tick watches until the
 * programme can come back. The playlist's output gain is faded to 0 when live starts and back to 1
 * on the return. Level reports raise the meters at once, and a shared timer lets them fall and
 * stops itself when they rest.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/window/eliding_combo_box.h"
#include "raravu_rarive/window/row_wrap.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace raravu_rarive {

namespace {

// These ids are the combo's item data and the values kept in the settings. The first one is what
// the combo falls back to when the stored mode is not in the list.
const QStringList LIVE_RETURN_MODES{QStringLiteral("clock_sync"), QStringLiteral("same_position"),
                                    QStringLiteral("next_safe")};
const QStringList LIVE_ADHAN_POLICIES{QStringLiteral("adhan_override"), QStringLiteral("external_covers")};
// The skin combo's order, not the stored list's.
const QStringList SKIN_ITEMS{QStringLiteral("broadcast_gold"), QStringLiteral("night_studio"),
                               QStringLiteral("classic_console")};
// The catalogue keys of the live combos' items, by item data.
const QStringList LIVE_RETURN_KEYS{QStringLiteral("live_return_clock_sync"), QStringLiteral("live_return_same_position"),
                                   QStringLiteral("live_return_next_safe")};
// Paired by position with LIVE_ADHAN_POLICIES, as LIVE_RETURN_KEYS is with LIVE_RETURN_MODES: a
// new choice needs its entry at the same place in both lists.
const QStringList LIVE_ADHAN_KEYS{QStringLiteral("live_adhan_override"), QStringLiteral("live_external_covers")};

// In points of the meters' 0 to 100 scale: a full meter needs 25 ticks to come to rest.
constexpr int METER_DECAY_PER_TICK = 4;

// The live card's four caption and control pairs, in the order of their places side by side:
// return rule, Adhan policy, fade, safety return.
using LivePairs = std::array<std::pair<QWidget*, QWidget*>, 4>;

// Side by side, two pairs a line under the captions' and controls' columns, the start key under
// both lines; wrapped, one pair a line.
void place_live_pairs(QGridLayout* grid, const LivePairs& pairs, QWidget* toggle, bool wide) {
    // Side by side, pairs 0 to 3 start at row and column (0,0), (0,2), (1,0) and (1,2); wrapped,
    // they take rows 0 to 3 in columns 0 and 1.
    for (int i = 0; i < int(pairs.size()); ++i) {
        const int row = wide ? i / 2 : i;
        const int column = wide ? (i % 2) * 2 : 0;
        // On a later call the widgets are in the grid already, so they leave their old cells
        // before they get new ones.
        for (QWidget* widget : {pairs[i].first, pairs[i].second}) grid->removeWidget(widget);
        grid->addWidget(pairs[i].first, row, column);
        grid->addWidget(pairs[i].second, row, column + 1);
    }
    grid->removeWidget(toggle);
    // The pairs fill two rows side by side and four when wrapped, so the key takes the next free
    // row and spans the columns then in use.
    grid->addWidget(toggle, wide ? 2 : 4, 0, 1, wide ? 4 : 2);
    // Extra width goes to the controls, so a choice gets its text's width before a caption grows.
    grid->setColumnStretch(1, 1);
    // A stretch stays on the grid until it is set again. Column 3 holds nothing in the wrapped
    // form, so its share goes back to 0 and column 1 gets the width.
    grid->setColumnStretch(3, wide ? 1 : 0);
}

// What the four columns of the side-by-side form ask for.
int live_pairs_width(QGridLayout* grid, const LivePairs& pairs) {
    // Pairs i and i + 2 stand in the same columns, so each column counts its wider widget:
    // captions of 80 and 120 pixels ask for 120. The three gaps between the four columns are added
    // at the end.
    std::array<int, 4> columns{};
    for (int i = 0; i < int(pairs.size()); ++i) {
        const int column = (i % 2) * 2;
        columns[column] = std::max(columns[column], pairs[i].first->sizeHint().width());
        columns[column + 1] = std::max(columns[column + 1], pairs[i].second->sizeHint().width());
    }
    return columns[0] + columns[1] + columns[2] + columns[3] + 3 * grid->horizontalSpacing();
}

// Hands back the card and, through the reference, its layout. The layout belongs to the card, but
// the card has no parent until the caller adds it to the page.
Card* card_with_layout(QBoxLayout*& layout) {
    auto* card = new Card;
    layout = new QVBoxLayout(card);
    layout->setContentsMargins(22, 18, 22, 18);
    return card;
}

QLabel* named_label(const QString& object_name, const QString& text = {}) {
    auto* label = new QLabel(text);
    if (!object_name.isEmpty()) label->setObjectName(object_name);
    return label;
}

// The spin box rounds its bounds to its decimals, so the limits passed in should be no finer than
// a tenth.
QDoubleSpinBox* one_decimal_spin(double minimum, double maximum) {
    auto* spin = new QDoubleSpinBox;
    spin->setRange(minimum, maximum);
    spin->setDecimals(1);
    return spin;
}

// Qt matches a style sheet's property selectors when a widget is polished; after setProperty alone
// the widget would keep its old look.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Meter value of a linear peak: a 0.35 power law, so quiet sound still shows.
int meter_value(double peak) {
    // The inner max keeps a negative peak out of pow, which would give NaN for this exponent. A
    // peak of 0.01 shows as 20, 0.1 as 45, and 1.0 or more as 100.
    const double value = round_half_even(std::pow(std::max(0.0, peak), 0.35) * 100.0);
    return int(std::clamp(value, 0.0, 100.0));
}

QString gain_text(double gain_db) {
    // -60 dB is the bottom of the faders' range and is shown as silence. From zero up the number
    // gets a plus; a negative one brings its own sign.
    if (gain_db <= -60.0) return QStringLiteral("−∞ dB");
    return (gain_db >= 0.0 ? QStringLiteral("+") : QString()) + one_decimal(gain_db) + QStringLiteral(" dB");
}

}  // namespace

// ---- Page ------------------------------------------------------------------------------------

QWidget* MainWindow::_build_mixer_page() {
    // The controls are made here without values and mostly without texts: _translate_mixer_page
    // sets the words and _refresh_mixer_controls the settings. Both reach straight for the
    // widgets, so this has to run first.
    auto* page = new QScrollArea;
    page->setObjectName(QStringLiteral("MixerPage"));
    page->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(2, 2, 8, 8);
    body->setSpacing(16);
    page->setWidget(content);

    // Live takeover.
    QBoxLayout* live_layout = nullptr;
    Card* live_card = card_with_layout(live_layout);
    auto* header = new QHBoxLayout;
    live_title = named_label(QStringLiteral("SectionTitle"));
    live_status = named_label(QStringLiteral("LiveStatus"));
    live_elapsed = named_label(QStringLiteral("TimeReadout"), QStringLiteral("00:00:00"));
    header->addWidget(live_title);
    header->addStretch(1);
    header->addWidget(live_status);
    header->addWidget(live_elapsed);
    live_layout->addLayout(header);
    live_note = named_label(QStringLiteral("Note"));
    live_note->setWordWrap(true);
    live_layout->addWidget(live_note);

    auto* grid = new QGridLayout;
    live_return_label = new QLabel;
    live_return_combo = new ElidingComboBox;
    // The text stays empty until the page is translated. The id goes in as item data, which is
    // what the settings are matched with and read from, so neither the language nor the order of
    // the items matters there.
    for (const QString& mode : LIVE_RETURN_MODES) live_return_combo->addItem(QString(), mode);
    live_adhan_policy_label = new QLabel;
    live_adhan_policy_combo = new ElidingComboBox;
    for (const QString& policy : LIVE_ADHAN_POLICIES) live_adhan_policy_combo->addItem(QString(), policy);
    live_fade_label = new QLabel;
    live_fade_spin = one_decimal_spin(0.0, 10.0);
    live_fade_spin->setSingleStep(0.5);
    live_safety_label = new QLabel;
    live_safety_spin = new QSpinBox;
    // Minutes, up to twelve hours; 0 turns the automatic end of live off.
    live_safety_spin->setRange(0, 720);
    live_toggle_button = new QPushButton;
    live_toggle_button->setObjectName(QStringLiteral("LiveTakeoverButton"));
    const LivePairs pairs{{{live_return_label, live_return_combo},
                           {live_adhan_policy_label, live_adhan_policy_combo},
                           {live_fade_label, live_fade_spin},
                           {live_safety_label, live_safety_spin}}};
    // Each combo asks for the width of its longest choice as its items are now, not as they were
    // when it was first shown: the side-by-side form is kept only while that width is there.
    for (QComboBox* combo : {live_return_combo, live_adhan_policy_combo}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    live_layout->addLayout(grid);
    // The grid is still empty here; place_live_pairs gives the widgets their cells. The lambdas
    // take the pointers and the pairs by value because they are called after this method's locals
    // are gone.
    new RowWrap(
        live_card, [grid, pairs] { return live_pairs_width(grid, pairs); },
        [grid, pairs, toggle = live_toggle_button](bool wide) { place_live_pairs(grid, pairs, toggle, wide); });
    body->addWidget(live_card);

    // Presets and studio skin.
    QBoxLayout* presets_layout = nullptr;
    Card* presets_card = card_with_layout(presets_layout);
    mixer_presets_title = named_label(QStringLiteral("SectionTitle"));
    presets_layout->addWidget(mixer_presets_title);
    auto* skin_row = new QHBoxLayout;
    studio_skin_label = new QLabel;
    studio_skin_combo = new ElidingComboBox;
    for (const QString& skin : SKIN_ITEMS) studio_skin_combo->addItem(skin, skin);
    skin_row->addWidget(studio_skin_label);
    skin_row->addWidget(studio_skin_combo, 1);
    presets_layout->addLayout(skin_row);
    mixer_preset_combo = new ElidingComboBox;
    // The wrap below measures this combo, so its size hint has to follow the preset names as they
    // come and go, not stay at the first showing's width.
    mixer_preset_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    mixer_preset_name = new QLineEdit;
    mixer_apply_preset_button = new QPushButton;
    mixer_save_preset_button = new QPushButton;
    mixer_delete_preset_button = new QPushButton;
    mixer_delete_preset_button->setObjectName(QStringLiteral("Danger"));
    auto* preset_row = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* choice_row = new QHBoxLayout;
    choice_row->addWidget(mixer_preset_combo, 1);
    choice_row->addWidget(mixer_preset_name, 1);
    auto* button_row = new QHBoxLayout;
    const QList<QPushButton*> buttons{mixer_apply_preset_button, mixer_save_preset_button, mixer_delete_preset_button};
    for (QPushButton* button : buttons) button_row->addWidget(button);
    preset_row->addLayout(choice_row, 1);
    preset_row->addLayout(button_row);
    presets_layout->addLayout(preset_row);
    new RowWrap(
        presets_card,
        [combo = mixer_preset_combo, choice_row, preset_row, button_row, buttons] {
            // The choice and the name share the row's free width: each half holds the choice.
            int width = 2 * combo->sizeHint().width() + choice_row->spacing() + preset_row->spacing();
            for (QPushButton* button : buttons) width += button->sizeHint().width() + button_row->spacing();
            // The loop adds a gap after each button, but three buttons have two gaps between them,
            // so the last one is taken off again.
            return width - button_row->spacing();
        },
        [preset_row, button_row](bool wide) {
            // Wrapped, the keys stand under the name field's end.
            preset_row->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            // The trailing alignment is cleared in the side-by-side form, as it would otherwise
            // stay from the wrapped one.
            preset_row->setAlignment(button_row, wide ? Qt::Alignment() : Qt::AlignTrailing);
        });
    body->addWidget(presets_card);

    // Channel strips, two rows of three.
    QBoxLayout* channels_layout = nullptr;
    Card* channels_card = card_with_layout(channels_layout);
    mixer_channels_title = named_label(QStringLiteral("SectionTitle"));
    channels_layout->addWidget(mixer_channels_title);
    auto* strips = new QGridLayout;
    strips->setHorizontalSpacing(10);
    strips->setVerticalSpacing(10);
    // The maps are emptied first, so that after another build they point to the new page's widgets
    // and not to the old ones.
    mixer_channel_titles.clear();
    mixer_sliders.clear();
    mixer_gain_labels.clear();
    mixer_mute_checks.clear();
    mixer_solo_checks.clear();
    mixer_meters.clear();
    for (int i = 0; i < MIXER_BUS_KEYS.size(); ++i) {
        const QString& bus = MIXER_BUS_KEYS[i];
        auto* strip = new QFrame;
        strip->setObjectName(QStringLiteral("MixerChannel"));
        auto* strip_layout = new QVBoxLayout(strip);
        strip_layout->setContentsMargins(12, 12, 12, 12);
        QLabel* title = named_label(QStringLiteral("MixerChannelTitle"));
        title->setAlignment(Qt::AlignCenter);
        auto* controls = new QHBoxLayout;
        auto* fader = new ConsoleFader;
        // The fader counts tenths of a decibel: -600 to 0 is -60.0 to 0.0 dB, an arrow key moves
        // 0.5 dB and a page step 3 dB. Its top is 0 dB, so a fader can cut but not lift; a lift
        // comes from the processor's make-up gain.
        fader->setRange(-600, 0);
        fader->setSingleStep(5);
        fader->setPageStep(30);
        auto* meter = new SegmentedChannelMeter;
        meter->setObjectName(QStringLiteral("MixerMeter"));
        meter->setValue(0);
        controls->addStretch(1);
        controls->addWidget(fader);
        controls->addWidget(meter);
        controls->addStretch(1);
        QLabel* gain = named_label(QStringLiteral("MixerGain"), QStringLiteral("0.0 dB"));
        gain->setAlignment(Qt::AlignCenter);
        auto* mute = new QPushButton(QStringLiteral("MUTE"));
        mute->setCheckable(true);
        mute->setObjectName(QStringLiteral("MixerMute"));
        auto* solo = new QPushButton(QStringLiteral("SOLO"));
        solo->setCheckable(true);
        solo->setObjectName(QStringLiteral("MixerSolo"));
        // The master strip stays without solo: its processor goes to each player's leveller beside
        // the bus's own, so it is not one source among others to be singled out.
        if (bus == QStringLiteral("master")) solo->setEnabled(false);
        strip_layout->addWidget(title);
        strip_layout->addLayout(controls);
        strip_layout->addWidget(gain);
        strip_layout->addWidget(mute);
        strip_layout->addWidget(solo);
        // Other methods look these maps up with at(), so each bus key needs its entry in all six
        // of them.
        mixer_channel_titles[bus] = title;
        mixer_sliders[bus] = fader;
        mixer_gain_labels[bus] = gain;
        mixer_mute_checks[bus] = mute;
        mixer_solo_checks[bus] = solo;
        mixer_meters[bus] = meter;
        // Places count from the left and then down: strip 4 lands in row 1, column 1.
        strips->addWidget(strip, i / 3, i % 3);
    }
    channels_layout->addLayout(strips);
    body->addWidget(channels_card);

    // Bus processor.
    QBoxLayout* processor_layout = nullptr;
    Card* processor_card = card_with_layout(processor_layout);
    mixer_processor_title = named_label(QStringLiteral("SectionTitle"));
    mixer_processor_note = named_label(QStringLiteral("Note"));
    mixer_processor_note->setWordWrap(true);
    processor_layout->addWidget(mixer_processor_title);
    processor_layout->addWidget(mixer_processor_note);
    auto* form = new QFormLayout;
    mixer_processor_bus_combo = new ElidingComboBox;
    for (const QString& bus : MIXER_BUS_KEYS) mixer_processor_bus_combo->addItem(QString(), bus);
    mixer_compressor_check = new QCheckBox;
    // setValue cuts a number to these ranges. A stored value outside them is shown at the limit,
    // and the next edit of any processor control writes that limit into the settings, because the
    // six fields are saved together.
    mixer_threshold_spin = one_decimal_spin(-48.0, -3.0);
    mixer_ratio_spin = one_decimal_spin(1.0, 20.0);
    mixer_makeup_spin = one_decimal_spin(-12.0, 12.0);
    mixer_limiter_check = new QCheckBox;
    mixer_ceiling_spin = one_decimal_spin(-12.0, 0.0);
    mixer_reset_bus_button = new QPushButton;
    mixer_reset_bus_button->setObjectName(QStringLiteral("Secondary"));
    mixer_processor_bus_label = new QLabel;
    mixer_threshold_label = new QLabel;
    mixer_ratio_label = new QLabel;
    mixer_makeup_label = new QLabel;
    mixer_ceiling_label = new QLabel;
    form->addRow(mixer_processor_bus_label, mixer_processor_bus_combo);
    form->addRow(mixer_compressor_check);
    form->addRow(mixer_threshold_label, mixer_threshold_spin);
    form->addRow(mixer_ratio_label, mixer_ratio_spin);
    form->addRow(mixer_makeup_label, mixer_makeup_spin);
    form->addRow(mixer_limiter_check);
    form->addRow(mixer_ceiling_label, mixer_ceiling_spin);
    // The empty label holds the caption column, so the button lines up with the fields above it.
    form->addRow(new QLabel, mixer_reset_bus_button);
    processor_layout->addLayout(form);
    body->addWidget(processor_card);

    // Takes the spare height, so the cards keep to the top of a tall window instead of being
    // spread out.
    body->addStretch(1);
    return page;
}

// Can run again at a change of language, as it replaces texts and leaves the settings alone. It
// ends with the preset list and the live display, whose words depend on the state as well as on
// the language.
void MainWindow::_translate_mixer_page() {
    live_title->setText(t(QStringLiteral("live_broadcast")));
    live_note->setText(t(QStringLiteral("live_note")));
    live_return_label->setText(t(QStringLiteral("live_return_mode")));
    live_adhan_policy_label->setText(t(QStringLiteral("live_adhan_policy")));
    live_fade_label->setText(t(QStringLiteral("live_fade_seconds")));
    live_safety_label->setText(t(QStringLiteral("live_safety_minutes")));
    mixer_presets_title->setText(t(QStringLiteral("mixer_presets")));
    studio_skin_label->setText(t(QStringLiteral("studio_player_skin")));
    mixer_preset_name->setPlaceholderText(t(QStringLiteral("mixer_preset_name_hint")));
    mixer_apply_preset_button->setText(t(QStringLiteral("apply_preset")));
    mixer_save_preset_button->setText(t(QStringLiteral("save_preset")));
    mixer_delete_preset_button->setText(t(QStringLiteral("delete_preset")));
    mixer_channels_title->setText(t(QStringLiteral("mixer_channels")));
    for (const QString& bus : MIXER_BUS_KEYS) {
        mixer_channel_titles.at(bus)->setText(t(QStringLiteral("mixer_bus_") + bus));
        // The fader and the meter carry no text of their own, so a screen reader gets the strip's
        // title for both.
        mixer_sliders.at(bus)->setAccessibleName(mixer_channel_titles.at(bus)->text());
        mixer_meters.at(bus)->setAccessibleName(mixer_channel_titles.at(bus)->text());
        mixer_mute_checks.at(bus)->setText(t(QStringLiteral("mixer_mute")));
        mixer_solo_checks.at(bus)->setText(t(QStringLiteral("mixer_solo")));
    }
    mixer_processor_title->setText(t(QStringLiteral("mixer_processor")));
    mixer_processor_note->setText(t(QStringLiteral("mixer_processor_note")));
    mixer_processor_bus_label->setText(t(QStringLiteral("mixer_processor_bus")));
    mixer_compressor_check->setText(t(QStringLiteral("mixer_compressor")));
    mixer_threshold_label->setText(t(QStringLiteral("mixer_threshold")));
    mixer_ratio_label->setText(t(QStringLiteral("mixer_ratio")));
    mixer_makeup_label->setText(t(QStringLiteral("mixer_makeup")));
    mixer_limiter_check->setText(t(QStringLiteral("mixer_limiter")));
    mixer_ceiling_label->setText(t(QStringLiteral("mixer_ceiling")));
    mixer_reset_bus_button->setText(t(QStringLiteral("mixer_reset_bus")));

    // Item texts follow the item data; the selections stay as they are.
    auto translate_items = [this](QComboBox* combo, const std::function<QString(const QString&)>& key_of) {
        // Changing the current item's text can make the combo signal a change, which must not be
        // taken for a choice by the user.
        const QSignalBlocker blocker(combo);
        for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, t(key_of(combo->itemData(i).toString())));
    };
    // The item data came from LIVE_RETURN_MODES, so indexOf finds it. An item added from elsewhere
    // would give -1 and reach outside the key list.
    translate_items(live_return_combo, [](const QString& mode) { return LIVE_RETURN_KEYS[LIVE_RETURN_MODES.indexOf(mode)]; });
    translate_items(live_adhan_policy_combo,
                    [](const QString& policy) { return LIVE_ADHAN_KEYS[LIVE_ADHAN_POLICIES.indexOf(policy)]; });
    // The catalogue key is the prefix and the id: "night_studio" becomes
    // "studio_skin_night_studio". A new skin therefore needs a catalogue entry of that form.
    translate_items(studio_skin_combo, [](const QString& skin) { return QStringLiteral("studio_skin_") + skin; });
    translate_items(mixer_processor_bus_combo, [](const QString& bus) { return QStringLiteral("mixer_bus_") + bus; });
    // The two built-in presets have translated names, so the list is filled again rather than
    // renamed item by item.
    _refresh_mixer_preset_combo();
    _update_live_ui();
}

// ---- Buses -----------------------------------------------------------------------------------

QString MainWindow::_scheduled_mixer_bus() const {
    // The role is asked before the clip id: a "pre_transition" clip belongs to the transitions bus
    // even if its id starts with "night-". Otherwise an id such as "morning-1" goes to the
    // remembrances, and an id without one of the three prefixes, or no id, to the plain scheduled
    // bus.
    if (_scheduled_role == QStringLiteral("pre_transition") || _scheduled_role == QStringLiteral("post_transition"))
        return QStringLiteral("transitions");
    for (const char* prefix : {"morning-", "evening-", "night-"}) {
        if (_active_scheduled_clip_id.startsWith(QLatin1String(prefix))) return QStringLiteral("remembrances");
    }
    return QStringLiteral("scheduled");
}

// Gains are passed as plain numbers, so a changed gain, mute or solo is not heard until this runs
// again. The processors are passed as pointers into settings.mixer.buses: after the map or its
// records are replaced, this has to run before the levellers use them again.
void MainWindow::_apply_mixer_audio() {
    // The processor records are the settings' own: later edits count at the levellers' next refresh.
    MixerConfig& mixer = settings.mixer;
    const MixerProcessorConfig* master = &mixer.buses.at(QStringLiteral("master")).processor;
    auto apply = [&](AutomaticVolumeLeveler* leveler, const QString& bus) {
        leveler->set_mixer_profile(mixer.effective_gain(bus), &mixer.buses.at(bus).processor, master);
    };
    apply(playlist_controller->volume_leveler, QStringLiteral("daily"));
    // The scheduled player's bus depends on the clip it holds, so this choice is good until the
    // role or the clip id changes; then the profile must be applied anew.
    apply(scheduled_coordinator->volume_leveler, _scheduled_mixer_bus());
    apply(adhan_coordinator->volume_leveler, QStringLiteral("adhan"));
}

// Shows the gain as stored, not as heard: a muted bus, or one silenced by another's solo, keeps
// its number.
void MainWindow::_update_mixer_gain_label(const QString& bus) {
    mixer_gain_labels.at(bus)->setText(gain_text(settings.mixer.buses.at(bus).gain_db));
}

// Takes over the whole strip, whichever of its three controls was moved, so the controls must
// match the record before the user can touch one.
void MainWindow::_mixer_channel_changed(const QString& bus) {
    MixerBusConfig& record = settings.mixer.buses[bus];
    // Fader steps are tenths: -125 is stored as -12.5 dB.
    record.gain_db = mixer_sliders.at(bus)->value() / 10.0;
    record.muted = mixer_mute_checks.at(bus)->isChecked();
    record.solo = mixer_solo_checks.at(bus)->isChecked();
    // After an edit by hand the buses no longer are what the preset holds, so its name is dropped.
    settings.mixer.active_preset.clear();
    _update_mixer_gain_label(bus);
    _apply_mixer_audio();
    _autosave();
}

// Brings the page in line with the settings after they were replaced as a whole, and passes the
// result on to the players.
void MainWindow::_refresh_mixer_controls() {
    for (const QString& bus : MIXER_BUS_KEYS) {
        // The index operator adds a default record where the map lacks the bus, as it may after a
        // preset with fewer buses; the at() calls further down then find one.
        const MixerBusConfig& record = settings.mixer.buses[bus];
        {
            // Signals are blocked for each control: _mixer_channel_changed reads the fader, mute
            // and solo together, so a signal from the fader would write the old mute and solo over
            // the record before they were loaded.
            const QSignalBlocker blocker(mixer_sliders.at(bus));
            // Rounded, not cut, because a product a hair short of a whole number would otherwise
            // lose a full step. A stored -12.34 dB stands at step -123.
            mixer_sliders.at(bus)->setValue(int(round_half_even_int(record.gain_db * 10.0)));
        }
        {
            const QSignalBlocker blocker(mixer_mute_checks.at(bus));
            mixer_mute_checks.at(bus)->setChecked(record.muted);
        }
        {
            const QSignalBlocker blocker(mixer_solo_checks.at(bus));
            mixer_solo_checks.at(bus)->setChecked(record.solo);
        }
        _update_mixer_gain_label(bus);
    }
    _refresh_mixer_preset_combo();
    _load_mixer_processor_controls();
    _load_live_controls();
    _apply_mixer_audio();
}

namespace {

QString selected_bus(const QComboBox* combo) {
    // An empty combo or an unknown id counts as "daily", so the callers get the key of a real bus
    // and do not add a stray record to the map.
    const QString bus = combo->currentData().toString();
    return MIXER_BUS_KEYS.contains(bus) ? bus : QStringLiteral("daily");
}

}  // namespace

void MainWindow::_reset_mixer_bus() {
    const QString bus = selected_bus(mixer_processor_bus_combo);
    // The whole record goes back to its defaults: gain, mute and solo as well as the processor.
    // That is why the full refresh follows and not just the processor's.
    settings.mixer.buses[bus] = _default_buses().at(bus);
    settings.mixer.active_preset.clear();
    _refresh_mixer_controls();
    _autosave();
}

// ---- Presets ---------------------------------------------------------------------------------

void MainWindow::_refresh_mixer_preset_combo(const QString& preferred) {
    // A name passed in wins over the active preset. If the wanted one is not in the list, as after
    // an edit by hand has cleared it, the first entry is selected; this changes the display and
    // not the sound.
    const QString wanted = preferred.isEmpty() ? settings.mixer.active_preset : preferred;
    // Clearing and filling the list moves the current index several times, and none of these moves
    // is a choice by the user.
    const QSignalBlocker blocker(mixer_preset_combo);
    mixer_preset_combo->clear();
    mixer_preset_combo->addItem(t(QStringLiteral("preset_original_sound")), ORIGINAL_SOUND_PRESET_ID);
    mixer_preset_combo->addItem(t(QStringLiteral("preset_broadcast_safe")), BROADCAST_SAFE_PRESET_ID);
    // A stored preset's name is also its id. findData takes the first match, so two presets of one
    // name could not be told apart here.
    for (const MixerPreset& preset : settings.mixer.presets) mixer_preset_combo->addItem(preset.name, preset.name);
    mixer_preset_combo->setCurrentIndex(std::max(0, mixer_preset_combo->findData(wanted)));
}

void MainWindow::_save_mixer_preset() {
    const QString name = mixer_preset_name->text().trimmed();
    // The name is trimmed first, so one made of blanks alone is refused too.
    if (name.isEmpty()) {
        statusBar()->showMessage(t(QStringLiteral("preset_name_required")), 5000);
        return;
    }
    // Names of the built-in presets' form are refused by the record: a stored "__" preset
    // could never be deleted again.
    if (!settings.mixer.save_preset(name)) {
        statusBar()->showMessage(t(QStringLiteral("builtin_preset_locked")), 6000);
        return;
    }
    // Selected by the name as stored (trimmed and cut), not as typed.
    _refresh_mixer_preset_combo(settings.mixer.active_preset);
    mixer_preset_name->clear();
    _autosave();
    statusBar()->showMessage(t(QStringLiteral("preset_saved"), {{QStringLiteral("name"), name}}), 5000);
}

void MainWindow::_delete_mixer_preset() {
    const QString name = mixer_preset_combo->currentData().toString();
    // Ids starting with "__" are kept for the presets made in code, which are not in
    // settings.mixer.presets and so cannot be removed.
    if (name.startsWith(QStringLiteral("__"))) {
        statusBar()->showMessage(t(QStringLiteral("builtin_preset_locked")), 6000);
        return;
    }
    // When nothing was deleted the list stays as it is and nothing is saved or reported.
    if (!settings.mixer.delete_preset(name)) return;
    _refresh_mixer_preset_combo();
    _autosave();
    statusBar()->showMessage(t(QStringLiteral("preset_deleted"), {{QStringLiteral("name"), name}}), 5000);
}

void MainWindow::_apply_selected_mixer_preset() {
    const QString id = mixer_preset_combo->currentData().toString();
    // For the built-in presets, which come from code and not from the stored list. The new buses
    // are put together apart and moved in as a whole, so no bus keeps a value from the earlier
    // sound.
    auto take = [this](const MixerPreset& preset, const QString& active) {
        MixerBuses buses;
        for (const auto& [bus, record] : preset.buses) buses[bus] = MixerBusConfig::from_dict(record.to_dict());
        // This ends the records whose processors the levellers were given. The
        // _refresh_mixer_controls call below hands them the new ones through _apply_mixer_audio,
        // so it must not be left out.
        settings.mixer.buses = std::move(buses);
        settings.mixer.active_preset = active;
    };
    if (id == ORIGINAL_SOUND_PRESET_ID) {
        take(original_sound_preset(), id);
    } else if (id == BROADCAST_SAFE_PRESET_ID) {
        take(broadcast_safe_preset(), id);
    } else if (!settings.mixer.apply_preset(id)) {
        // The id names no preset that could be applied: the sound, the controls and the saved
        // settings stay untouched.
        return;
    }
    _refresh_mixer_controls();
    _autosave();
}

// ---- Processor -------------------------------------------------------------------------------

void MainWindow::_load_mixer_processor_controls() {
    const MixerProcessorConfig& processor = settings.mixer.buses[selected_bus(mixer_processor_bus_combo)].processor;
    {
        // All six are blocked together because _mixer_processor_changed writes all six at once.
        // When the bus choice changes, one signal from a half-loaded form would put the earlier
        // bus's values into the new bus's record.
        const QSignalBlocker b1(mixer_compressor_check), b2(mixer_threshold_spin), b3(mixer_ratio_spin),
            b4(mixer_makeup_spin), b5(mixer_limiter_check), b6(mixer_ceiling_spin);
        mixer_compressor_check->setChecked(processor.compressor_enabled);
        mixer_threshold_spin->setValue(processor.threshold_db);
        mixer_ratio_spin->setValue(processor.ratio);
        mixer_makeup_spin->setValue(processor.makeup_db);
        mixer_limiter_check->setChecked(processor.limiter_enabled);
        mixer_ceiling_spin->setValue(processor.ceiling_db);
    }
    // The fields of a stage that is off are greyed out but keep their values, which are there
    // again when it is switched on.
    for (QWidget* spin : {mixer_threshold_spin, mixer_ratio_spin, mixer_makeup_spin})
        spin->setEnabled(processor.compressor_enabled);
    mixer_ceiling_spin->setEnabled(processor.limiter_enabled);
}

void MainWindow::_mixer_processor_changed() {
    MixerProcessorConfig& processor = settings.mixer.buses[selected_bus(mixer_processor_bus_combo)].processor;
    processor.compressor_enabled = mixer_compressor_check->isChecked();
    processor.threshold_db = mixer_threshold_spin->value();
    processor.ratio = mixer_ratio_spin->value();
    processor.makeup_db = mixer_makeup_spin->value();
    processor.limiter_enabled = mixer_limiter_check->isChecked();
    processor.ceiling_db = mixer_ceiling_spin->value();
    settings.mixer.active_preset.clear();
    // Loaded back at once so that the fields are enabled or greyed out by the check boxes' new
    // state.
    _load_mixer_processor_controls();
    _apply_mixer_audio();
    _autosave();
}

void MainWindow::_studio_skin_changed() {
    // The skin is stored beside the mixer, not in it, so changing it leaves the active preset
    // alone. Without item data the gold skin is taken.
    const QString skin = studio_skin_combo->currentData().toString();
    settings.studio_skin = skin.isEmpty() ? QStringLiteral("broadcast_gold") : skin;
    _apply_studio_skin();
    _autosave();
}

// ---- Meters ----------------------------------------------------------------------------------

void MainWindow::_on_mixer_level(const QString& bus, double, double peak) {
    // The scheduled player reports as "scheduled" whatever it plays. The level goes to the strip
    // of the clip's own bus: during a "post_transition" clip the transitions strip moves, and the
    // master with it.
    const QString shown = bus == QStringLiteral("scheduled") ? _scheduled_mixer_bus() : bus;
    const int value = meter_value(peak);
    for (const QString& key : {shown, QStringLiteral("master")}) {
        SegmentedChannelMeter* meter = mixer_meters.at(key);
        // A report can raise a meter but not lower it: at 60, a report of 45 leaves 60 standing,
        // and the timer brings it down in its own steps.
        meter->setValue(std::max(meter->value(), value));
    }
    _wake_mixer_meters();
}

// The meters fall on the meter timer, which runs only while levels come in or something still
// falls: an idle window between programmes is not woken eight times a second for them.
void MainWindow::_wake_mixer_meters() {
    // Starting a running QTimer begins its interval anew. With levels coming in faster than it
    // ticks it would never fire, and the meters would not fall.
    if (!mixer_meter_timer->isActive()) mixer_meter_timer->start();
}

// The meters are fed only while the window is on screen. Hidden (in the tray, or not yet shown),
// the players' audio is left alone unless the air needs its levels; the meters fall to rest on
// their timer meanwhile, and take the first levels measured after the window shows.
void MainWindow::_follow_meter_audio() {
    // Qt does not count a minimised window as hidden, so its levels go on being measured. This has
    // to be called whenever the window is shown or hidden.
    const bool seen = !isHidden();
    for (AutomaticVolumeLeveler* leveler : _player_levelers()) leveler->set_watched(seen);
}

std::array<AutomaticVolumeLeveler*, 3> MainWindow::_player_levelers() const {
    return {playlist_controller->volume_leveler, scheduled_coordinator->volume_leveler, adhan_coordinator->volume_leveler};
}

void MainWindow::_decay_mixer_meters() {
    // The tick is the fallback for progress held back by _meters_repaint_soon: where no new levels
    // arrive, it is shown here.
    _show_held_progress();
    bool falling = false;
    // Each meter falls on its own: they are walked as held, not looked up by bus in turn.
    for (const auto& [bus, meter] : mixer_meters) {
        // The last step is cut at zero: a meter at 3 goes to 0, not to -1.
        if (meter->value() > 0) meter->setValue(std::max(0, meter->value() - METER_DECAY_PER_TICK));
        falling = falling || meter->value() > 0;
    }
    hero_master_meter->decay();
    header_stereo_meter->decay();
    // The check comes after the drop, so the tick that brings the last meter to rest also stops
    // the timer. The next level starts it again through _wake_mixer_meters.
    if (!falling && hero_master_meter->at_rest() && header_stereo_meter->at_rest()) mixer_meter_timer->stop();
}

// ---- Live takeover ---------------------------------------------------------------------------

void MainWindow::_toggle_live() {
    // While the return is still waiting, _live_active is already false, so the key starts a new
    // live then instead of ending one.
    if (_live_active) {
        _end_live();
    } else {
        _start_live();
    }
}

void MainWindow::_start_live() {
    if (_live_active) return;
    // An Adhan on the air is not broken off: live is refused until it is over, and nothing has
    // been changed by then.
    if (adhan_coordinator->is_active()) {
        statusBar()->showMessage(t(QStringLiteral("audio_event_busy")), 6000);
        return;
    }
    // Taken before anything is stopped or faded, so it holds the programme's place and whether it
    // was playing, which the return may need.
    _live_snapshot = playlist_controller->snapshot();
    if (scheduled_coordinator->is_active()) {
        (void)scheduled_coordinator->interrupt_for_priority();
        _clear_scheduled_state();
    }
    // Clips still waiting for their turn are dropped as well, so they do not come late after live
    // has ended.
    _pending_fixed_clips.clear();
    _pending_fixed_when.clear();
    _live_active = true;
    _live_return_pending = false;
    _live_started_at = local_now(clock);
    broadcast_log->write(QStringLiteral("live-started"), {{"when", _live_started_at->iso()}});
    // The pause waits for the end of the fade, or the programme would be cut off at once. If live
    // ends while the fade is still running, the fade back in replaces this callback and the pause
    // does not come.
    _start_live_fade(0.0, [this] { playlist_controller->pause(); });
    _update_live_ui();
    statusBar()->showMessage(t(QStringLiteral("live_started_message")), 6000);
}

void MainWindow::_end_live() {
    if (!_live_active) return;
    const DateTime ended = local_now(clock);
    // Cleared before the return starts, because the display and the ticks go by this flag.
    _live_active = false;
    // Microseconds cut to whole seconds: 90.7 seconds are logged as 90.
    const std::int64_t duration = _live_started_at ? ended.us_since(*_live_started_at) / 1'000'000 : 0;
    broadcast_log->write(QStringLiteral("live-ended"), {{"when", ended.iso()}, {"duration_seconds", duration}});
    _live_started_at.reset();
    // The standby rundown goes in before the return, which looks up the place to resume and counts
    // the files in the new list.
    _activate_standby_after_live();
    _return_from_live();
}

void MainWindow::_activate_standby_after_live() {
    if (settings.daily_broadcast.standby_manifest.status != QStringLiteral("ready")) return;
    const QStringList files = broadcast_manager->activate();
    // An empty result leaves the present playlist running as it is; replacing it would empty the
    // programme.
    if (files.isEmpty()) return;
    playlist_controller->replace_files(files);
    _apply_active_transition_plan();
    broadcast_log->write(QStringLiteral("rundown-activated-after-live"),
                         {{"day", settings.daily_broadcast.active_manifest.day}, {"count", files.size()}});
    _autosave();
}

void MainWindow::_return_from_live() {
    const QString mode = settings.mixer.live_return_mode;
    // Gain and fade value are both set to 0, so the programme comes in from silence and the fade
    // starts from what is really set.
    playlist_controller->set_output_gain(0.0);
    _live_fade_current = 0.0;
    // Leaves the playlist paused and silent and keeps the snapshot; _live_tick calls this method
    // again once the air is free.
    auto wait = [this] {
        _live_return_pending = true;
        playlist_controller->pause();
        _update_live_ui();
    };
    if (adhan_coordinator->is_active() || scheduled_coordinator->is_active()) {
        wait();
        return;
    }
    const DateTime now = local_now(clock);
    std::optional<PlaybackSnapshot> resume;
    if (mode == QStringLiteral("same_position") && _live_snapshot) {
        resume = _live_snapshot;
    } else if (const auto expected = broadcast_manager->expected(now)) {
        // The rundown says where the programme should be now. "clock_sync" takes that place as it
        // is; "next_safe" takes the start of the following file, so no item begins in its middle.
        // At index 7 of 8 files, (7 + 1) % 8 leads back to file 0. The count check also keeps an
        // empty list from a division by zero.
        int index = expected->index;
        qint64 position = expected->position_ms;
        const int count = int(settings.playlist.files.size());
        if (mode == QStringLiteral("next_safe") && count > 0) {
            index = (index + 1) % count;
            position = 0;
        }
        resume = PlaybackSnapshot{index, position, true};
    } else if (_current_protected_event(now)) {
        wait();
        statusBar()->showMessage(t(QStringLiteral("live_waiting_safe")), 8000);
        return;
    } else {
        // No rundown plans this moment and no protected window holds the air: waiting would
        // leave the station silent for good, so the programme resumes where live found it.
        resume = _live_snapshot.value_or(playlist_controller->snapshot());
        // Set even if the playlist stood still when live began, since here the aim is to have
        // sound on the air.
        resume->was_playing = true;
    }
    _live_return_pending = false;
    _live_snapshot.reset();
    // In the "same_position" mode a playlist that was paused before live stays paused. The gain is
    // faded up all the same, or whatever is started later would play at 0.
    if (resume->was_playing) playlist_controller->play_index(resume->index, resume->position_ms);
    _start_live_fade(1.0);
    _update_live_ui();
    statusBar()->showMessage(t(QStringLiteral("live_ended_message")), 6000);
}

// ---- Live output fade ------------------------------------------------------------------------

void MainWindow::_start_live_fade(double target, std::function<void()> callback) {
    // A fade still running is given up where it stands and its callback is replaced without being
    // called. The new fade goes on from the present gain, so the sound makes no jump.
    live_fade_timer->stop();
    _live_fade_target = std::clamp(target, 0.0, 1.0);
    _live_fade_callback = std::move(callback);
    const int duration = settings.mixer.live_fade_ms;
    // With no fade time, or with the gain already there, the target is set at once and the
    // callback runs before this call returns. Callers must have their state ready by then.
    if (duration <= 0 || std::abs(_live_fade_current - _live_fade_target) < 0.001) {
        _live_fade_current = _live_fade_target;
        playlist_controller->set_output_gain(_live_fade_current);
        // The member is emptied before the callback runs, so a callback that starts another fade
        // can store its own there without being lost or run twice.
        if (auto done = std::exchange(_live_fade_callback, {})) done();
        return;
    }
    // With a timer interval of 50 ms, a fade of 1000 ms from 1.0 to 0.0 has 20 steps of -0.05. One
    // shorter than the interval still gets one step. A fade from halfway takes the full time too,
    // in smaller steps.
    const int steps = std::max(1, duration / live_fade_timer->interval());
    _live_fade_step = (_live_fade_target - _live_fade_current) / steps;
    live_fade_timer->start();
}

void MainWindow::_live_fade_tick() {
    const double next_value = _live_fade_current + _live_fade_step;
    // The target counts as reached when it is met or passed in the step's direction, and is then
    // set exactly. Rounding in the added steps can therefore neither overshoot it nor keep the
    // timer running.
    const bool reached = (_live_fade_step >= 0 && next_value >= _live_fade_target) ||
                         (_live_fade_step < 0 && next_value <= _live_fade_target);
    _live_fade_current = reached ? _live_fade_target : next_value;
    playlist_controller->set_output_gain(_live_fade_current);
    if (!reached) return;
    live_fade_timer->stop();
    if (auto done = std::exchange(_live_fade_callback, {})) done();
}

// ---- Live controls and display ---------------------------------------------------------------

void MainWindow::_load_live_controls() {
    const MixerConfig& mixer = settings.mixer;
    {
        const QSignalBlocker blocker(live_return_combo);
        // An unknown stored mode shows the first choice but stays in the settings until a live
        // control is changed.
        live_return_combo->setCurrentIndex(std::max(0, live_return_combo->findData(mixer.live_return_mode)));
    }
    {
        const QSignalBlocker blocker(live_adhan_policy_combo);
        live_adhan_policy_combo->setCurrentIndex(std::max(0, live_adhan_policy_combo->findData(mixer.live_adhan_policy)));
    }
    {
        const QSignalBlocker blocker(live_fade_spin);
        live_fade_spin->setValue(mixer.live_fade_ms / 1000.0);
    }
    {
        const QSignalBlocker blocker(live_safety_spin);
        live_safety_spin->setValue(mixer.live_safety_return_minutes);
    }
    _update_live_ui();
}

// Stores the four live controls together. The active preset is kept, because applying a preset
// replaces the buses and not these settings.
void MainWindow::_live_settings_changed() {
    MixerConfig& mixer = settings.mixer;
    const QString mode = live_return_combo->currentData().toString();
    mixer.live_return_mode = mode.isEmpty() ? QStringLiteral("clock_sync") : mode;
    const QString policy = live_adhan_policy_combo->currentData().toString();
    mixer.live_adhan_policy = policy.isEmpty() ? QStringLiteral("adhan_override") : policy;
    // Seconds to whole milliseconds: 1.5 becomes 1500. The value is read when a fade starts, so
    // one already running is not changed.
    mixer.live_fade_ms = int(round_half_even_int(live_fade_spin->value() * 1000.0));
    mixer.live_safety_return_minutes = live_safety_spin->value();
    _autosave();
}

void MainWindow::_live_tick() {
    const DateTime now = local_now(clock);
    if (_live_active && _live_started_at) {
        // A computer clock set back during live would give a negative time; it is shown as zero.
        const std::int64_t elapsed = std::max<std::int64_t>(0, now.us_since(*_live_started_at) / 1'000'000);
        live_elapsed->setText(format_span(elapsed * 1000));
        const int safety = settings.mixer.live_safety_return_minutes;
        // With 30 minutes set, live ends at the first tick from 1800 seconds on.
        if (safety != 0 && elapsed >= std::int64_t(safety) * 60) _end_live();
        return;
    }
    // The conditions are checked here before the return is tried, so that it does not pause the
    // playlist and show its waiting message again at each tick. Until it succeeds, the readout
    // keeps the length of the live that has ended.
    if (_live_return_pending) {
        // Without a rundown the return needs only the protected window to be over.
        if (!adhan_coordinator->is_active() && !scheduled_coordinator->is_active() &&
            (broadcast_manager->expected(now) || !_current_protected_event(now)))
            _return_from_live();
        return;
    }
    live_elapsed->setText(QStringLiteral("00:00:00"));
}

void MainWindow::_update_live_ui() {
    const bool active = _live_active;
    const bool waiting = _live_return_pending && !active;
    if (active) {
        // Started only when it is not running: this method is called in the middle of live too,
        // and a restart would upset the rhythm of the blinking.
        if (!live_pulse_timer->isActive()) {
            _live_pulse_on = true;
            live_pulse_timer->start();
        }
    } else {
        live_pulse_timer->stop();
        _live_pulse_on = false;
    }
    live_status->setText(t(active ? QStringLiteral("live_active")
                                  : waiting ? QStringLiteral("live_waiting_safe") : QStringLiteral("live_inactive")));
    live_status->setProperty("liveActive", active);
    live_status->setProperty("liveWaiting", waiting);
    repolish(live_status);
    live_toggle_button->setText(t(active ? QStringLiteral("end_live") : QStringLiteral("start_live")));
    // The quick button and the transport keys below stand outside this page, so they must be built
    // before the first call.
    for (QWidget* button : std::initializer_list<QWidget*>{live_toggle_button, live_quick_button}) {
        button->setProperty("liveActive", active);
        button->setProperty("pulseOn", _live_pulse_on);
        repolish(button);
    }
    live_status->setProperty("pulseOn", _live_pulse_on);
    repolish(live_status);
    live_quick_button->setText(active ? QStringLiteral("● LIVE") : QStringLiteral("LIVE"));
    // The presenter has the air: nothing of the internal playout may be started or moved.
    const bool enabled = !active && !waiting;
    for (QWidget* control : std::initializer_list<QWidget*>{prev_button, play_button, stop_button, next_button, seek_slider,
                                                            scheduled_play_button, scheduled_stop_button,
                                                            scheduled_seek_slider.get(), sync_now_button}) {
        control->setEnabled(enabled);
    }
}

void MainWindow::_live_pulse_tick() {
    // A tick that still comes after live has ended stops the timer and leaves the look to
    // _update_live_ui.
    if (!_live_active) {
        live_pulse_timer->stop();
        _live_pulse_on = false;
        return;
    }
    _live_pulse_on = !_live_pulse_on;
    for (QWidget* widget : std::initializer_list<QWidget*>{live_status, live_toggle_button, live_quick_button}) {
        widget->setProperty("pulseOn", _live_pulse_on);
        repolish(widget);
    }
}

void MainWindow::_on_stereo_level(double left, double right) {
    header_stereo_meter->push_levels(left, right);
    hero_master_meter->push_levels(left, right);
    _wake_mixer_meters();
    // Restarts the clock by which _meters_repaint_soon tells how long ago the last levels came.
    _meters_pushed.start();
    // Shown right after the meters took their levels, so that both changes fall into one paint
    // pass.
    _show_held_progress();
}

// The levels come in with every other position report, or now and then with two in a row, and
// after the report's position. A report that moves the strip's fill by a pixel where no levels
// follow would repaint it in a paint pass of its own, and a pass costs the window most of what it
// costs whatever it repaints: the report waits for the next levels instead, or for the meter
// timer's tick where none come.
bool MainWindow::_meters_repaint_soon() const {
    constexpr qint64 LEVELS_WAIT_MS = 130;  // two reports' interval of 50 ms and a late report's margin
    // The meter timer must be running, as its tick is what shows a held report when no levels
    // follow. Levels 100 ms old let a report wait; at 130 ms, or before the first levels, it is
    // not held back.
    return mixer_meter_timer->isActive() && _meters_pushed.isValid() && _meters_pushed.elapsed() < LEVELS_WAIT_MS;
}

void MainWindow::_show_held_progress() {
    now_track->show_held();
    scheduled_track->show_held();
}

}  // namespace raravu_rarive
