/*
 * Builds the adhan, calculator, cities, commands and settings pages as trees of Qt widgets, then
 * gives them their texts and stored values. The builders keep the widgets that later steps need in
 * members and in maps keyed by prayer, and many captions start empty.
 * _apply_settings_pages_language writes the captions, and _load_settings_pages copies settings
 * into the controls; both use those members, so the pages must be built first. Choices with a
 * stored value carry it as item data, which loading searches for and the handlers read back, so
 * the visible text is free to change. Signal blockers keep most of the loading from setting off
 * the change handlers.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/settings/languages.h"
#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/window/eliding_combo_box.h"
#include "raravu_rarive/window/line_edit_direction.h"
#include "raravu_rarive/window/page_fit.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace raravu_rarive {

namespace {

// The object name is what a style sheet can select the label by. The label has no parent yet; it
// gets one when it is added to a layout that belongs to a widget.
QLabel* named_label(const char* object_name, bool wrap = false) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(object_name));
    label->setWordWrap(wrap);
    return label;
}

// A page that scrolls as a whole: the returned layout is the body's.
std::pair<QScrollArea*, QVBoxLayout*> scroll_page() {
    auto* area = new QScrollArea;
    // The body follows the width of the visible area instead of keeping its own size, so cards
    // grow and shrink with the window.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    // The body already has its layout here; a scroll area given a bare widget may leave content
    // added later unseen. From this call on the area owns the body.
    area->setWidget(body);
    new PageFit(area);
    return {area, layout};
}

// The word serves as both text and data. The text may later be replaced by a translation, while
// currentData() still gives the word that is stored in settings.
void add_items(QComboBox* combo, const QStringList& values) {
    for (const QString& value : values) combo->addItem(value, value);
}

// An unknown value gives -1 from findData and is raised to row 0. A stored theme that is not in
// the list therefore shows as "emerald", the first row. Being blocked, the change does not reach
// the combo's handler.
void select_data_blocked(QComboBox* combo, const QVariant& value) {
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(std::max(0, combo->findData(value)));
}

// These words are the item data of the mode combos. The built-in sound is offered before the adhan
// only, which is why there are two lists.
const QStringList BEFORE_MODES{"none", "builtin", "file", "folder_random", "folder_sequence"};
const QStringList AFTER_MODES{"none", "file", "folder_random", "folder_sequence"};

// Both pointers refer to string literals, which live as long as the program, so the table can be
// constexpr and nothing has to be freed.
struct CommandItem {
    const char* text;
    const char* action;
};
// The order matters: _command_combo offers either the whole table or only its first rows, so the
// commands that act on Windows itself stand last.
constexpr CommandItem COMMAND_ITEMS[]{
    {"None", "none"},
    {"Play/Pause external player", "media_play_pause"},
    {"Stop external player", "media_stop"},
    {"Mute/Unmute", "media_mute"},
    {"Run custom command", "custom"},
    {"Shutdown Windows", "shutdown"},
    {"Restart Windows", "restart"},
    {"Hibernate", "hibernate"},
};
// Rows 0 to 4, from "none" to "custom". A new plain command goes above "shutdown" and raises this
// number by one; a new power command goes below and leaves it as it is.
constexpr int PLAIN_COMMAND_ITEMS = 5;

// The symbols lie outside Latin-1 and have to be read with fromUtf8; the action words are plain
// ASCII.
constexpr std::pair<const char*, const char*> MEDIA_BUTTONS[]{
    {"⏯", "media_play_pause"}, {"■", "media_stop"}, {"⏭", "media_next"},
    {"⏮", "media_previous"},   {"🔇", "media_mute"},
};

}  // namespace

// ---- Adhan page ----------------------------------------------------------------------------

QWidget* MainWindow::_build_adhan_page() {
    // Lays out one card per obligatory prayer, then the cards they share: the stop button, and the
    // volume with what happens after the adhan. The returned page has no parent, so the caller has
    // to place it in the window.
    auto [page, layout] = scroll_page();
    adhan_folders_title = named_label("SectionTitle");
    adhan_folders_note = named_label("Note", true);
    layout->addWidget(adhan_folders_title);
    layout->addWidget(adhan_folders_note);

    // Emptied before the loop fills them, so a second build does not start with pointers to the
    // widgets of the first.
    adhan_prayer_titles = {};
    adhan_folder_labels = {};
    adhan_folder_inputs = {};
    choose_adhan_folder_buttons = {};
    clear_adhan_folder_buttons = {};
    adhan_assignment_mode_labels = {};
    adhan_before_labels = {};
    adhan_before_mode_combos = {};
    adhan_before_source_inputs = {};
    adhan_before_browse_buttons = {};
    adhan_safety_gap_labels = {};
    adhan_safety_gap_spins = {};
    adhan_after_labels = {};
    adhan_after_mode_combos = {};
    adhan_after_source_inputs = {};
    adhan_after_browse_buttons = {};
    adhan_folder_content_labels = {};
    adhan_folder_lists = {};

    // The language pass walks this same list and looks up each key in the maps, so every prayer
    // here must get its full set of widgets.
    for (const QString& key : OBLIGATORY_PRAYERS) {
        auto* card = new Card;
        auto* box = new QVBoxLayout(card);
        box->setContentsMargins(22, 16, 22, 18);

        auto* title = named_label("PrayerFolderTitle");
        // Tags the widget with its prayer, so that code holding only the widget can tell which one
        // it belongs to. The playback combo below gets the same tag.
        title->setProperty("prayer_key", key);
        box->addWidget(title);

        auto* folder_label = new QLabel;
        auto* folder_input = new QLineEdit;
        // The path is shown but cannot be typed over; the two buttons beside it are there for
        // choosing and clearing.
        folder_input->setReadOnly(true);
        read_as_path(folder_input);
        auto* choose = new QPushButton;
        auto* clear = new QPushButton;
        clear->setObjectName(QStringLiteral("Secondary"));
        auto* folder_row = new QHBoxLayout;
        folder_row->addWidget(folder_label);
        // The stretch gives the path all the spare width, while the caption and the buttons keep
        // their natural size.
        folder_row->addWidget(folder_input, 1);
        folder_row->addWidget(choose);
        folder_row->addWidget(clear);
        box->addLayout(folder_row);

        auto* mode_label = new QLabel;
        // Gets no rows here, unlike the two mode combos further down, whose choices are the same
        // for each prayer.
        auto* combo = new ElidingComboBox;
        combo->setProperty("prayer_key", key);
        auto* mode_row = new QHBoxLayout;
        mode_row->addWidget(mode_label);
        mode_row->addWidget(combo, 1);
        box->addLayout(mode_row);

        auto* before_label = new QLabel;
        auto* before_mode = new ElidingComboBox;
        add_items(before_mode, BEFORE_MODES);
        auto* before_source = new QLineEdit;
        before_source->setReadOnly(true);
        read_as_path(before_source);
        auto* before_browse = new QPushButton;
        auto* gap_label = new QLabel;
        auto* gap = new QSpinBox;
        // The spin box holds its value inside this range: a gap of 3 set from outside becomes 5,
        // and 20 becomes 15.
        gap->setRange(5, 15);
        gap->setSuffix(QStringLiteral(" sec"));
        auto* after_label = new QLabel;
        auto* after_mode = new ElidingComboBox;
        add_items(after_mode, AFTER_MODES);
        auto* after_source = new QLineEdit;
        after_source->setReadOnly(true);
        read_as_path(after_source);
        auto* after_browse = new QPushButton;
        // Before and after are two rows of one grid, so their captions, combos and paths line up.
        // Each path spans columns 2 and 3. The gap stands in columns 5 and 6 of the first row
        // only, as it belongs to the sound before the adhan.
        auto* grid = new QGridLayout;
        grid->addWidget(before_label, 0, 0);
        grid->addWidget(before_mode, 0, 1);
        grid->addWidget(before_source, 0, 2, 1, 2);
        grid->addWidget(before_browse, 0, 4);
        grid->addWidget(gap_label, 0, 5);
        grid->addWidget(gap, 0, 6);
        grid->addWidget(after_label, 1, 0);
        grid->addWidget(after_mode, 1, 1);
        grid->addWidget(after_source, 1, 2, 1, 2);
        grid->addWidget(after_browse, 1, 4);
        box->addLayout(grid);

        auto* contents_label = named_label("CardCaption");
        auto* list = new QListWidget;
        // The two heights, in pixels, bound the list: a folder with many files scrolls inside it
        // instead of stretching the card, and an empty one keeps its place.
        list->setMinimumHeight(125);
        list->setMaximumHeight(180);
        list->setAlternatingRowColors(true);
        box->addWidget(contents_label);
        box->addWidget(list);

        // Each widget is filed under the prayer's key. One left out here could not be found by the
        // language pass, which looks up every prayer without checking the result.
        adhan_prayer_titles[key] = title;
        adhan_folder_labels[key] = folder_label;
        adhan_folder_inputs[key] = folder_input;
        choose_adhan_folder_buttons[key] = choose;
        clear_adhan_folder_buttons[key] = clear;
        adhan_assignment_mode_labels[key] = mode_label;
        adhan_combos[key] = combo;
        adhan_before_labels[key] = before_label;
        adhan_before_mode_combos[key] = before_mode;
        adhan_before_source_inputs[key] = before_source;
        adhan_before_browse_buttons[key] = before_browse;
        adhan_safety_gap_labels[key] = gap_label;
        adhan_safety_gap_spins[key] = gap;
        adhan_after_labels[key] = after_label;
        adhan_after_mode_combos[key] = after_mode;
        adhan_after_source_inputs[key] = after_source;
        adhan_after_browse_buttons[key] = after_browse;
        adhan_folder_content_labels[key] = contents_label;
        adhan_folder_lists[key] = list;
        layout->addWidget(card);
    }

    auto* controls = new Card;
    auto* controls_row = new QHBoxLayout(controls);
    adhan_preview_note = named_label("CardCaption", true);
    stop_adhan_button = new QPushButton;
    stop_adhan_button->setObjectName(QStringLiteral("Danger"));
    // The note wraps and takes the spare width, which leaves the stop button at the far end of the
    // row.
    controls_row->addWidget(adhan_preview_note, 1);
    controls_row->addWidget(stop_adhan_button);
    layout->addWidget(controls);

    auto* behaviour = new Card;
    auto* form = new QFormLayout(behaviour);
    form->setContentsMargins(22, 18, 22, 18);
    after_adhan_label = new QLabel;
    resume_mode_combo = new ElidingComboBox;
    // The data is the enum's text, the same text _load_settings_pages looks for when it selects
    // the stored mode. The visible text starts out equal to it, until _translate_resume_modes is
    // called.
    for (ResumeMode mode : {ResumeMode::SAME_POSITION, ResumeMode::NEXT_TRACK, ResumeMode::STAY_PAUSED}) {
        resume_mode_combo->addItem(enum_text(mode), enum_text(mode));
    }
    adhan_volume_label = new QLabel;
    adhan_volume_slider = new StudioVolumeSlider;
    // A percentage. _update_volume_mode_controls disables this slider while the volume mode is
    // automatic.
    adhan_volume_slider->setRange(0, 100);
    form->addRow(after_adhan_label, resume_mode_combo);
    form->addRow(adhan_volume_label, adhan_volume_slider);
    layout->addWidget(behaviour);
    // Takes up the height left over, so the cards stay at the top at their natural size instead of
    // being pulled apart.
    layout->addStretch(1);
    return page;
}

// ---- Calculator page -----------------------------------------------------------------------

QWidget* MainWindow::_build_calculator_page() {
    // Puts two independent cards on one page: the time between two prayers, and a text box for
    // prayer times entered by hand with the name of their city.
    auto [page, layout] = scroll_page();

    auto* difference_card = new Card;
    auto* difference_box = new QVBoxLayout(difference_card);
    difference_box->setContentsMargins(28, 25, 28, 25);
    from_label = new QLabel;
    from_combo = new ElidingComboBox;
    to_label = new QLabel;
    to_combo = new ElidingComboBox;
    for (QComboBox* combo : {from_combo, to_combo}) add_items(combo, OBLIGATORY_PRAYERS);
    // Both combos start at row 0. Moving this one to row 1 makes the first difference run between
    // two prayers and not between a prayer and itself.
    to_combo->setCurrentIndex(1);
    auto* choices = new QHBoxLayout;
    auto* from_column = new QVBoxLayout;
    from_column->addWidget(from_label);
    from_column->addWidget(from_combo);
    auto* to_column = new QVBoxLayout;
    to_column->addWidget(to_label);
    to_column->addWidget(to_combo);
    choices->addLayout(from_column);
    choices->addLayout(to_column);
    difference_box->addLayout(choices);
    difference_box->addSpacing(20);
    difference_label = named_label("CardCaption");
    difference_result = named_label("Result");
    // Holds the place of the result until the first difference is written.
    difference_result->setText(QStringLiteral("—"));
    difference_result->setAlignment(Qt::AlignCenter);
    difference_box->addWidget(difference_label);
    difference_box->addWidget(difference_result);
    layout->addWidget(difference_card);

    auto* manual_card = new Card;
    auto* manual_box = new QVBoxLayout(manual_card);
    manual_box->setContentsMargins(22, 18, 22, 18);
    manual_times_title = named_label("SectionTitle");
    manual_times_note = named_label("Note", true);
    manual_box->addWidget(manual_times_title);
    manual_box->addWidget(manual_times_note);
    manual_city_label = new QLabel;
    manual_city_input = new QLineEdit;
    auto* city_row = new QHBoxLayout;
    city_row->addWidget(manual_city_label);
    city_row->addWidget(manual_city_input, 1);
    manual_box->addLayout(city_row);
    manual_times_input = new QPlainTextEdit;
    // Limits the height only, in pixels; longer text scrolls inside the box.
    manual_times_input->setMaximumHeight(135);
    manual_box->addWidget(manual_times_input);
    apply_manual_times_button = new QPushButton;
    clear_manual_times_button = new QPushButton;
    clear_manual_times_button->setObjectName(QStringLiteral("Secondary"));
    manual_times_status = named_label("CardCaption");
    auto* actions = new QHBoxLayout;
    actions->addWidget(apply_manual_times_button);
    actions->addWidget(clear_manual_times_button);
    // The stretch stands between the buttons and the status, which pushes the status to the far
    // edge of the row.
    actions->addStretch(1);
    actions->addWidget(manual_times_status);
    manual_box->addLayout(actions);
    layout->addWidget(manual_card);
    layout->addStretch(1);
    return page;
}

// ---- Cities page ---------------------------------------------------------------------------

QWidget* MainWindow::_build_cities_page() {
    auto* page = new QWidget;
    // The two cards side by side in a column of the page, so that what the page gets above
    // them (the key that restores the city data) stands over them, not in a column of its own.
    // The cards scroll beneath it: on a screen of 768 pixels or less their fields and keys were
    // pressed onto one another.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(2, 2, 2, 2);
    auto [cards, cards_column] = scroll_page();
    // The outer column already has a margin of 2 on each side, so the scrolled part adds none of
    // its own.
    cards_column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cards, 1);
    auto* row = new QHBoxLayout;
    // With a stretch the row of cards fills the visible height when there is room, and the page
    // scrolls once the cards need more.
    cards_column->addLayout(row, 1);

    auto* picker = new Card;
    auto* picker_box = new QVBoxLayout(picker);
    cities_title = named_label("SectionTitle");
    city_count_label = named_label("CardCaption");
    country_choice_label = new QLabel;
    country_choice_combo = new ElidingComboBox;
    region_choice_label = new QLabel;
    region_choice_combo = new ElidingComboBox;
    city_choice_label = new QLabel;
    city_choice_combo = new ElidingComboBox;
    use_city_button = new QPushButton;
    picker_box->addWidget(cities_title);
    picker_box->addWidget(city_count_label);
    picker_box->addSpacing(12);
    // Adds to the box at the point where it is called, so the search stands under the city count
    // and above the three lists. Moving the call moves the search.
    _add_city_search(picker_box);
    for (auto [label, combo] : {std::pair{country_choice_label, country_choice_combo},
                                std::pair{region_choice_label, region_choice_combo},
                                std::pair{city_choice_label, city_choice_combo}}) {
        // Together with the policy on the next line, this sizes each list for about 30 characters
        // rather than for its longest entry. Otherwise one long city name could set the width of
        // the whole card.
        combo->setMinimumContentsLength(30);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker_box->addWidget(label);
        picker_box->addWidget(combo);
    }
    // Pushes the button down to the bottom edge of the card, however tall the card beside it makes
    // the row.
    picker_box->addStretch(1);
    picker_box->addWidget(use_city_button);

    auto* custom = new Card;
    auto* form = new QFormLayout(custom);
    form->setContentsMargins(22, 18, 22, 18);
    city_ar_input = new QLineEdit;
    city_en_input = new QLineEdit;
    country_ar_input = new QLineEdit;
    country_en_input = new QLineEdit;
    latitude_input = new QDoubleSpinBox;
    // The range has to be set: a QDoubleSpinBox runs from 0 to 99.99 by default, so a southern
    // latitude such as -33.9 would turn into 0. The longitude needs it for the same reason, and
    // also for values above 100.
    latitude_input->setRange(-90, 90);
    // Five decimals come to about one metre on the ground. The box rounds to them, so 24.713552 is
    // kept as 24.71355.
    latitude_input->setDecimals(5);
    longitude_input = new QDoubleSpinBox;
    longitude_input->setRange(-180, 180);
    longitude_input->setDecimals(5);
    timezone_input = new ReadingComboBox;
    // Editable, so a zone name can be typed instead of being looked up in a long list.
    timezone_input->setEditable(true);
    // Sized by its longest zone name, the box would squeeze the captions beside it ("Time zone"
    // in Arabic lost its end) or widen the page past the window: it asks for the room of a usual
    // name, and a longer one scrolls inside its text field.
    timezone_input->setMinimumContentsLength(16);
    timezone_input->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    elevation_input = new QDoubleSpinBox;
    // Anything below zero is raised to 0, so a place under sea level is entered as 0.
    elevation_input->setRange(0, 9000);
    // The captions are appended below and later found by position alone. Without this a second
    // build would leave sixteen labels, and the language pass has texts for eight.
    city_form_labels.clear();
    // The order is a contract with FORM_KEYS and FORM_SUFFIXES in _apply_settings_pages_language:
    // the fifth field is the latitude there too. A field added or moved here must be added or
    // moved in both arrays.
    for (QWidget* field : std::initializer_list<QWidget*>{city_ar_input, city_en_input, country_ar_input,
                                                          country_en_input, latitude_input, longitude_input,
                                                          timezone_input, elevation_input}) {
        auto* caption = new QLabel;
        city_form_labels.append(caption);
        form->addRow(caption, field);
    }
    add_city_button = new QPushButton;
    // The empty label fills the caption column, which keeps the button under the fields.
    form->addRow(new QLabel, add_city_button);

    // Equal stretches share the width evenly between the two cards.
    row->addWidget(picker, 1);
    row->addWidget(custom, 1);
    return page;
}

void MainWindow::_fill_timezone_choices() {
    // Filled by _attach_page once its page is inside the styled window: every style change of
    // a list lays out all of its rows.
    QStringList zones;
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds()) zones.append(QString::fromUtf8(id));
    // Sorted by name, which brings the zones of one region together, as their names begin with it.
    zones.sort();
    // Appends without clearing, so a second call would list every zone twice. These rows have text
    // but no item data: a zone is found and read by its text.
    timezone_input->addItems(zones);
}

// ---- Commands page -------------------------------------------------------------------------

QComboBox* MainWindow::_command_combo(bool include_power) {
    auto* combo = new ElidingComboBox;
    // Without the power commands the loop stops after the first five rows, so the combo cannot
    // offer a shutdown. The rows that remain have the same positions in both kinds of combo.
    const int count = include_power ? int(std::size(COMMAND_ITEMS)) : PLAIN_COMMAND_ITEMS;
    for (int i = 0; i < count; ++i) {
        combo->addItem(QString::fromLatin1(COMMAND_ITEMS[i].text), QString::fromLatin1(COMMAND_ITEMS[i].action));
    }
    return combo;
}

QWidget* MainWindow::_build_commands_page() {
    // Stacks what sends commands to the computer: keys that act at once, the commands tied to the
    // adhan, the power schedule, and the hourly chime.
    auto [page, layout] = scroll_page();

    auto* manual = new Card;
    auto* box = new QVBoxLayout(manual);
    media_commands_title = named_label("SectionTitle");
    media_commands_note = named_label("CardCaption", true);
    box->addWidget(media_commands_title);
    box->addWidget(media_commands_note);
    auto* row = new QHBoxLayout;
    // These buttons are not kept in members, so this loop is where they are connected.
    for (auto [symbol, action] : MEDIA_BUTTONS) {
        auto* button = new QPushButton(QString::fromUtf8(symbol));
        button->setObjectName(QStringLiteral("PlayerButton"));
        // Bound to its own action now, so every key sends its own.
        const QString bound = QString::fromLatin1(action);
        // The copy of the action lives inside the lambda, because the loop's variables are gone by
        // the time of a click. Giving the window as context ends the connection when the window is
        // destroyed.
        connect(button, &QPushButton::clicked, this, [this, bound] {
            // Only the action is set; the other fields of the rule keep their defaults. The engine
            // is looked up at the click and not while the page is built.
            CommandRule rule;
            rule.action = bound;
            command_engine->execute(rule);
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    box->addLayout(row);
    auto* custom_row = new QHBoxLayout;
    custom_command_input = new QLineEdit;
    run_command_button = new QPushButton;
    custom_row->addWidget(custom_command_input, 1);
    // This button and the text field are kept in members, because they are used from outside this
    // builder.
    custom_row->addWidget(run_command_button);
    box->addLayout(custom_row);
    layout->addWidget(manual);

    auto* automatic = new Card;
    auto* form = new QFormLayout(automatic);
    form->setContentsMargins(22, 18, 22, 18);
    automation_title = named_label("SectionTitle");
    // A row with a single widget spans both columns of the form, so the title is not squeezed into
    // the caption column.
    form->addRow(automation_title);
    before_action_label = new QLabel;
    before_action_combo = _command_combo();
    before_command_label = new QLabel;
    before_command_input = new QLineEdit;
    after_action_label = new QLabel;
    // Passing true adds the power commands, so shutdown, restart and hibernate can be chosen for
    // the time after the adhan.
    after_action_combo = _command_combo(true);
    after_command_label = new QLabel;
    after_command_input = new QLineEdit;
    after_delay_label = new QLabel;
    after_delay_spin = new QSpinBox;
    // A QSpinBox stops at 99 unless told otherwise, so a longer delay would be cut without this
    // range.
    after_delay_spin->setRange(0, 3600);
    save_commands_button = new QPushButton;
    form->addRow(before_action_label, before_action_combo);
    form->addRow(before_command_label, before_command_input);
    form->addRow(after_action_label, after_action_combo);
    form->addRow(after_command_label, after_command_input);
    form->addRow(after_delay_label, after_delay_spin);
    form->addRow(new QLabel, save_commands_button);
    layout->addWidget(automatic);

    power_warning = named_label("Note", true);
    layout->addWidget(power_warning);

    auto* power_card = new Card;
    auto* power_box = new QVBoxLayout(power_card);
    power_box->setContentsMargins(22, 18, 22, 18);
    power_scheduler_title = named_label("SectionTitle");
    power_scheduler_note = named_label("Note", true);
    power_box->addWidget(power_scheduler_title);
    power_box->addWidget(power_scheduler_note);
    power_action_label = new QLabel;
    power_action_combo = new ElidingComboBox;
    // These words are the item data of the combo. They differ from the command table above:
    // "sleep" and "wake" exist only here, and "restart" only there.
    add_items(power_action_combo, {"shutdown", "sleep", "hibernate", "wake"});
    power_schedule_mode_label = new QLabel;
    power_schedule_mode_combo = new ElidingComboBox;
    // "clock" goes with the time field and "countdown" with the hours and minutes. All of these
    // fields are placed in the grid whichever mode is chosen.
    add_items(power_schedule_mode_combo, {"clock", "countdown"});
    power_fixed_time_label = new QLabel;
    power_fixed_time_edit = new QTimeEdit;
    // A 24-hour clock without seconds, whatever the time format of the system.
    power_fixed_time_edit->setDisplayFormat(QStringLiteral("HH:mm"));
    power_countdown_label = new QLabel;
    power_countdown_hours_spin = new QSpinBox;
    // 168 hours are seven days. With 59 minutes on top the longest countdown is 10,139 minutes.
    // Both boxes can stand at 0, so code that reads them has to expect a countdown of no length.
    power_countdown_hours_spin->setRange(0, 168);
    power_countdown_hours_caption = new QLabel;
    power_countdown_minutes_spin = new QSpinBox;
    power_countdown_minutes_spin->setRange(0, 59);
    power_countdown_minutes_caption = new QLabel;
    // Each number is followed by its own caption label, so the unit can be translated; a suffix
    // set once in the builder would stay in one language.
    auto* countdown_row = new QHBoxLayout;
    countdown_row->addWidget(power_countdown_hours_spin);
    countdown_row->addWidget(power_countdown_hours_caption);
    countdown_row->addWidget(power_countdown_minutes_spin);
    countdown_row->addWidget(power_countdown_minutes_caption);
    countdown_row->addStretch(1);
    power_schedule_button = new QPushButton;
    power_cancel_button = new QPushButton;
    power_cancel_button->setObjectName(QStringLiteral("Secondary"));
    power_status_label = named_label("PowerStatus", true);
    // Four columns hold two pairs of caption and field in each row. The two buttons span two
    // columns each and share the width, and the status below spans all four.
    auto* power_grid = new QGridLayout;
    power_grid->addWidget(power_action_label, 0, 0);
    power_grid->addWidget(power_action_combo, 0, 1);
    power_grid->addWidget(power_schedule_mode_label, 0, 2);
    power_grid->addWidget(power_schedule_mode_combo, 0, 3);
    power_grid->addWidget(power_fixed_time_label, 1, 0);
    power_grid->addWidget(power_fixed_time_edit, 1, 1);
    power_grid->addWidget(power_countdown_label, 1, 2);
    power_grid->addLayout(countdown_row, 1, 3);
    power_grid->addWidget(power_schedule_button, 2, 0, 1, 2);
    power_grid->addWidget(power_cancel_button, 2, 2, 1, 2);
    power_grid->addWidget(power_status_label, 3, 0, 1, 4);
    power_box->addLayout(power_grid);
    layout->addWidget(power_card);

    auto* chime_card = new Card;
    auto* chime_box = new QVBoxLayout(chime_card);
    chime_box->setContentsMargins(22, 18, 22, 18);
    hourly_chime_title = named_label("SectionTitle");
    hourly_chime_note = named_label("Note", true);
    hourly_chime_enabled_check = new QCheckBox;
    chime_box->addWidget(hourly_chime_title);
    chime_box->addWidget(hourly_chime_note);
    chime_box->addWidget(hourly_chime_enabled_check);
    auto* chime_controls = new QHBoxLayout;
    hourly_chime_volume_label = new QLabel;
    hourly_chime_volume_slider = new StudioVolumeSlider;
    hourly_chime_volume_slider->setRange(0, 100);
    // Only a first text. Nothing in this builder ties it to the slider, so whatever moves the
    // slider has to rewrite it.
    hourly_chime_volume_value = new QLabel(QStringLiteral("45%"));
    hourly_chime_test_short_button = new QPushButton;
    hourly_chime_test_long_button = new QPushButton;
    chime_controls->addWidget(hourly_chime_volume_label);
    chime_controls->addWidget(hourly_chime_volume_slider, 1);
    chime_controls->addWidget(hourly_chime_volume_value);
    chime_controls->addWidget(hourly_chime_test_short_button);
    chime_controls->addWidget(hourly_chime_test_long_button);
    chime_box->addLayout(chime_controls);
    layout->addWidget(chime_card);
    layout->addStretch(1);
    return page;
}

// ---- Settings page -------------------------------------------------------------------------

namespace {

// Rows come from the enum's own list of members, so a new member appears without a change here.
// The data is the member's text, which _save_calculation_settings turns back into the enum with
// enum_from_text.
template <typename E>
QComboBox* enum_combo() {
    auto* combo = new ElidingComboBox;
    for (E member : enum_members<E>()) combo->addItem(enum_text(member), enum_text(member));
    return combo;
}

// Degrees with one decimal: 18.27 is rounded to 18.3, and 2 is raised to 5. Saving reads the box,
// so a stored angle outside the range is replaced by the one shown at the next save.
QDoubleSpinBox* angle_input() {
    auto* input = new QDoubleSpinBox;
    input->setRange(5, 30);
    input->setDecimals(1);
    return input;
}

// Creating the layout with the card as parent installs it on the card at once, so widgets added to
// it become children of the card straight away. The card must not have a layout yet.
template <typename Box>
Box* card_box(Card* card) {
    auto* box = new Box(card);
    box->setContentsMargins(22, 18, 22, 18);
    return box;
}

}  // namespace

// Builds the cards from the calculation down to the factory reset. The calculation fields wait for
// the save button below them, while the volume, audio recovery and Hijri groups have handlers that
// call _autosave.
QWidget* MainWindow::_build_settings_page() {
    auto [page, layout] = _scroll_page();

    auto* calculation = new Card;
    auto* calculation_form = new QFormLayout(calculation);
    calculation_form->setContentsMargins(24, 20, 24, 20);
    method_combo = enum_combo<CalculationMethod>();
    madhab_combo = enum_combo<Madhab>();
    high_lat_combo = enum_combo<HighLatitudeRule>();
    daylight_saving_combo = enum_combo<DaylightSavingMode>();
    custom_fajr_input = angle_input();
    custom_isha_input = angle_input();
    method_label = new QLabel;
    madhab_label = new QLabel;
    high_lat_label = new QLabel;
    daylight_saving_label = new QLabel;
    custom_fajr_label = new QLabel;
    custom_isha_label = new QLabel;
    startup_check = new QCheckBox;
    // Theme and console visibility share the card with the calculation fields, but each has a
    // handler that stores its change without the save button. The save button stores them as well.
    theme_label = new QLabel;
    theme_combo = new ElidingComboBox;
    // "emerald" stands first on purpose or by need alike: an unknown stored theme falls to row 0,
    // and _save_calculation_settings falls back to the same word.
    add_items(theme_combo, {"emerald", "blue", "burgundy", "violet", "graphite"});
    console_visibility_label = new QLabel;
    console_visibility_combo = new ElidingComboBox;
    // _console_visibility_changed accepts exactly these three words, so one added only here would
    // be ignored when chosen. The first is also the fallback when saving.
    add_items(console_visibility_combo, {"compact_elsewhere", "full_everywhere", "hidden_elsewhere"});
    calculation_form->addRow(method_label, method_combo);
    calculation_form->addRow(madhab_label, madhab_combo);
    calculation_form->addRow(high_lat_label, high_lat_combo);
    calculation_form->addRow(daylight_saving_label, daylight_saving_combo);
    calculation_form->addRow(custom_fajr_label, custom_fajr_input);
    calculation_form->addRow(custom_isha_label, custom_isha_input);
    calculation_form->addRow(theme_label, theme_combo);
    calculation_form->addRow(console_visibility_label, console_visibility_combo);
    calculation_form->addRow(new QLabel, startup_check);
    layout->addWidget(calculation);

    auto* volume = new Card;
    auto* volume_box = card_box<QVBoxLayout>(volume);
    volume_management_title = named_label("SectionTitle");
    volume_management_note = named_label("Note", true);
    volume_box->addWidget(volume_management_title);
    volume_box->addWidget(volume_management_note);
    auto* volume_form = new QFormLayout;
    volume_mode_label = new QLabel;
    volume_mode_combo = new ElidingComboBox;
    // The same two words are checked in _volume_mode_changed, and "automatic" is compared again in
    // _update_volume_mode_controls. A third mode would have to be added in all of these places.
    add_items(volume_mode_combo, {"manual", "automatic"});
    automatic_volume_target_label = new QLabel;
    auto* target_row = new QHBoxLayout;
    automatic_volume_target_slider = new StudioVolumeSlider;
    // Matches the clamp in _automatic_volume_target_changed, so the slider cannot show a target
    // that would be stored as another: 20 is the least in both.
    automatic_volume_target_slider->setRange(20, 100);
    automatic_volume_target_value = new QLabel(QStringLiteral("75%"));
    // Wide enough for the text to go from "20%" to "100%" without the slider beside it changing
    // its length.
    automatic_volume_target_value->setMinimumWidth(48);
    target_row->addWidget(automatic_volume_target_slider, 1);
    target_row->addWidget(automatic_volume_target_value);
    volume_form->addRow(volume_mode_label, volume_mode_combo);
    volume_form->addRow(automatic_volume_target_label, target_row);
    volume_box->addLayout(volume_form);
    layout->addWidget(volume);

    auto* recovery = new Card;
    auto* recovery_box = card_box<QVBoxLayout>(recovery);
    audio_recovery_title = named_label("SectionTitle");
    audio_recovery_note = named_label("Note", true);
    auto* recovery_form = new QFormLayout;
    // The quarantine's path is as long as the data folder's: in a narrow window it goes under
    // its caption rather than widening the page.
    recovery_form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    audio_fault_action_label = new QLabel;
    audio_fault_action_combo = new ElidingComboBox;
    // _audio_recovery_changed knows these same words. With any other it returns early, and the
    // compensation checkbox is not stored either.
    add_items(audio_fault_action_combo, {"quarantine", "skip_only", "delete"});
    audio_compensation_check = new QCheckBox;
    audio_quarantine_path = named_label("Note");
    // The path is worked out once, while the page is built, and shown with the separators of the
    // system, which are backslashes on Windows.
    audio_quarantine_path->setText(
        QDir::toNativeSeparators(QDir(data_folder_path()).filePath(QStringLiteral("quarantine-audio"))));
    // Lets the path be selected with the mouse and copied, which a plain label does not allow.
    audio_quarantine_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    recovery_form->addRow(audio_fault_action_label, audio_fault_action_combo);
    recovery_form->addRow(new QLabel, audio_compensation_check);
    // Named in the language of the build; the language pass leaves this caption alone.
    recovery_form->addRow(t(QStringLiteral("quarantine_folder")), audio_quarantine_path);
    recovery_box->addWidget(audio_recovery_title);
    recovery_box->addWidget(audio_recovery_note);
    recovery_box->addLayout(recovery_form);
    layout->addWidget(recovery);

    auto* hijri = new Card;
    auto* hijri_grid = card_box<QGridLayout>(hijri);
    hijri_settings_title = named_label("SectionTitle");
    hijri_settings_note = named_label("Note", true);
    hijri_mode_label = new QLabel;
    hijri_mode_combo = new ElidingComboBox;
    // _hijri_mode_visibility compares with "adjustment" and "manual" to show row 3 or row 4 of the
    // grid. In automatic mode both are hidden and take up no room.
    add_items(hijri_mode_combo, {"automatic", "adjustment", "manual"});
    hijri_adjustment_label = new QLabel;
    hijri_adjustment_spin = new QSpinBox;
    // Days added to the date before it is converted, so a negative number shows an earlier Hijri
    // date.
    hijri_adjustment_spin->setRange(-30, 30);
    hijri_adjustment_spin->setSuffix(QStringLiteral(" d"));
    hijri_manual_label = new QLabel;
    auto* manual_row = new QHBoxLayout;
    hijri_manual_day_spin = new QSpinBox;
    // 30 is the longest an Islamic month can be. Loading and _hijri_values_changed narrow the
    // maximum to the month chosen, for example to 29.
    hijri_manual_day_spin->setRange(1, 30);
    hijri_manual_month_combo = new ElidingComboBox;
    // The data is the month as a number, not as text: loading searches for an int, and
    // _hijri_values_changed reads it back with toInt.
    for (int month = 1; month <= 12; ++month) hijri_manual_month_combo->addItem(QString::number(month), month);
    hijri_manual_year_spin = new QSpinBox;
    // The default range of a QSpinBox ends at 99, which would cut any present-day Hijri year. A
    // year outside these limits is moved to the nearer one.
    hijri_manual_year_spin->setRange(1300, 1700);
    manual_row->addWidget(hijri_manual_day_spin);
    manual_row->addWidget(hijri_manual_month_combo, 1);
    manual_row->addWidget(hijri_manual_year_spin);
    hijri_preview_label = named_label("ResultCompact");
    reset_hijri_button = new QPushButton;
    reset_hijri_button->setObjectName(QStringLiteral("Secondary"));
    hijri_grid->addWidget(hijri_settings_title, 0, 0, 1, 3);
    hijri_grid->addWidget(hijri_settings_note, 1, 0, 1, 3);
    hijri_grid->addWidget(hijri_mode_label, 2, 0);
    hijri_grid->addWidget(hijri_mode_combo, 2, 1, 1, 2);
    hijri_grid->addWidget(hijri_adjustment_label, 3, 0);
    hijri_grid->addWidget(hijri_adjustment_spin, 3, 1, 1, 2);
    hijri_grid->addWidget(hijri_manual_label, 4, 0);
    hijri_grid->addLayout(manual_row, 4, 1, 1, 2);
    hijri_grid->addWidget(hijri_preview_label, 5, 0, 1, 2);
    hijri_grid->addWidget(reset_hijri_button, 5, 2);
    // The middle column takes the spare width, so the captions and the reset button keep their
    // natural size.
    hijri_grid->setColumnStretch(1, 1);
    layout->addWidget(hijri);

    auto* adjustments = new Card;
    auto* adjustments_grid = card_box<QGridLayout>(adjustments);
    adjustments_title = named_label("SectionTitle");
    adjustments_grid->addWidget(adjustments_title, 0, 0, 1, 3);
    // Counts from 1 because the heading holds row 0 of the grid; row 1 therefore takes
    // PRAYER_KEYS[0].
    for (int row = 1; row <= PRAYER_KEYS.size(); ++row) {
        const QString& key = PRAYER_KEYS[row - 1];
        auto* caption = new QLabel;
        caption->setProperty("prayer_key", key);
        auto* spin = new QSpinBox;
        // Up to two hours in either direction. The default range starts at 0 and would not allow a
        // time to be moved earlier.
        spin->setRange(-120, 120);
        spin->setSuffix(QStringLiteral(" min"));
        // This map is the link to saving and loading: both walk it, so an adjustment without an
        // entry here would be neither shown nor stored.
        adjustment_spins[key] = spin;
        adjustments_grid->addWidget(caption, row, 0);
        adjustments_grid->addWidget(spin, row, 1);
    }
    // Every caption placed on the card, in order, after the heading.
    adjustment_labels = adjustments->findChildren<QLabel*>();
    // The heading was placed on the card first, so it is the first label found. Without it, label
    // 0 belongs to PRAYER_KEYS[0] and so on. A label added to the card before the heading would
    // shift every caption by one.
    adjustment_labels.removeFirst();
    layout->addWidget(adjustments);

    save_settings_button = new QPushButton;
    // The alignment keeps the button at its natural width on the right; without it the button
    // would stretch across the page.
    layout->addWidget(save_settings_button, 0, Qt::AlignRight);

    auto* reset = new Card;
    auto* reset_box = card_box<QVBoxLayout>(reset);
    factory_reset_title = named_label("SectionTitle");
    factory_reset_note = named_label("Note", true);
    factory_reset_button = new QPushButton;
    factory_reset_button->setObjectName(QStringLiteral("Danger"));
    factory_reset_button->setMinimumHeight(48);
    reset_box->addWidget(factory_reset_title);
    reset_box->addWidget(factory_reset_note);
    reset_box->addWidget(factory_reset_button, 0, Qt::AlignRight);
    layout->addWidget(reset);
    layout->addStretch(1);
    return page;
}

// ---- Texts ---------------------------------------------------------------------------------

void MainWindow::_apply_settings_pages_language() {
    // Two helpers that differ only in the type of widget; both look up the text by key in the
    // current language.
    const auto set = [this](QLabel* label, const char* key) { label->setText(t(QString::fromLatin1(key))); };
    const auto press = [this](QPushButton* button, const char* key) { button->setText(t(QString::fromLatin1(key))); };

    set(adhan_folders_title, "adhan_folders");
    set(adhan_folders_note, "adhan_folders_note");
    for (const QString& key : OBLIGATORY_PRAYERS) {
        // The prayer's key is also the key of its translated name, so no separate table is needed.
        adhan_prayer_titles[key]->setText(t(key));
        set(adhan_folder_labels[key], "prayer_adhan_folder");
        set(adhan_assignment_mode_labels[key], "adhan_playback_mode");
        press(choose_adhan_folder_buttons[key], "choose_folder");
        press(clear_adhan_folder_buttons[key], "clear_folder");
        // The translated name goes into the {prayer} placeholder, so each language can put it
        // where its sentence needs it.
        adhan_folder_content_labels[key]->setText(t(QStringLiteral("prayer_folder_contents"), {{"prayer", t(key)}}));
        set(adhan_before_labels[key], "before_adhan_audio");
        set(adhan_after_labels[key], "after_adhan_audio");
        set(adhan_safety_gap_labels[key], "safety_gap_seconds");
        press(adhan_before_browse_buttons[key], "browse");
        press(adhan_after_browse_buttons[key], "browse");
        // The rows of the combos are retranslated as well, not only the captions; the stored words
        // have to stay in the item data for the selection to keep its meaning.
        _translate_event_source_combo(adhan_before_mode_combos[key]);
        _translate_event_source_combo(adhan_after_mode_combos[key]);
    }
    // This refresh and the next are also part of _load_settings_pages, so they run on a change of
    // language as well as on loading.
    _refresh_adhan_transition_controls();
    _refresh_adhan_folder_contents();
    set(adhan_preview_note, "adhan_preview_note");
    press(stop_adhan_button, "stop");
    set(after_adhan_label, "after_adhan");
    set(adhan_volume_label, "volume");
    _translate_resume_modes();
    _refresh_adhan_choices();

    set(from_label, "from_prayer");
    set(to_label, "to_prayer");
    set(difference_label, "difference");
    _translate_prayer_combo(from_combo);
    _translate_prayer_combo(to_combo);
    // Called after both combos have their new texts, so the result is written again with the new
    // language in place.
    _calculate_difference();
    set(manual_times_title, "paste_prayer_times");
    set(manual_times_note, "paste_prayer_times_note");
    set(manual_city_label, "special_city_name");
    manual_times_input->setPlaceholderText(t(QStringLiteral("prayer_times_placeholder")));
    press(apply_manual_times_button, "apply_for_today");
    press(clear_manual_times_button, "return_to_calculated");
    _update_manual_times_status();

    set(cities_title, "cities");
    set(country_choice_label, "choose_country");
    set(region_choice_label, "choose_region");
    set(city_choice_label, "choose_city");
    press(use_city_button, "use_city");
    press(add_city_button, "add_city");
    // Position i in both arrays belongs to label i of city_form_labels. Label 0 becomes the text
    // for "city" followed by " (AR)", label 1 the same text with " (EN)", and label 4 the text for
    // "latitude" with nothing added.
    static const char* const FORM_KEYS[]{"city", "city", "country", "country", "latitude", "longitude", "timezone", "elevation"};
    static const char* const FORM_SUFFIXES[]{" (AR)", " (EN)", " (AR)", " (EN)", "", "", "", ""};
    // The bound is the number of labels, not the size of the arrays, so there may be no more than
    // eight labels.
    for (int i = 0; i < city_form_labels.size(); ++i) {
        city_form_labels[i]->setText(t(QString::fromLatin1(FORM_KEYS[i])) + QString::fromLatin1(FORM_SUFFIXES[i]));
    }
}

// ---- Stored values -------------------------------------------------------------------------

void MainWindow::_load_settings_pages() {
    // Loading runs no handler and saves nothing, but for the two controls at the end.
    _refresh_adhan_folder_controls();
    _refresh_adhan_folder_contents();
    _refresh_adhan_transition_controls();
    _refresh_cities();
    // Reaches beyond the settings page: through _update_volume_mode_controls it also enables or
    // disables the adhan slider, so the adhan page has to exist by now.
    _load_settings_controls();
    _load_automation_controls();
    _load_power_controls();
    _load_manual_times_controls();

    // Not blocked: their handlers run with the loaded values.
    adhan_volume_slider->setValue(settings.audio.adhan_volume);
    select_by_data(resume_mode_combo, enum_text(settings.audio.resume_mode));
}

// Makes the settings page show what is in settings, whatever its controls held before. The Hijri
// handlers call it on its own after they have changed settings, so it must not depend on the other
// loading steps.
void MainWindow::_load_settings_controls() {
    // The calculation group has no handlers: it is set without blockers and stored only by
    // the save button.
    const CalculationConfig& config = settings.calculation;
    select_by_data(method_combo, enum_text(config.method));
    select_by_data(madhab_combo, enum_text(config.madhab));
    select_by_data(high_lat_combo, enum_text(config.high_latitude_rule));
    select_by_data(daylight_saving_combo, enum_text(config.daylight_saving_mode));
    custom_fajr_input->setValue(config.custom_fajr_angle);
    custom_isha_input->setValue(config.custom_isha_angle);
    startup_check->setChecked(settings.start_with_windows);
    {
        // The blockers last until the end of this scope. Without them the new row would run
        // _volume_mode_changed, which calls _autosave in the middle of loading.
        const QSignalBlocker mode_blocker(volume_mode_combo);
        const QSignalBlocker target_blocker(automatic_volume_target_slider);
        select_by_data(volume_mode_combo, settings.audio.volume_mode);
        automatic_volume_target_slider->setValue(settings.audio.automatic_volume_target);
        // Written by hand, because the handler that normally updates this text is held back
        // together with the slider's signal.
        automatic_volume_target_value->setText(QString::number(settings.audio.automatic_volume_target) +
                                               QStringLiteral("%"));
    }
    // Needed for the same reason: the blocked combo did not call its handler, so the sliders are
    // still enabled for the earlier mode.
    _update_volume_mode_controls();
    {
        // _audio_recovery_changed stores both controls together. Run after the first was set, it
        // would write the old state of the checkbox over the stored one, which has not been loaded
        // yet.
        const QSignalBlocker action_blocker(audio_fault_action_combo);
        const QSignalBlocker compensation_blocker(audio_compensation_check);
        select_by_data(audio_fault_action_combo, settings.audio_fault_action);
        audio_compensation_check->setChecked(settings.audio_compensation_enabled);
    }
    select_data_blocked(theme_combo, settings.theme);
    select_data_blocked(console_visibility_combo, settings.console_visibility_mode);
    {
        const HijriDisplayConfig& hijri = settings.hijri_display;
        // All five are blocked together because _hijri_values_changed writes the whole group back.
        // Run after the first spin box, it would put the old month and year into settings, and the
        // lines below, which read through a reference to those settings, would load them.
        const QSignalBlocker mode_blocker(hijri_mode_combo);
        const QSignalBlocker adjustment_blocker(hijri_adjustment_spin);
        const QSignalBlocker day_blocker(hijri_manual_day_spin);
        const QSignalBlocker month_blocker(hijri_manual_month_combo);
        const QSignalBlocker year_blocker(hijri_manual_year_spin);
        select_by_data(hijri_mode_combo, hijri.mode);
        hijri_adjustment_spin->setValue(hijri.adjustment_days);
        // The maximum first, so that a day past the month's end shows as its last day.
        hijri_manual_day_spin->setMaximum(islamic_month_length(hijri.manual_year, hijri.manual_month));
        hijri_manual_day_spin->setValue(hijri.manual_day);
        select_by_data(hijri_manual_month_combo, hijri.manual_month);
        hijri_manual_year_spin->setValue(hijri.manual_year);
    }
    // Comes after the mode has been selected, because it reads the combo; with the signals blocked
    // nothing else would show the right rows.
    _hijri_mode_visibility();
    _apply_clock_style();
    // Goes through the spin boxes and not through the stored map, so a stored key without a spin
    // box is passed over.
    for (const auto& [key, spin] : adjustment_spins) spin->setValue(int(int_map_value(config.adjustments, key)));
}

}  // namespace raravu_rarive
