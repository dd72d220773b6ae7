/*
 * Builds the widgets of four scrolling pages and later fills the daily-broadcast controls from the
 * stored settings. Small factories make widgets in a common shape, the build_ functions store them
 * in the window's members and lay them out in cards, and _build_player_page puts the cards on
 * their pages. Some widgets are made by one function and placed by another, so the order of the
 * build calls matters. _refresh_daily_broadcast_controls needs the finished widgets: it loads
 * values with signals blocked and then calls the mode handlers itself.
 */
#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/playlist_view.h"

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/window/eliding_combo_box.h"
#include "raravu_rarive/window/header_direction.h"
#include "raravu_rarive/window/line_edit_direction.h"
#include "raravu_rarive/window/path_row_delegate.h"
#include "raravu_rarive/window/timeline_rows.h"
#include "raravu_rarive/window/timeline_view.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

// The pages only build and arrange widgets: captions come with the language pass, values with
// the loaders, behaviour with the wiring. Every widget is made without a parent and takes the
// one of the card or page whose layout receives it.

namespace raravu_rarive {

namespace {

// The leading space belongs to the suffix, since QSpinBox puts it straight behind the number: 10
// reads as "10 min".
const QString MINUTES_SUFFIX = QStringLiteral(" min");

QLabel* label(const char* object_name = nullptr, bool wrap = false) {
    auto* widget = new QLabel;
    // Plain text keeps a file or occasion name with angle brackets from being read as markup when
    // it is set later.
    widget->setTextFormat(Qt::PlainText);
    // Many widgets share one object name, such as "SectionTitle", so a lookup by name does not
    // single one out; reach a widget through its member.
    if (object_name) widget->setObjectName(QString::fromLatin1(object_name));
    widget->setWordWrap(wrap);
    return widget;
}

QLabel* note() {
    return label("Note", true);
}

QPushButton* button(const char* object_name = nullptr) {
    auto* widget = new QPushButton;
    if (object_name) widget->setObjectName(QString::fromLatin1(object_name));
    return widget;
}

// Paths are chosen, never typed.
QLineEdit* path_field() {
    auto* field = new QLineEdit;
    // Read-only stops typing but not setText, which is how the loader puts a stored source into
    // the field.
    field->setReadOnly(true);
    read_as_path(field);
    return field;
}

QTimeEdit* clock_edit() {
    auto* edit = new QTimeEdit;
    // The same pattern set_clock parses stored times with; a change to one has to be made to both.
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    return edit;
}

QSpinBox* spin(int minimum, int maximum, const QString& suffix = MINUTES_SUFFIX) {
    auto* box = new QSpinBox;
    // QSpinBox holds values to this range: with 0 to 360, a stored 500 would show as 360. Set the
    // range before the value, because the default upper limit is 99.
    box->setRange(minimum, maximum);
    box->setSuffix(suffix);
    return box;
}

// Keys are both the text and the data until the language pass re-texts the items by data.
QComboBox* keyed_combo(const QStringList& keys) {
    auto* combo = new ElidingComboBox;
    // The data must stay the untranslated key. The loader selects an entry by it and relabel_combo
    // finds the new text through it, so the entries may be reordered but their keys may not be
    // renamed alone.
    for (const QString& key : keys) combo->addItem(key, key);
    return combo;
}

QComboBox* combo(std::initializer_list<std::pair<const char*, const char*>> items) {
    auto* widget = new ElidingComboBox;
    // The text is read as UTF-8 and may hold other scripts; the data is read as Latin-1, so keep
    // it to plain ASCII keys.
    for (const auto& [text, data] : items) widget->addItem(QString::fromUtf8(text), QString::fromLatin1(data));
    return widget;
}

// A plain card with its column laid out at once.
// A list of the operator's names asks for the room of a usual name: sized by its longest, one
// stored name of hundreds of characters would widen the whole page past the screen.
void size_for_usual_names(QComboBox* combo) {
    // Both calls are needed: under a policy that adjusts to contents, the 24 characters are only a
    // lower bound and a longer entry still widens the list.
    combo->setMinimumContentsLength(24);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

// Returns the card with its layout so that the caller can fill it. Giving the frame to the
// layout's constructor installs the layout, and widgets added to it become children of the card.
// The card itself has no parent until a page layout takes it.
std::pair<Card*, QVBoxLayout*> card(int left = 22, int top = 18, int right = 22, int bottom = 18) {
    auto* frame = new Card;
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(left, top, right, bottom);
    return {frame, box};
}

QListWidget* folder_list(int maximum_height) {
    auto* list = new QListWidget;
    // Extended selection lets the operator mark several folders at once with Shift or Ctrl.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMaximumHeight(maximum_height);
    // A view does not take ownership of its delegate, so the list is also made the delegate's
    // parent and deletes it with itself.
    list->setItemDelegate(new PathRowDelegate(list));
    return list;
}

QListWidget* contents_list(int minimum_height) {
    auto* list = new QListWidget;
    // The playlist view and the broadcast list go through this same static set-up; a change there
    // reaches them and the content lists alike.
    MainWindow::_configure_audio_list(list);
    list->setAlternatingRowColors(true);
    list->setMinimumHeight(minimum_height);
    return list;
}

void add_widgets(QBoxLayout* row, std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) row->addWidget(widget);
}

// Fills one grid row from column 0 with one cell per widget. A row that needs a span or a gap has
// to call addWidget itself, as the occasion name and the fixed clip's source row do.
void add_grid_row(QGridLayout* grid, int row, std::initializer_list<QWidget*> widgets) {
    int column = 0;
    for (QWidget* widget : widgets) grid->addWidget(widget, row, column++);
}

// The five widgets of one special source row; `restore` is null for the separator.
struct SourceRow {
    // The members are references to the window's own pointers, not copies of them. A row can
    // therefore be described before its widgets exist, and create() fills the window's members
    // through it. It must not outlive the window.
    QLabel*& label_widget;
    QLineEdit*& input;
    QPushButton*& choose;
    QPushButton*& clear;
    // A pointer to a pointer, because a reference could not say that the row has no such button.
    QPushButton** restore = nullptr;

    // Const although it makes widgets: the row's references stay as they are and only the window's
    // pointers behind them change. Call it before place(), which reads those pointers, and once
    // only, as a second call would replace the widgets.
    void create() const {
        label_widget = label();
        input = path_field();
        choose = button();
        clear = button("Secondary");
        if (restore) *restore = button("Secondary");
    }
    void place(QGridLayout* grid, int row) const {
        add_grid_row(grid, row, {label_widget, input, choose, clear});
        // The four widgets above take columns 0 to 3, so the optional button lands next to them in
        // column 4.
        if (restore) grid->addWidget(*restore, row, 4);
    }
};

// Only binds the window's members for one kind of remembrance and creates nothing. A kind other
// than "morning" or "evening" gets the night row, so a misspelt kind would silently address the
// night widgets.
SourceRow special_row(MainWindow& w, const QString& kind) {
    if (kind == QStringLiteral("morning")) {
        return {w.morning_folder_label, w.morning_folder_input, w.choose_morning_folder_button,
                w.clear_morning_folder_button, &w.restore_morning_builtin_button};
    }
    if (kind == QStringLiteral("evening")) {
        return {w.evening_folder_label, w.evening_folder_input, w.choose_evening_folder_button,
                w.clear_evening_folder_button, &w.restore_evening_builtin_button};
    }
    return {w.night_folder_label, w.night_folder_input, w.choose_night_folder_button, w.clear_night_folder_button,
            &w.restore_night_builtin_button};
}

// ---- Playlist builder page: the daily automation card --------------------------------------

void build_daily_head(MainWindow& w, QVBoxLayout* daily_box) {
    auto* daily_header = new QHBoxLayout;
    w.daily_automation_title = label("SectionTitle");
    w.daily_enabled_check = new QCheckBox;
    w.playlist_policy_bar = new QFrame;
    w.playlist_policy_bar->setObjectName(QStringLiteral("PlaylistPolicyBar"));
    auto* policy_layout = new QHBoxLayout(w.playlist_policy_bar);
    policy_layout->setContentsMargins(10, 4, 10, 4);
    // These three widgets are not made here: they must exist before the pages are built, and
    // repeat_combo is dereferenced just below.
    add_widgets(policy_layout, {w.shuffle_check.get(), w.repeat_label.get(), w.repeat_combo.get()});
    // The repeat mode keeps its whole choice; on a narrow page the title wraps instead.
    w.repeat_combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    w.repeat_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    w.daily_automation_title->setWordWrap(true);
    // The title takes the spare width, which pushes the policy bar and the check box to the far
    // end and gives the wrapped title room to shrink.
    daily_header->addWidget(w.daily_automation_title, 1);
    add_widgets(daily_header, {w.playlist_policy_bar, w.daily_enabled_check});
    daily_box->addLayout(daily_header);

    w.daily_automation_note = note();
    daily_box->addWidget(w.daily_automation_note);

    auto* rotation_grid = new QGridLayout;
    w.daily_refresh_mode_label = label();
    // The keys must match the values of daily.refresh_mode, since the loader selects the entry by
    // that text.
    w.daily_refresh_mode_combo = keyed_combo({QStringLiteral("night_remembrance"), QStringLiteral("smart"),
                                              QStringLiteral("clock"), QStringLiteral("before_prayer"),
                                              QStringLiteral("after_prayer")});
    w.daily_refresh_time_label = label();
    w.daily_refresh_time_edit = clock_edit();
    w.daily_refresh_prayer_label = label();
    w.daily_refresh_prayer_combo = keyed_combo(OBLIGATORY_PRAYERS);
    w.daily_refresh_offset_label = label();
    // Up to six hours; 0 puts no distance between the rotation and the prayer.
    w.daily_refresh_offset_spin = spin(0, 360);
    w.smart_window_label = label();
    w.smart_window_start_edit = clock_edit();
    w.smart_window_end_edit = clock_edit();
    // The fields of the different modes are all placed, whatever mode is stored. The loader calls
    // _daily_rotation_mode_changed once the stored mode is selected.
    add_grid_row(rotation_grid, 0, {w.daily_refresh_mode_label, w.daily_refresh_mode_combo,
                                    w.daily_refresh_time_label, w.daily_refresh_time_edit});
    add_grid_row(rotation_grid, 1, {w.daily_refresh_prayer_label, w.daily_refresh_prayer_combo,
                                    w.daily_refresh_offset_label, w.daily_refresh_offset_spin});
    add_grid_row(rotation_grid, 2, {w.smart_window_label, w.smart_window_start_edit, w.smart_window_end_edit});
    daily_box->addLayout(rotation_grid);
}

// The Friday twins are made here too, configured alike, and placed by the Friday card.
void build_daily_sources(MainWindow& w, QVBoxLayout* daily_box) {
    // Has to run before build_friday_card, which reads the Friday label, list and buttons made
    // here. Until that card's layout takes them they have no parent, so leaving the card out would
    // leave them without an owner.
    auto* source_grid = new QGridLayout;
    w.daily_sources_label = label();
    w.friday_sources_label = label();
    w.daily_source_list = folder_list(115);
    w.friday_source_list = folder_list(115);
    w.add_daily_source_button = button();
    w.remove_daily_source_button = button("Secondary");
    w.add_friday_source_button = button();
    w.remove_friday_source_button = button("Secondary");
    source_grid->addWidget(w.daily_sources_label, 0, 0);
    source_grid->addWidget(w.daily_source_list, 1, 0);
    auto* daily_buttons = new QHBoxLayout;
    add_widgets(daily_buttons, {w.add_daily_source_button, w.remove_daily_source_button});
    source_grid->addLayout(daily_buttons, 2, 0);
    daily_box->addLayout(source_grid);

    auto* separator_grid = new QGridLayout;
    // With no fifth initializer, restore keeps its null default: create() makes four widgets and
    // place() leaves column 4 empty.
    const SourceRow separator{w.separator_folder_label, w.separator_folder_input, w.choose_separator_folder_button,
                              w.clear_separator_folder_button};
    separator.create();
    separator.place(separator_grid, 0);
    daily_box->addLayout(separator_grid);
}

// Appends to the daily card's column, so it must come after the head and the sources to stand at
// the bottom. Other cards may be built in between, as they use layouts of their own.
void build_daily_footer(MainWindow& w, QVBoxLayout* daily_box) {
    auto* daily_footer = new QHBoxLayout;
    w.daily_status_label = label("CardCaption", true);
    // The stretch gives the wrapped text the full width of the card.
    daily_footer->addWidget(w.daily_status_label, 1);
    daily_box->addLayout(daily_footer);
}

// ---- Remembrances page ---------------------------------------------------------------------

Card* build_remembrances_card(MainWindow& w) {
    auto [remembrances_card, remembrances_box] = card();
    w.remembrances_title = label("SectionTitle");
    w.remembrances_note = note();
    add_widgets(remembrances_box, {w.remembrances_title, w.remembrances_note});

    auto* remembrance_grid = new QGridLayout;
    // These three lines make no widget yet; the create() calls below do, and each must come before
    // the matching place().
    const SourceRow morning = special_row(w, QStringLiteral("morning"));
    const SourceRow evening = special_row(w, QStringLiteral("evening"));
    const SourceRow night = special_row(w, QStringLiteral("night"));
    evening.create();
    // The longest caption of the grid wraps on a narrow page, so the schedule's choice keeps its width.
    w.evening_lead_label = label(nullptr, true);
    // The lead starts at 1, so the editor cannot offer zero minutes; a stored value outside 1 to
    // 180 is shown as the nearest limit.
    w.evening_lead_spin = spin(1, 180);
    morning.create();
    night.create();
    w.night_schedule_mode_label = label();
    // The English texts last until _translate_night_schedule_mode replaces them. That method uses
    // the data itself as the translation key, so "clock" and "after_isha" serve as stored value
    // and key at once.
    w.night_schedule_mode_combo = combo({{"Clock", "clock"}, {"After Isha", "after_isha"}});
    // Two short choices, read whole: the row's other fields give up the room.
    w.night_schedule_mode_combo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    w.night_schedule_mode_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The row holds a clock time as well as an offset, one for each way of scheduling the night
    // remembrance; the loader fills both whatever the mode.
    w.night_time_edit = clock_edit();
    w.night_offset_spin = spin(0, 360);

    // The evening row is made first, but the morning row heads the grid.
    morning.place(remembrance_grid, 0);
    evening.place(remembrance_grid, 1);
    add_grid_row(remembrance_grid, 2, {w.evening_lead_label, w.evening_lead_spin});
    night.place(remembrance_grid, 3);
    add_grid_row(remembrance_grid, 4, {w.night_schedule_mode_label, w.night_schedule_mode_combo, w.night_time_edit,
                                       w.night_offset_spin});
    remembrances_box->addLayout(remembrance_grid);

    auto* contents_grid = new QGridLayout;
    // Three captions side by side: unwrapped, the English ones alone are wider than the page at
    // 1280 pixels and would push the grid's end out of sight.
    w.morning_contents_label = label(nullptr, true);
    w.evening_contents_label = label(nullptr, true);
    w.night_contents_label = label(nullptr, true);
    // Equal minimum heights keep the three lists level in their shared grid row.
    w.morning_folder_contents = contents_list(180);
    w.evening_folder_contents = contents_list(180);
    w.night_folder_contents = contents_list(180);
    add_grid_row(contents_grid, 0, {w.morning_contents_label, w.evening_contents_label, w.night_contents_label});
    add_grid_row(contents_grid, 1, {w.morning_folder_contents, w.evening_folder_contents, w.night_folder_contents});
    remembrances_box->addLayout(contents_grid);
    return remembrances_card;
}

// ---- Programs page: Friday programme and transitions ---------------------------------------

Card* build_friday_card(MainWindow& w) {
    // Uses the Friday widgets that build_daily_sources has made, so it cannot run before it.
    // Adding them to these layouts is what gives them a parent.
    auto [friday_card, friday_box] = card();
    w.friday_legacy_card = friday_card;
    w.friday_program_title = label("SectionTitle");
    w.friday_program_note = note();
    add_widgets(friday_box, {w.friday_program_title, w.friday_program_note});

    auto* friday_source_row = new QHBoxLayout;
    friday_source_row->addWidget(w.friday_sources_label);
    friday_source_row->addStretch(1);
    add_widgets(friday_source_row, {w.add_friday_source_button, w.remove_friday_source_button});
    friday_box->addLayout(friday_source_row);

    // These limits replace the maximum of 115 that folder_list set: here the list may be 110 to
    // 150 pixels high.
    w.friday_source_list->setMinimumHeight(110);
    w.friday_source_list->setMaximumHeight(150);
    friday_box->addWidget(w.friday_source_list);

    w.friday_contents_label = label();
    w.friday_folder_contents = contents_list(210);
    add_widgets(friday_box, {w.friday_contents_label, w.friday_folder_contents});
    return friday_card;
}

// Builds the card like the others, though _build_player_page hides it. Its widgets are still
// needed, because the loader writes to transition_lead_spin and transition_folder_input without
// asking whether they exist.
Card* build_transitions_card(MainWindow& w) {
    auto [transitions_card, transitions_box] = card();
    w.transitions_title = label("SectionTitle");
    w.transitions_note = note();
    add_widgets(transitions_box, {w.transitions_title, w.transitions_note});

    auto* transition_grid = new QGridLayout;
    // Spelled out here because special_row knows only the three remembrance kinds; the fifth entry
    // adds the restore button in column 4.
    const SourceRow source{w.transition_folder_label, w.transition_folder_input, w.choose_transition_folder_button,
                           w.clear_transition_folder_button, &w.restore_transition_builtin_button};
    source.create();
    w.transition_lead_label = label();
    w.transition_lead_spin = spin(1, 30);
    source.place(transition_grid, 0);
    add_grid_row(transition_grid, 1, {w.transition_lead_label, w.transition_lead_spin});
    transitions_box->addLayout(transition_grid);

    w.transition_contents_label = label();
    w.transition_folder_contents = contents_list(150);
    add_widgets(transitions_box, {w.transition_contents_label, w.transition_folder_contents});
    return transitions_card;
}

// ---- Playlist builder page: occasions and generation mode ----------------------------------

Card* build_occasion_card(MainWindow& w, const QDate& today) {
    // The date is passed in by the caller, so the card takes its first dates from the window's
    // clock and not from the system directly.
    auto [occasion_card, occasion_box] = card();
    w.occasion_card = occasion_card;
    auto* occasion_header = new QHBoxLayout;
    w.occasion_title = label("SectionTitle");
    w.occasion_selector = new ElidingComboBox;
    w.occasion_selector->setMinimumWidth(260);
    size_for_usual_names(w.occasion_selector);
    w.new_occasion_button = button();
    occasion_header->addWidget(w.occasion_title);
    occasion_header->addStretch(1);
    add_widgets(occasion_header, {w.occasion_selector, w.new_occasion_button});
    occasion_box->addLayout(occasion_header);

    w.occasion_note = note();
    occasion_box->addWidget(w.occasion_note);

    auto* occasion_form = new QGridLayout;
    w.occasion_name_label = label();
    w.occasion_name_combo = new ElidingComboBox;
    // Must come before the next line: a combo box has a line edit only once it is editable, and
    // lineEdit() gives null until then.
    w.occasion_name_combo->setEditable(true);
    read_in_widget_direction(w.occasion_name_combo->lineEdit());
    size_for_usual_names(w.occasion_name_combo);
    // Suggestions only, as another name can be typed. They carry no data, so they cannot be
    // re-texted by key like the keyed lists, and each holds its English and Arabic name together.
    w.occasion_name_combo->addItems({
        QStringLiteral("Ramadan — شهر رمضان"),
        QStringLiteral("Eid al-Fitr — عيد الفطر"),
        QStringLiteral("Eid al-Adha — عيد الأضحى"),
        QStringLiteral("Islamic New Year — رأس السنة الهجرية"),
        QStringLiteral("Custom occasion — مناسبة خاصة"),
    });
    // Makes both date editors alike. They start on the same day, so the first range shown is a
    // single day long. The reference to today is good only because the lambda is used within this
    // function.
    auto day_edit = [&today] {
        auto* edit = new QDateEdit;
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setDate(today);
        return edit;
    };
    w.occasion_start_label = label();
    w.occasion_start_edit = day_edit();
    w.occasion_end_label = label();
    w.occasion_end_edit = day_edit();
    occasion_form->addWidget(w.occasion_name_label, 0, 0);
    // The name spans columns 1 to 3, in line with the start editor, the end label and the end
    // editor in the row below.
    occasion_form->addWidget(w.occasion_name_combo, 0, 1, 1, 3);
    add_grid_row(occasion_form, 1, {w.occasion_start_label, w.occasion_start_edit, w.occasion_end_label,
                                    w.occasion_end_edit});
    occasion_box->addLayout(occasion_form);

    w.occasion_folders_label = label();
    w.occasion_folder_list = folder_list(110);
    add_widgets(occasion_box, {w.occasion_folders_label, w.occasion_folder_list});

    auto* occasion_actions = new QHBoxLayout;
    w.add_occasion_folder_button = button();
    w.remove_occasion_folder_button = button("Secondary");
    w.save_occasion_button = button();
    w.delete_occasion_button = button("Danger");
    add_widgets(occasion_actions, {w.add_occasion_folder_button, w.remove_occasion_folder_button});
    // The stretch keeps the folder buttons at one end and the save and delete buttons at the
    // other.
    occasion_actions->addStretch(1);
    add_widgets(occasion_actions, {w.save_occasion_button, w.delete_occasion_button});
    occasion_box->addLayout(occasion_actions);

    // It names the active occasion: it wraps within the card's width, whatever the name's length.
    w.occasion_status_label = label("CardCaption", true);
    w.occasion_status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    occasion_box->addWidget(w.occasion_status_label);
    return occasion_card;
}

Card* build_generation_card(MainWindow& w) {
    // A little more room than the default margins of 22 and 18.
    auto [generation_card, generation_box] = card(24, 20, 24, 22);
    w.generation_mode_title = label("SectionTitle");
    generation_box->addWidget(w.generation_mode_title);

    auto* generation_choices = new QHBoxLayout;
    w.automatic_generation_radio = new QRadioButton;
    w.manual_generation_radio = new QRadioButton;
    // A button group is no widget, so no layout will ever give it a parent; the window is named as
    // its owner here.
    w.generation_mode_group = new QButtonGroup(&w);
    // Checking one radio button unchecks the other, which the loader relies on when it sets the
    // generation mode.
    w.generation_mode_group->setExclusive(true);
    w.generation_mode_group->addButton(w.automatic_generation_radio);
    w.generation_mode_group->addButton(w.manual_generation_radio);
    add_widgets(generation_choices, {w.automatic_generation_radio, w.manual_generation_radio});
    generation_choices->addStretch(1);
    generation_box->addLayout(generation_choices);

    w.generation_mode_note = note();
    generation_box->addWidget(w.generation_mode_note);
    // A direct item of the card's own layout: the workflow pages insert a notice at its index.
    w.regenerate_daily_button = button("GenerateNowButton");
    w.regenerate_daily_button->setMinimumHeight(62);
    generation_box->addWidget(w.regenerate_daily_button);
    return generation_card;
}

// ---- Playing-now page ----------------------------------------------------------------------

Card* build_planning_card(MainWindow& w) {
    auto [planning_card, planning_box] = card();
    auto* anchor_row = new QHBoxLayout;
    w.timeline_title = label("SectionTitle");
    w.start_anchor_label = label();
    // "now" stands first on purpose of the fallback: relabel_combo goes to entry 0 when nothing
    // was chosen, which here means starting now and not at some prayer.
    w.start_anchor_combo = keyed_combo(QStringList{QStringLiteral("now")} + OBLIGATORY_PRAYERS);
    anchor_row->addWidget(w.timeline_title);
    anchor_row->addStretch(1);
    add_widgets(anchor_row, {w.start_anchor_label, w.start_anchor_combo});
    planning_box->addLayout(anchor_row);

    w.segment_summary_list = new QListWidget;
    // Caps the summary; longer content scrolls inside the list instead of pushing the cards below
    // down the page.
    w.segment_summary_list->setMaximumHeight(145);
    planning_box->addWidget(w.segment_summary_list);
    return planning_card;
}

Card* build_playlist_card(MainWindow& w) {
    // The one card that keeps the style's own margins.
    auto* playlist_card = new Card;
    auto* box = new QVBoxLayout(playlist_card);

    auto* title_row = new QHBoxLayout;
    w.playlist_title = label("SectionTitle");
    w.playlist_hint = label("CardCaption");
    title_row->addWidget(w.playlist_title);
    title_row->addStretch(1);
    title_row->addWidget(w.playlist_hint);
    box->addLayout(title_row);

    auto* sync_row = new QHBoxLayout;
    // Its text changes every second while a rundown plays.
    w.expected_track_status = new SteadyLabel;
    // label() can only make a QLabel, so the plain text, object name and wrapping are set by hand
    // for this type.
    w.expected_track_status->setTextFormat(Qt::PlainText);
    w.expected_track_status->setObjectName(QStringLiteral("ExpectedTrackStatus"));
    w.expected_track_status->setWordWrap(true);
    w.auto_sync_check = new QCheckBox;
    w.sync_now_button = button("GenerateNowButton");
    w.sync_now_button->setMinimumHeight(48);
    sync_row->addWidget(w.expected_track_status, 1);
    add_widgets(sync_row, {w.auto_sync_check, w.sync_now_button});
    box->addLayout(sync_row);
    // What the air will do on a day without content, said where the rundown is followed.
    w.content_notice_playlist = label("WorkflowNotice", true);
    // An explicit hide outlasts the showing of the page, so the notice stays away until some code
    // shows it.
    w.content_notice_playlist->hide();
    box->addWidget(w.content_notice_playlist);

    w.playlist_list = new PlaylistView;
    w.playlist_rows = new PlaylistRows(w.settings.playlist, w.settings.daily_broadcast.active_manifest, w.playlist_list);
    // setModel gives the view a new selection model, so a connection to the selection has to be
    // made after this line.
    w.playlist_list->setModel(w.playlist_rows);
    MainWindow::_configure_audio_list(w.playlist_list);
    w.playlist_list->setAlternatingRowColors(true);
    // Rows can be dragged to a new place within this list only. With the move action and extended
    // selection, several rows go together and leave no copy behind.
    w.playlist_list->setDragDropMode(QAbstractItemView::InternalMove);
    w.playlist_list->setDefaultDropAction(Qt::MoveAction);
    w.playlist_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    w.playlist_list->setMinimumHeight(245);
    // One row height for all: a long playlist is laid out without asking every row its size.
    w.playlist_list->setUniformItemSizes(true);
    box->addWidget(w.playlist_list);

    auto* buttons = new QHBoxLayout;
    w.add_audio_button = button();
    w.add_folder_button = button();
    w.remove_track_button = button("Secondary");
    w.clear_playlist_button = button("Danger");
    add_widgets(buttons, {w.add_audio_button, w.add_folder_button, w.remove_track_button, w.clear_playlist_button});
    buttons->addStretch(1);
    box->addLayout(buttons);

    w.manual_playback_note = note();
    box->addWidget(w.manual_playback_note);
    return playlist_card;
}

Card* build_timeline_card(MainWindow& w) {
    auto [timeline_card, timeline_box] = card();
    w.timeline_table_title = label("SectionTitle");
    timeline_box->addWidget(w.timeline_table_title);

    w.timeline_rows = new TimelineRows;
    // The view gets its rows at once because the header calls below name single columns, and
    // QHeaderView accepts that only for columns the model already has: 0 to 3 here.
    w.timeline_tree = new TimelineView(w.timeline_rows);
    w.timeline_tree->setRootIsDecorated(false);
    w.timeline_tree->setAlternatingRowColors(true);
    w.timeline_tree->setMinimumHeight(260);
    QHeaderView* header = w.timeline_tree->header();
    // A tree's header stretches its last column by default. That is turned off so that column 0
    // alone takes the spare width, while columns 1 to 3 fit their contents.
    header->setStretchLastSection(false);
    head_at_reading_start(header);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column : {1, 2, 3}) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // Headed before it has rows, so that the first translation of the page finds nothing to change.
    w._set_timeline_headings();
    timeline_box->addWidget(w.timeline_tree);

    w.timeline_warning = note();
    // Hidden before the page is first shown, so no empty line appears under the table.
    w.timeline_warning->hide();
    timeline_box->addWidget(w.timeline_warning);
    return timeline_card;
}

// ---- Programs page: the general broadcast card ---------------------------------------------

std::pair<Card*, QVBoxLayout*> build_fixed_head(MainWindow& w) {
    // Returns the column as well as the card, since build_fixed_body goes on filling the same
    // card.
    auto [fixed_card, fixed_box] = card();
    w.scheduled_editor = fixed_card;
    w.fixed_clips_title = label("SectionTitle");
    w.fixed_clips_title->setWordWrap(true);
    fixed_box->addWidget(w.fixed_clips_title);

    // The stored sequence folder stays readable to the handlers, though nothing shows the row.
    auto* folder_row = new QHBoxLayout;
    w.broadcast_folder_label = label();
    w.broadcast_folder_input = path_field();
    // Filled from the settings while building; the loader at the end does not touch this field.
    w.broadcast_folder_input->setText(w.settings.broadcast_sequence.folder);
    w.choose_broadcast_folder_button = button("Secondary");
    // Made here but placed by build_fixed_body in the bottom row, so the head must be built before
    // the body.
    w.reset_sequence_button = button("Secondary");
    folder_row->addWidget(w.broadcast_folder_label);
    folder_row->addWidget(w.broadcast_folder_input, 1);
    folder_row->addWidget(w.choose_broadcast_folder_button);
    fixed_box->addLayout(folder_row);
    // A layout gives hidden widgets no room, so the row stays in the card without being seen. The
    // three are hidden one by one because a layout has no parent widget of its own to hide.
    for (QWidget* legacy_widget : std::initializer_list<QWidget*>{w.broadcast_folder_label, w.broadcast_folder_input,
                                                                 w.choose_broadcast_folder_button}) {
        legacy_widget->hide();
    }

    w.sequence_status_label = label("CardCaption");
    fixed_box->addWidget(w.sequence_status_label);

    auto* group_row = new QHBoxLayout;
    w.fixed_group_name_label = label();
    w.fixed_group_name_input = new QLineEdit;
    // Text beyond 80 characters is cut, whether it is typed or set by code.
    w.fixed_group_name_input->setMaxLength(80);
    w.fixed_group_count_label = label("CardCaption");
    group_row->addWidget(w.fixed_group_name_label);
    group_row->addWidget(w.fixed_group_name_input, 1);
    group_row->addWidget(w.fixed_group_count_label);
    fixed_box->addLayout(group_row);
    return {fixed_card, fixed_box};
}

void build_fixed_body(MainWindow& w, QVBoxLayout* fixed_box) {
    auto* fixed_controls = new QGridLayout;
    w.fixed_schedule_mode_label = label();
    // The data are also translation keys, used unchanged by _translate_schedule_modes; the English
    // texts only stand in until then.
    w.fixed_schedule_mode_combo =
        combo({{"Clock", "clock"}, {"Before prayer", "before_prayer"}, {"After prayer", "after_prayer"}});
    w.fixed_prayer_label = label();
    w.fixed_prayer_combo = keyed_combo(OBLIGATORY_PRAYERS);
    w.fixed_offset_label = label();
    w.fixed_offset_spin = spin(0, 360);
    // Starting values for the entry fields, 10 minutes and 10:00; they are not read from the
    // settings here.
    w.fixed_offset_spin->setValue(10);
    w.fixed_time_edit = clock_edit();
    w.fixed_time_edit->setTime(QTime(10, 0));
    // _translate_fixed_sources looks these three values up in a strict map, so a new source kind
    // must be added there too or the relabelling throws.
    w.fixed_source_combo = combo({{"Single file", "file"}, {"Folder sequence", "sequence"}, {"Folder random", "random"}});
    w.fixed_file_input = path_field();
    w.browse_fixed_button = button("Secondary");
    w.add_fixed_button = button();
    // Sets the width of the grid at seven columns. The row below matches it: the source kind takes
    // 0 and 1, the file 2 to 4, and the two buttons 5 and 6.
    add_grid_row(fixed_controls, 0, {w.fixed_schedule_mode_label, w.fixed_schedule_mode_combo, w.fixed_time_edit,
                                     w.fixed_prayer_label, w.fixed_prayer_combo, w.fixed_offset_label,
                                     w.fixed_offset_spin});
    fixed_controls->addWidget(w.fixed_source_combo, 1, 0, 1, 2);
    fixed_controls->addWidget(w.fixed_file_input, 1, 2, 1, 3);
    fixed_controls->addWidget(w.browse_fixed_button, 1, 5);
    fixed_controls->addWidget(w.add_fixed_button, 1, 6);
    // Column 2 takes the spare width, and since the file field spans it, a long path gains the
    // most from a wide page.
    fixed_controls->setColumnStretch(2, 1);
    fixed_box->addLayout(fixed_controls);

    auto* transition_controls = new QGridLayout;
    w.fixed_before_label = label();
    w.fixed_before_mode_combo = new ElidingComboBox;
    w.fixed_before_source_input = path_field();
    w.browse_fixed_before_button = button();
    w.fixed_after_label = label();
    w.fixed_after_mode_combo = new ElidingComboBox;
    w.fixed_after_source_input = path_field();
    w.browse_fixed_after_button = button();
    w.fixed_safety_gap_label = label();
    // The gap can only be set between 5 and 15 seconds and starts at 10, the middle of that range.
    w.fixed_safety_gap_spin = spin(5, 15, QStringLiteral(" sec"));
    w.fixed_safety_gap_spin->setValue(10);
    // Both lists get the same four modes. "none" comes first and is selected from the start,
    // because a combo box picks the first entry added to it.
    for (QComboBox* mode_combo : {w.fixed_before_mode_combo, w.fixed_after_mode_combo}) {
        for (const char* mode : {"none", "file", "folder_random", "folder_sequence"}) {
            mode_combo->addItem(QString::fromLatin1(mode), QString::fromLatin1(mode));
        }
    }
    // Caption, mode, source and button take columns 0, 1, 2 to 4 and 5. Columns 6 and 7 stay free
    // for the safety gap, which only the first row has.
    auto place_audio_row = [&](int row, QLabel* caption, QComboBox* mode, QLineEdit* source, QPushButton* browse) {
        transition_controls->addWidget(caption, row, 0);
        transition_controls->addWidget(mode, row, 1);
        transition_controls->addWidget(source, row, 2, 1, 3);
        transition_controls->addWidget(browse, row, 5);
    };
    place_audio_row(0, w.fixed_before_label, w.fixed_before_mode_combo, w.fixed_before_source_input,
                    w.browse_fixed_before_button);
    transition_controls->addWidget(w.fixed_safety_gap_label, 0, 6);
    transition_controls->addWidget(w.fixed_safety_gap_spin, 0, 7);
    place_audio_row(1, w.fixed_after_label, w.fixed_after_mode_combo, w.fixed_after_source_input,
                    w.browse_fixed_after_button);
    fixed_box->addLayout(transition_controls);

    w.fixed_clips_list = new QListWidget;
    MainWindow::_configure_audio_list(w.fixed_clips_list);
    w.fixed_clips_list->setMinimumHeight(330);
    fixed_box->addWidget(w.fixed_clips_list);

    auto* fixed_actions = new QHBoxLayout;
    w.remove_fixed_button = button("Danger");
    // reset_sequence_button comes from build_fixed_head and gets its place, and with it its
    // parent, here.
    add_widgets(fixed_actions, {w.reset_sequence_button, w.remove_fixed_button});
    fixed_actions->addStretch(1);
    fixed_box->addLayout(fixed_actions);
}

}  // namespace

// Builds all four pages but returns only the player page; the other three are left in their
// members. It reads settings and clock, and the shuffle and repeat widgets must already exist.
// Keep the daily sources ahead of the Friday card and the fixed head ahead of the fixed body.
QWidget* MainWindow::_build_player_page() {
    auto [page, layout] = _scroll_page();
    QVBoxLayout* builder_layout = nullptr;
    QVBoxLayout* remembrances_layout = nullptr;
    QVBoxLayout* programs_layout = nullptr;
    // std::tie assigns to the existing page members, which a structured binding, always declaring
    // new names, could not do.
    std::tie(playlist_builder_page, builder_layout) = _scroll_page();
    std::tie(remembrances_page, remembrances_layout) = _scroll_page();
    std::tie(programs_page, programs_layout) = _scroll_page();

    auto [daily_card, daily_box] = card();
    build_daily_head(*this, daily_box);
    build_daily_sources(*this, daily_box);

    remembrances_layout->addWidget(build_remembrances_card(*this));
    programs_layout->addWidget(build_friday_card(*this));
    Card* transitions_card = build_transitions_card(*this);
    programs_layout->addWidget(transitions_card);
    // Hidden as a whole, but still in the layout and owned by the page, so the loader and handlers
    // find its widgets.
    transitions_card->hide();

    build_daily_footer(*this, daily_box);
    builder_layout->addWidget(daily_card);
    builder_layout->addWidget(build_occasion_card(*this, clock.now().date()));

    layout->addWidget(build_planning_card(*this));
    Card* playlist_card = build_playlist_card(*this);
    layout->addWidget(playlist_card);
    layout->addWidget(build_timeline_card(*this));

    auto [fixed_card, fixed_box] = build_fixed_head(*this);
    build_fixed_body(*this, fixed_box);
    programs_layout->addWidget(fixed_card);
    resume_note = note();
    programs_layout->addWidget(resume_note);

    // Added last so that it stands below the daily and occasion cards.
    builder_layout->addWidget(build_generation_card(*this));

    // The stretch at the end holds the cards at the top when a page is taller than its content. It
    // has to follow the last card, or later cards would land below the gap.
    for (QVBoxLayout* body : {builder_layout, remembrances_layout, programs_layout}) body->addStretch(1);
    // Moves the playlist card to the top, giving the order playlist, planning, timeline.
    // removeWidget only takes it out of the layout; its parent stays the same, so nothing is
    // deleted in between.
    layout->removeWidget(playlist_card);
    layout->insertWidget(0, playlist_card);
    return page;
}

// ---- Loading the daily-broadcast controls --------------------------------------------------

QString MainWindow::_special_source_label(const QString& source) const {
    // The two built-in markers are turned into a readable caption and another source is returned
    // as it is. The field may thus show translated text instead of a path, so the stored value has
    // to be read from the settings and not from the field.
    if (source == BUILTIN_SPECIAL_SOURCE || source == BUILTIN_BEFORE_ADHAN_SOURCE) {
        return t(QStringLiteral("builtin_audio_source"));
    }
    return source;
}

namespace {

void set_clock(QTimeEdit* edit, const QString& stored, QTime fallback) {
    // A text that is no time gives an invalid QTime: "06:45" shows 06:45, while "24:10" or an
    // empty text shows the fallback. Only the editor gets the fallback; the stored text is not
    // changed here.
    const QTime time = QTime::fromString(stored, QStringLiteral("HH:mm"));
    edit->setTime(time.isValid() ? time : fallback);
}

void fill_folders(QListWidget* list, const QStringList& folders) {
    // Starts from an empty list so that a second load does not double the folders; the selection
    // is lost with the old items.
    list->clear();
    for (const QString& folder : folders) {
        // An item constructed with the list as its parent adds itself at the end and belongs to
        // the list, so no addItem call follows.
        auto* item = new QListWidgetItem(folder, list);
        item->setToolTip(folder);
    }
}

}  // namespace

// Copies the stored settings into the controls and can be run again at any time after the pages
// are built. The blockers live only for the inner scope; what depends on the loaded values is then
// brought up to date by direct calls.
void MainWindow::_refresh_daily_broadcast_controls() {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    {
        // Loading is not an edit: no setting handler may run while the stored values go in.
        const QSignalBlocker blockers[] = {
            QSignalBlocker(daily_enabled_check),      QSignalBlocker(automatic_generation_radio),
            QSignalBlocker(manual_generation_radio),  QSignalBlocker(daily_refresh_mode_combo),
            QSignalBlocker(daily_refresh_time_edit),  QSignalBlocker(daily_refresh_prayer_combo),
            QSignalBlocker(daily_refresh_offset_spin), QSignalBlocker(smart_window_start_edit),
            QSignalBlocker(smart_window_end_edit),    QSignalBlocker(evening_lead_spin),
            QSignalBlocker(night_schedule_mode_combo), QSignalBlocker(night_time_edit),
            QSignalBlocker(night_offset_spin),        QSignalBlocker(transition_lead_spin),
        };
        daily_enabled_check->setChecked(daily.enabled);
        // In the exclusive group the checked button cannot be unchecked directly, only by checking
        // the other. Whichever button gets true therefore decides, and the order of these two
        // lines does not matter.
        automatic_generation_radio->setChecked(daily.generation_mode == QStringLiteral("automatic"));
        manual_generation_radio->setChecked(daily.generation_mode == QStringLiteral("manual"));
        // Selects by the stored key and not by the visible text, so it works in every language.
        select_by_data(daily_refresh_mode_combo, daily.refresh_mode);
        set_clock(daily_refresh_time_edit, daily.refresh_time, QTime(8, 0));
        select_by_data(daily_refresh_prayer_combo, daily.refresh_prayer);
        daily_refresh_offset_spin->setValue(daily.refresh_offset_minutes);
        set_clock(smart_window_start_edit, daily.smart_window_start, QTime(0, 0));
        set_clock(smart_window_end_edit, daily.smart_window_end, QTime(4, 0));
        // The spin box limits what it shows to 1 to 180; as its signals are blocked, a value moved
        // to a limit is not reported to the handlers.
        evening_lead_spin->setValue(daily.evening_lead_minutes);
        select_by_data(night_schedule_mode_combo, daily.night_schedule_mode);
        set_clock(night_time_edit, daily.night_time, QTime(22, 0));
        night_offset_spin->setValue(daily.night_offset_minutes);
        transition_lead_spin->setValue(settings.audio.transition_lead_minutes);
    }
    // Called by hand because the combo's change signal was blocked above, and after the scope so
    // that it meets the loaded mode.
    _daily_rotation_mode_changed();
    fill_folders(daily_source_list, daily.content_folders);
    fill_folders(friday_source_list, daily.friday_folders);
    // Shown as stored: the separator has no restore button and no built-in source, unlike the four
    // sources below.
    separator_folder_input->setText(daily.separator_folder);
    evening_folder_input->setText(_special_source_label(daily.evening_folder));
    morning_folder_input->setText(_special_source_label(daily.morning_folder));
    night_folder_input->setText(_special_source_label(daily.night_folder));
    transition_folder_input->setText(_special_source_label(settings.audio.transition_folder));
    // Shuffle and repeat can be changed only while the daily broadcast is off; when it is on, both
    // are disabled and the note on manual playback appears.
    shuffle_check->setEnabled(!daily.enabled);
    repeat_combo->setEnabled(!daily.enabled);
    manual_playback_note->setVisible(daily.enabled);
    {
        // A second blocker, as this check box is not among those above: loading its state must not
        // count as the operator switching it.
        const QSignalBlocker sync_blocker(auto_sync_check);
        auto_sync_check->setChecked(daily.auto_sync);
    }
    _update_daily_status();
    _update_generation_mode_controls();
    // The night counterpart of the call after the first scope: its combo was loaded silently too.
    // By now the controls above hold their stored values, which these closing updates can build
    // on.
    _night_schedule_mode_changed();
    _refresh_special_folder_lists();
    _update_playlist_policy_visuals();
}

}  // namespace raravu_rarive
