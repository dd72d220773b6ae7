/*
 * Builds the main window and compares its pages with expectations written out here: set-up and
 * loaded values of controls, order of cards, grid cells, widths, painted arrows and reactions to
 * input. A one-line text drawn from a control serves twice: a table holds the text expected under
 * default settings, and the settings test takes the same texts as a snapshot before and after a
 * change of language. Geometry and painting are read after the window is shown and events have
 * run, because layouts are not settled before that. The combo box test at the end needs no main
 * window and compares rendered images instead.
 */
#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/timeline_view.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/window/eliding_combo_box.h"
#include "support/widget_images.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace raravu_rarive;

namespace {

using PagesTest = test_support::WindowTest;

// What a control is set up with and shows, in one line, so that a table compares them.
QString describe(QObject* object) {
    // The parts are joined in the order they are added, so that order belongs to the expected
    // texts: first hidden, disabled and sizes, then what the kind of control adds. A hidden,
    // disabled spin box reads "hidden | disabled | 0..360 ' min' = 0". Moving a check here changes
    // rows of the table.
    QStringList parts;
    // Null for a QButtonGroup, which is a QObject but no widget; the checks on hidden, enabled and
    // size therefore test the pointer first.
    auto* widget = qobject_cast<QWidget*>(object);
    // The stack hides the pages it does not show.
    if (widget && widget->isHidden() && !qobject_cast<QScrollArea*>(widget)) parts << "hidden";
    // Qt disables the children of a disabled widget with it, so this also reports a control that
    // was switched off through its parent.
    if (widget && !widget->isEnabled()) parts << "disabled";
    // The theme gives inputs a height of its own; the pages size only lists, tables, buttons
    // and the occasion selector.
    const bool sized = qobject_cast<QAbstractItemView*>(object) || qobject_cast<QPushButton*>(object);
    // A minimum of 0 and a maximum of QWIDGETSIZE_MAX are Qt's values for a size nobody set, so
    // only limits given to the widget appear, such as "min-h 110 | max-h 150" for the Friday
    // source list.
    if (sized && widget->minimumHeight() > 0) parts << QString("min-h %1").arg(widget->minimumHeight());
    if (sized && widget->maximumHeight() < QWIDGETSIZE_MAX) parts << QString("max-h %1").arg(widget->maximumHeight());
    if (qobject_cast<QComboBox*>(object) && widget->minimumWidth() > 0) {
        parts << QString("min-w %1").arg(widget->minimumWidth());
    }
    // Captions and the items of keyed lists take their texts from the language pass.
    if (auto* label = qobject_cast<QLabel*>(object)) {
        // The branches below are tried in turn and one at most applies. An object that matches
        // none, such as the QFrame of the policy bar, keeps just the common parts, and its text
        // may be empty. A label tells only whether it wraps; its wording never enters the text, so
        // a test that cares about wording must read the label itself.
        if (label->wordWrap()) parts << "wrap";
    } else if (auto* spin = qobject_cast<QSpinBox*>(object)) {
        parts << QString("%1..%2 '%3' = %4").arg(spin->minimum()).arg(spin->maximum()).arg(spin->suffix()).arg(spin->value());
    } else if (auto* date = qobject_cast<QDateEdit*>(object)) {
        // Under right to left Qt answers an empty display format; the text shows the one in force.
        parts << (date->calendarPopup() ? "popup" : "no popup") << date->text();
    } else if (auto* time = qobject_cast<QTimeEdit*>(object)) {
        parts << time->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            // The data key is preferred to the caption because it does not change with the
            // language. An item without data falls back to its caption behind a colon, which keeps
            // the two apart: "fajr" is a key, ":Custom occasion — مناسبة خاصة" a caption.
            const QString data = combo->itemData(i).toString();
            items << (data.isEmpty() ? ":" + combo->itemText(i) : data);
        }
        if (combo->isEditable()) parts << "editable";
        // The index comes last, which lets a test check the selection by the end of the text
        // alone. A combo without items reads "[] | @-1", since Qt reports -1 when nothing is
        // current.
        parts << "[" + items.join(", ") + "]" << QString("@%1").arg(combo->currentIndex());
    } else if (auto* line = qobject_cast<QLineEdit*>(object)) {
        if (line->isReadOnly()) parts << "read-only";
        // 32767 is the limit QLineEdit starts with, so a length is written only where a page set
        // one, as in "max 80" for the group name.
        if (line->maxLength() != 32767) parts << QString("max %1").arg(line->maxLength());
        if (!line->text().isEmpty()) parts << "text " + line->text();
    } else if (auto* check = qobject_cast<QAbstractButton*>(object); check && check->isCheckable()) {
        // Plain push buttons are not checkable, so they never get here and show no on or off.
        parts << (check->isChecked() ? "on" : "off");
    } else if (auto* list = qobject_cast<QListView*>(object)) {
        if (list->selectionMode() == QAbstractItemView::ExtendedSelection) parts << "extended";
        if (list->alternatingRowColors()) parts << "alternating";
        if (list->dragDropMode() == QAbstractItemView::InternalMove) parts << "internal-move";
        if (list->spacing() != 0) parts << QString("spacing %1").arg(list->spacing());
        // Rows are counted through the model, which serves a QListWidget with its own items as
        // well as a QListView given a separate model, like the playlist.
        parts << QString("%1 rows").arg(list->model()->rowCount());
    } else if (auto* tree = qobject_cast<QTreeView*>(object)) {
        QStringList modes;
        for (int i = 0; i < tree->header()->count(); ++i) {
            // Every resize mode other than Stretch is written as "contents", so the text tells
            // stretching columns from the rest and no more.
            modes << (tree->header()->sectionResizeMode(i) == QHeaderView::Stretch ? "stretch" : "contents");
        }
        parts << QString("%1 columns").arg(tree->header()->count()) << modes.join("/")
              << (tree->rootIsDecorated() ? "decorated" : "undecorated")
              << (tree->alternatingRowColors() ? "alternating" : "plain")
              << (tree->header()->stretchLastSection() ? "last-stretch" : "no-last-stretch");
    } else if (auto* group = qobject_cast<QButtonGroup*>(object)) {
        parts << (group->exclusive() ? "exclusive" : "free") << QString("%1 buttons").arg(group->buttons().size())
              << (group->checkedButton() ? "checked" : "none checked");
    } else if (auto* area = qobject_cast<QScrollArea*>(object)) {
        parts << (area->widgetResizable() ? "resizable" : "fixed");
    }
    return parts.join(" | ");
}

// One row of the table below. The getter is a function because the table is built before any
// window exists; it is called with the window under test. The kind is the class name Qt's
// meta-object reports, which carries the namespace, as in "raravu_rarive::Card". The state is the
// exact text describe() must give.
struct Member {
    const char* name;
    std::function<QObject*(MainWindow&)> get;
    const char* kind;
    const char* object_name;
    const char* state;
};

// Expands to the first two fields of a row, the member's name as text and a getter for it, so that
// the two cannot drift apart. M(evening_lead_spin) gives "evening_lead_spin" and a lambda
// returning w.evening_lead_spin; the three fields after it are written by hand.
#define M(member) #member, [](MainWindow& w) -> QObject* { return w.member; }

// Every member of the four pages, as a window with default settings shows it.
const std::vector<Member> MEMBERS{
    {M(playlist_builder_page), "QScrollArea", "", "resizable"},
    {M(remembrances_page), "QScrollArea", "", "resizable"},
    {M(programs_page), "QScrollArea", "", "resizable"},
    // Daily automation card.
    {M(daily_automation_title), "QLabel", "SectionTitle", "wrap"},
    {M(daily_enabled_check), "QCheckBox", "", "off"},
    {M(playlist_policy_bar), "QFrame", "PlaylistPolicyBar", ""},
    {M(daily_automation_note), "QLabel", "Note", "wrap"},
    {M(daily_refresh_mode_label), "QLabel", "", "disabled"},
    {M(daily_refresh_mode_combo), "QComboBox", "", "disabled | [night_remembrance, smart, clock, before_prayer, after_prayer] | @0"},
    {M(daily_refresh_time_label), "QLabel", "", "hidden | disabled"},
    {M(daily_refresh_time_edit), "QTimeEdit", "", "hidden | disabled | 00:00"},
    {M(daily_refresh_prayer_label), "QLabel", "", "hidden | disabled"},
    {M(daily_refresh_prayer_combo), "QComboBox", "", "hidden | disabled | [fajr, dhuhr, asr, maghrib, isha] | @0"},
    {M(daily_refresh_offset_label), "QLabel", "", "hidden | disabled"},
    {M(daily_refresh_offset_spin), "QSpinBox", "", "hidden | disabled | 0..360 ' min' = 0"},
    {M(smart_window_label), "QLabel", "", "hidden | disabled"},
    {M(smart_window_start_edit), "QTimeEdit", "", "hidden | disabled | 00:00"},
    {M(smart_window_end_edit), "QTimeEdit", "", "hidden | disabled | 04:00"},
    {M(daily_sources_label), "QLabel", "", "hidden"},
    {M(daily_source_list), "QListWidget", "", "hidden | max-h 115 | extended | alternating | 0 rows"},
    {M(add_daily_source_button), "QPushButton", "", "hidden"},
    {M(remove_daily_source_button), "QPushButton", "Secondary", "hidden"},
    // The studio's per-section separator lists stand in for the older single folder row.
    {M(separator_folder_label), "QLabel", "", "hidden"},
    {M(separator_folder_input), "QLineEdit", "", "hidden | read-only"},
    {M(choose_separator_folder_button), "QPushButton", "", "hidden"},
    {M(clear_separator_folder_button), "QPushButton", "Secondary", "hidden"},
    {M(daily_status_label), "QLabel", "CardCaption", "wrap"},
    // Remembrances card.
    {M(remembrances_title), "QLabel", "SectionTitle", ""},
    {M(remembrances_note), "QLabel", "Note", "wrap"},
    {M(morning_folder_label), "QLabel", "", ""},
    {M(morning_folder_input), "QLineEdit", "", "read-only | text مدمج في دازارو"},
    {M(choose_morning_folder_button), "QPushButton", "", ""},
    {M(clear_morning_folder_button), "QPushButton", "Secondary", ""},
    {M(restore_morning_builtin_button), "QPushButton", "Secondary", ""},
    {M(evening_folder_label), "QLabel", "", ""},
    {M(evening_folder_input), "QLineEdit", "", "read-only | text مدمج في دازارو"},
    {M(choose_evening_folder_button), "QPushButton", "", ""},
    {M(clear_evening_folder_button), "QPushButton", "Secondary", ""},
    {M(restore_evening_builtin_button), "QPushButton", "Secondary", ""},
    {M(evening_lead_label), "QLabel", "", "wrap"},
    {M(evening_lead_spin), "QSpinBox", "", "1..180 ' min' = 30"},
    {M(night_folder_label), "QLabel", "", ""},
    {M(night_folder_input), "QLineEdit", "", "read-only | text مدمج في دازارو"},
    {M(choose_night_folder_button), "QPushButton", "", ""},
    {M(clear_night_folder_button), "QPushButton", "Secondary", ""},
    {M(restore_night_builtin_button), "QPushButton", "Secondary", ""},
    {M(night_schedule_mode_label), "QLabel", "", ""},
    {M(night_schedule_mode_combo), "QComboBox", "", "[clock, after_isha] | @0"},
    {M(night_time_edit), "QTimeEdit", "", "00:00"},
    {M(night_offset_spin), "QSpinBox", "", "hidden | 0..360 ' دقيقة' = 30"},
    {M(morning_contents_label), "QLabel", "", "wrap"},
    {M(evening_contents_label), "QLabel", "", "wrap"},
    {M(night_contents_label), "QLabel", "", "wrap"},
    {M(morning_folder_contents), "QListWidget", "", "min-h 180 | alternating | spacing 2 | 1 rows"},
    {M(evening_folder_contents), "QListWidget", "", "min-h 180 | alternating | spacing 2 | 1 rows"},
    {M(night_folder_contents), "QListWidget", "", "min-h 180 | alternating | spacing 2 | 1 rows"},
    // Friday programme card.
    {M(friday_legacy_card), "raravu_rarive::Card", "Card", "hidden"},
    {M(friday_program_title), "QLabel", "SectionTitle", ""},
    {M(friday_program_note), "QLabel", "Note", "wrap"},
    {M(friday_sources_label), "QLabel", "", ""},
    {M(friday_source_list), "QListWidget", "", "min-h 110 | max-h 150 | extended | alternating | 0 rows"},
    {M(add_friday_source_button), "QPushButton", "", ""},
    {M(remove_friday_source_button), "QPushButton", "Secondary", ""},
    {M(friday_contents_label), "QLabel", "", ""},
    {M(friday_folder_contents), "QListWidget", "", "min-h 210 | alternating | spacing 2 | 0 rows"},
    // Transitions card: the card is hidden, its controls are not.
    {M(transitions_title), "QLabel", "SectionTitle", ""},
    {M(transitions_note), "QLabel", "Note", "wrap"},
    {M(transition_folder_label), "QLabel", "", ""},
    {M(transition_folder_input), "QLineEdit", "", "read-only | text مدمج في دازارو"},
    {M(choose_transition_folder_button), "QPushButton", "", ""},
    {M(clear_transition_folder_button), "QPushButton", "Secondary", ""},
    {M(restore_transition_builtin_button), "QPushButton", "Secondary", ""},
    {M(transition_lead_label), "QLabel", "", ""},
    {M(transition_lead_spin), "QSpinBox", "", "1..30 ' min' = 3"},
    {M(transition_contents_label), "QLabel", "", ""},
    {M(transition_folder_contents), "QListWidget", "", "min-h 150 | alternating | spacing 2 | 1 rows"},
    // Occasions card.
    {M(occasion_card), "raravu_rarive::Card", "Card", ""},
    {M(occasion_title), "QLabel", "SectionTitle", ""},
    {M(occasion_selector), "QComboBox", "", "min-w 260 | [] | @-1"},
    {M(new_occasion_button), "QPushButton", "", ""},
    {M(occasion_note), "QLabel", "Note", "wrap"},
    {M(occasion_name_label), "QLabel", "", ""},
    {M(occasion_name_combo), "QComboBox", "",
     "editable | [:Ramadan — شهر رمضان, :Eid al-Fitr — عيد الفطر, :Eid al-Adha — عيد الأضحى, "
     ":Islamic New Year — رأس السنة الهجرية, :Custom occasion — مناسبة خاصة] | @0"},
    {M(occasion_start_label), "QLabel", "", ""},
    {M(occasion_start_edit), "QDateEdit", "", "popup | 2026-03-10"},
    {M(occasion_end_label), "QLabel", "", ""},
    {M(occasion_end_edit), "QDateEdit", "", "popup | 2026-03-10"},
    {M(occasion_folders_label), "QLabel", "", "hidden"},
    {M(occasion_folder_list), "QListWidget", "", "hidden | max-h 110 | extended | alternating | 0 rows"},
    {M(add_occasion_folder_button), "QPushButton", "", "hidden"},
    {M(remove_occasion_folder_button), "QPushButton", "Secondary", "hidden"},
    {M(save_occasion_button), "QPushButton", "", ""},
    {M(delete_occasion_button), "QPushButton", "Danger", ""},
    {M(occasion_status_label), "QLabel", "CardCaption", "wrap"},
    // Generation mode card (the stored mode is "automatic").
    {M(generation_mode_title), "QLabel", "SectionTitle", ""},
    {M(automatic_generation_radio), "QRadioButton", "", "disabled | on"},
    {M(manual_generation_radio), "QRadioButton", "", "disabled | off"},
    {M(generation_mode_group), "QButtonGroup", "", "exclusive | 2 buttons | checked"},
    {M(generation_mode_note), "QLabel", "Note", "wrap"},
    {M(regenerate_daily_button), "QPushButton", "GenerateNowButton", "disabled | min-h 62"},
    // Playing-now page.
    {M(playlist_title), "QLabel", "SectionTitle", ""},
    {M(playlist_hint), "QLabel", "CardCaption", ""},
    {M(expected_track_status), "raravu_rarive::SteadyLabel", "ExpectedTrackStatus", "wrap"},
    {M(auto_sync_check), "QCheckBox", "", "on"},
    {M(sync_now_button), "QPushButton", "GenerateNowButton", "min-h 48"},
    {M(playlist_list), "QListView", "", "min-h 245 | extended | alternating | internal-move | spacing 2 | 0 rows"},
    {M(add_audio_button), "QPushButton", "", ""},
    {M(add_folder_button), "QPushButton", "", ""},
    {M(remove_track_button), "QPushButton", "Secondary", ""},
    {M(clear_playlist_button), "QPushButton", "Danger", ""},
    {M(manual_playback_note), "QLabel", "Note", "hidden | wrap"},
    {M(timeline_title), "QLabel", "SectionTitle", ""},
    {M(start_anchor_label), "QLabel", "", ""},
    {M(start_anchor_combo), "QComboBox", "", "[now, fajr, dhuhr, asr, maghrib, isha] | @1"},
    // The timeline of the tenth fills it: now to Dhuhr and the four intervals after it.
    {M(segment_summary_list), "QListWidget", "", "max-h 145 | alternating | 5 rows"},
    {M(timeline_table_title), "QLabel", "SectionTitle", ""},
    {M(timeline_tree), "QTreeView", "",
     "min-h 260 | 4 columns | stretch/contents/contents/contents | undecorated | alternating | no-last-stretch"},
    {M(timeline_warning), "QLabel", "Note", "hidden | wrap"},
    // General broadcast card and the note below it.
    {M(scheduled_editor), "raravu_rarive::Card", "Card", ""},
    {M(fixed_clips_title), "QLabel", "SectionTitle", "wrap"},
    {M(broadcast_folder_label), "QLabel", "", "hidden"},
    {M(broadcast_folder_input), "QLineEdit", "", "hidden | read-only"},
    {M(choose_broadcast_folder_button), "QPushButton", "Secondary", "hidden"},
    {M(reset_sequence_button), "QPushButton", "Secondary", ""},
    {M(sequence_status_label), "QLabel", "CardCaption", ""},
    {M(fixed_group_name_label), "QLabel", "", ""},
    {M(fixed_group_name_input), "QLineEdit", "", "max 80"},
    {M(fixed_group_count_label), "QLabel", "CardCaption", ""},
    {M(fixed_schedule_mode_label), "QLabel", "", ""},
    {M(fixed_schedule_mode_combo), "QComboBox", "",
     "[clock, before_prayer, after_prayer] | @0"},
    {M(fixed_prayer_label), "QLabel", "", "hidden"},
    {M(fixed_prayer_combo), "QComboBox", "", "hidden | [fajr, dhuhr, asr, maghrib, isha] | @0"},
    {M(fixed_offset_label), "QLabel", "", "hidden"},
    {M(fixed_offset_spin), "QSpinBox", "", "hidden | 0..360 ' min' = 10"},
    {M(fixed_time_edit), "QTimeEdit", "", "10:00"},
    {M(fixed_source_combo), "QComboBox", "", "[file, sequence, random] | @0"},
    {M(fixed_file_input), "QLineEdit", "", "read-only"},
    {M(browse_fixed_button), "QPushButton", "Secondary", ""},
    {M(add_fixed_button), "QPushButton", "", ""},
    {M(fixed_before_label), "QLabel", "", ""},
    {M(fixed_before_mode_combo), "QComboBox", "", "[none, file, folder_random, folder_sequence] | @0"},
    {M(fixed_before_source_input), "QLineEdit", "", "read-only"},
    {M(browse_fixed_before_button), "QPushButton", "", ""},
    {M(fixed_after_label), "QLabel", "", ""},
    {M(fixed_after_mode_combo), "QComboBox", "", "[none, file, folder_random, folder_sequence] | @0"},
    {M(fixed_after_source_input), "QLineEdit", "", "read-only"},
    {M(browse_fixed_after_button), "QPushButton", "", ""},
    {M(fixed_safety_gap_label), "QLabel", "", ""},
    {M(fixed_safety_gap_spin), "QSpinBox", "", "5..15 ' sec' = 10"},
    {M(fixed_clips_list), "QListWidget", "", "min-h 330 | alternating | spacing 2 | 0 rows"},
    {M(remove_fixed_button), "QPushButton", "Danger", ""},
    {M(resume_note), "QLabel", "Note", "wrap"},
};

#undef M

// Nine in the morning, UTC, of 10 March 2026. Fixing the day is what lets the table expect
// 2026-03-10 in both occasion date fields. The clock is static, so it outlives the windows opened
// with it, and the tests that use it share one instance: a time changed in one would carry over to
// the next.
ManualClock& march_tenth() {
    static ManualClock clock(DateTime::from_wall(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
    return clock;
}

// Shows every page of the stack on a window of 1280 x 800 and expects each to fit its width: no
// horizontal scroll bar, and no visible caption narrower than its text.
void expect_pages_fit_1280(MainWindow& w) {
    // The size is given before the window is shown, and the width is checked again on each page,
    // because a page whose minimum width is too large would force the window itself to grow.
    w.resize(1280, 800);
    w.show();
    // Counting starts at index 1, so the page at index 0 is not measured here. Events are
    // processed after each switch because a page gets its final layout only once it is the current
    // one.
    for (int page = 1; page < w.stack->count(); ++page) {
        w.stack->setCurrentIndex(page);
        QApplication::processEvents();
        // A caption whose text came in during that pass (the computer's volume, polled from its
        // worker) has its new size once the layouts it asked for are done.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* shown = w.stack->widget(page);
        const std::string name = QString("page %1 %2").arg(page).arg(shown->objectName()).toStdString();
        EXPECT_LE(w.width(), 1280) << name;
        // A page that does not scroll must find room for every caption itself.
        for (QLabel* caption : shown->findChildren<QLabel*>()) {
            // Wrapped captions are skipped because they can take more lines instead of more width,
            // so being narrower than the size hint does not mean that text is cut. Hidden and
            // empty ones have nothing to cut.
            if (!caption->isVisible() || caption->wordWrap() || caption->text().isEmpty()) continue;
            EXPECT_GE(caption->width(), caption->sizeHint().width()) << name << " cuts off " << caption->text().toStdString();
        }
        auto* area = qobject_cast<QScrollArea*>(shown);
        // A page may be a scroll area itself or contain one. Without an area, or with one that
        // does not resize its content, the scroll bar says nothing about the fit, and the check of
        // the captions above has to suffice.
        if (!area) area = shown->findChild<QScrollArea*>();
        if (!area || !area->widgetResizable()) continue;
        // A resizable area shrinks its content to the viewport but not below the content's minimum
        // width; what is left over becomes the range of the bar. Content that needs 1300 pixels in
        // a viewport of 1250 gives a maximum of 50, and 0 means that it fits.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
            << name << " needs " << area->widget()->minimumSizeHint().width() << " of " << area->viewport()->width();
    }
}

// Walks the table over one window with default settings at a fixed time. The clock matters for the
// date fields and for the rows of the segment list, which depend on the time of day. A new member
// goes into the table, not into this loop.
TEST_F(PagesTest, EveryMemberHasItsKindObjectNameSetUpAndLoadedValue) {
    MainWindow& w = open(nullptr, march_tenth());
    for (const Member& member : MEMBERS) {
        QObject* object = member.get(w);
        // Stops the test at a missing member, since the checks after it dereference the pointer.
        // Those only record a failure, so one run reports the mismatches of all the rows.
        ASSERT_NE(object, nullptr) << member.name;
        EXPECT_STREQ(object->metaObject()->className(), member.kind) << member.name;
        EXPECT_EQ(object->objectName().toStdString(), member.object_name) << member.name;
        EXPECT_EQ(describe(object).toStdString(), member.state) << member.name;
        // Nothing is left without a parent: the pages belong to the stack, the rest to a page.
        EXPECT_NE(object->parent(), nullptr) << member.name;
    }
}

// The body of a page and its items: widgets by identity, stretches as null.
QList<QWidget*> page_items(QWidget* page, QList<int>* stretches = nullptr) {
    // The page must be a QScrollArea whose widget has a layout, because neither is checked here;
    // callers with a page they are unsure of test the cast first.
    auto* area = qobject_cast<QScrollArea*>(page);
    QLayout* body = area->widget()->layout();
    QList<QWidget*> items;
    for (int i = 0; i < body->count(); ++i) {
        // An item's widget() is null for a stretch, and it would be null for a nested layout too.
        // The index list settles which it was by recording only spacer items: two cards and a
        // stretch give {card, card, null} and {2}.
        items << body->itemAt(i)->widget();
        if (stretches && body->itemAt(i)->spacerItem()) *stretches << i;
    }
    return items;
}

// Pins which page stands at which index of the stack and which cards each page holds, in order. A
// card without a member of its own is reached as the parent of its title label.
TEST_F(PagesTest, CardsStandOnTheirPagesInOrderAndTheTransitionsCardIsHidden) {
    MainWindow& w = open();
    // The workflow pages follow the thirteen of the shell and take the occasion card and the
    // weekly windows with them.
    ASSERT_EQ(w.stack->count(), 16);
    EXPECT_EQ(w.stack->widget(2), w.playlist_builder_page);
    EXPECT_EQ(w.stack->widget(3), w.remembrances_page);
    EXPECT_EQ(w.stack->widget(4), w.programs_page);

    // This page is fetched by index, and the cast is asserted first because page_items() relies on
    // the page being a scroll area.
    QWidget* playing_now = w.stack->widget(1);
    ASSERT_TRUE(qobject_cast<QScrollArea*>(playing_now));
    QList<int> stretches;
    EXPECT_EQ(page_items(playing_now, &stretches),
              (QList<QWidget*>{w.playlist_title->parentWidget(), w.timeline_title->parentWidget(),
                               w.timeline_table_title->parentWidget()}));
    EXPECT_TRUE(stretches.isEmpty());

    // page_items() appends to the list it is given, so indices from the page before would
    // otherwise stay in it.
    stretches.clear();
    EXPECT_EQ(page_items(w.playlist_builder_page, &stretches),
              (QList<QWidget*>{w.daily_automation_title->parentWidget(), w.generation_mode_title->parentWidget(),
                               nullptr}));
    EXPECT_EQ(stretches, QList<int>{2});
    EXPECT_EQ(page_items(w.remembrances_page), (QList<QWidget*>{w.remembrances_title->parentWidget(), nullptr}));
    QWidget* transitions_card = w.transitions_title->parentWidget();
    // Only the two ends of this page are pinned: the first three items and the last four. Whatever
    // stands between them may change without failing the test. The size is asserted first so that
    // the index size - 4 cannot fall below zero.
    QList<QWidget*> programs = page_items(w.programs_page);
    ASSERT_GE(programs.size(), 6);
    EXPECT_EQ(programs.mid(0, 3), (QList<QWidget*>{w.friday_content_note, w.friday_legacy_card, transitions_card}));
    // The section editors close the page, before its stretch.
    EXPECT_EQ(programs.mid(programs.size() - 4),
              (QList<QWidget*>{w.profile_sources_group, w.scheduled_editor, w.resume_note, nullptr}));
    EXPECT_TRUE(transitions_card->isHidden());

    // Walks the items of three pages at once. Nulls are the stretches and are passed over; the
    // object name is checked only on items that are of the Card class.
    for (QWidget* card : page_items(w.playlist_builder_page) + programs + page_items(playing_now)) {
        if (card && card != w.resume_note && qobject_cast<Card*>(card)) {
            EXPECT_EQ(card->objectName(), "Card");
        }
    }

    // Shown at its full size, a page lays the hidden cards out as absent: no gap where they stand.
    w.resize(1280, 800);
    // Geometry means nothing until the window is shown, the page is current and the event loop has
    // run the layouts, so these three steps come before the positions are read.
    w.show();
    w._show_page(4);
    QApplication::processEvents();
    const int spacing = 16;
    // Starts from the first item that is not hidden, since hidden items are given no room. It must
    // begin 2 pixels below the top of the page's body, wherever in the list it stands.
    QWidget* first = *std::find_if(programs.begin(), programs.end(), [](QWidget* item) { return item && !item->isHidden(); });
    EXPECT_EQ(first->geometry().top(), 2);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the + 1. An
    // editor whose bottom is 499 ends before row 500, and the note must start at 516. A hidden
    // card that still took part would show as extra distance.
    EXPECT_EQ(w.resume_note->geometry().top(), w.scheduled_editor->geometry().bottom() + 1 + spacing);
}

// A widget with the row, column and spans expected of it. The numbers count within the grid that
// holds the widget, not within the card.
struct Cell {
    QWidget* widget;
    int row, column, row_span, column_span;
};

// A card can hold several grids, so each widget's own grid is searched for among the card's
// layouts. That is why one call may list the same cell more than once: in the daily card the mode
// label, the sources label and the separator label are all at 0,0, each in a different grid.
void expect_cells(QWidget* card, const std::vector<Cell>& cells) {
    for (const Cell& cell : cells) {
        // The grid holding the widget is a layout of its card.
        QGridLayout* grid = nullptr;
        for (auto* candidate : card->findChildren<QGridLayout*>()) {
            // indexOf() is -1 unless the widget is a direct item of that grid, so a grid that
            // merely contains another one is not taken for it.
            if (candidate->indexOf(cell.widget) >= 0) grid = candidate;
        }
        // A fatal assertion in a helper returns from the helper only. The remaining cells of this
        // call go unchecked, while the calling test carries on with its next card.
        ASSERT_NE(grid, nullptr) << cell.widget->metaObject()->className();
        int row = -1, column = -1, row_span = -1, column_span = -1;
        grid->getItemPosition(grid->indexOf(cell.widget), &row, &column, &row_span, &column_span);
        EXPECT_EQ(QList<int>({row, column, row_span, column_span}),
                  QList<int>({cell.row, cell.column, cell.row_span, cell.column_span}))
            << cell.widget->metaObject()->className() << " " << cell.row << "," << cell.column;
    }
}

// Cells are known as soon as the layouts are built, so unlike the checks of geometry this needs no
// shown window.
TEST_F(PagesTest, GridsPlaceEachControlInItsCell) {
    MainWindow& w = open();
    expect_cells(w.daily_automation_title->parentWidget(),
                 {{w.daily_refresh_mode_label, 0, 0, 1, 1},  {w.daily_refresh_mode_combo, 0, 1, 1, 1},
                  {w.daily_refresh_time_label, 0, 2, 1, 1},  {w.daily_refresh_time_edit, 0, 3, 1, 1},
                  {w.daily_refresh_prayer_label, 1, 0, 1, 1}, {w.daily_refresh_prayer_combo, 1, 1, 1, 1},
                  {w.daily_refresh_offset_label, 1, 2, 1, 1}, {w.daily_refresh_offset_spin, 1, 3, 1, 1},
                  {w.smart_window_label, 2, 0, 1, 1},        {w.smart_window_start_edit, 2, 1, 1, 1},
                  {w.smart_window_end_edit, 2, 2, 1, 1},     {w.daily_sources_label, 0, 0, 1, 1},
                  {w.daily_source_list, 1, 0, 1, 1},         {w.separator_folder_label, 0, 0, 1, 1},
                  {w.separator_folder_input, 0, 1, 1, 1},    {w.choose_separator_folder_button, 0, 2, 1, 1},
                  {w.clear_separator_folder_button, 0, 3, 1, 1}});
    // The evening row is made first; the morning row heads the grid.
    expect_cells(w.remembrances_title->parentWidget(),
                 {{w.morning_folder_label, 0, 0, 1, 1},       {w.restore_morning_builtin_button, 0, 4, 1, 1},
                  {w.evening_folder_input, 1, 1, 1, 1},       {w.evening_lead_spin, 2, 1, 1, 1},
                  {w.choose_night_folder_button, 3, 2, 1, 1}, {w.clear_night_folder_button, 3, 3, 1, 1},
                  {w.night_schedule_mode_combo, 4, 1, 1, 1},  {w.night_time_edit, 4, 2, 1, 1},
                  {w.night_offset_spin, 4, 3, 1, 1},          {w.morning_folder_contents, 1, 0, 1, 1},
                  {w.evening_contents_label, 0, 1, 1, 1},     {w.night_folder_contents, 1, 2, 1, 1}});
    expect_cells(w.transitions_title->parentWidget(),
                 {{w.restore_transition_builtin_button, 0, 4, 1, 1}, {w.transition_lead_spin, 1, 1, 1, 1}});
    // The name field spans columns 1 to 3 of its row, so its right edge lines up with the end
    // date, which stands in column 3 of the row below.
    expect_cells(w.occasion_card, {{w.occasion_name_combo, 0, 1, 1, 3}, {w.occasion_end_edit, 1, 3, 1, 1}});
    // These cells come from more than one grid: fixed_time_edit and fixed_before_source_input are
    // both at 0,2, and two browse buttons are both at 1,5. Joining the grids into one would make
    // them collide.
    expect_cells(w.scheduled_editor,
                 {{w.fixed_time_edit, 0, 2, 1, 1},           {w.fixed_offset_spin, 0, 6, 1, 1},
                  {w.fixed_source_combo, 1, 0, 1, 2},        {w.fixed_file_input, 1, 2, 1, 3},
                  {w.browse_fixed_button, 1, 5, 1, 1},       {w.add_fixed_button, 1, 6, 1, 1},
                  {w.fixed_before_source_input, 0, 2, 1, 3}, {w.fixed_safety_gap_spin, 0, 7, 1, 1},
                  {w.browse_fixed_after_button, 1, 5, 1, 1}});
    // The grid is the third item of the card's layout. Its last row holds the label and the two
    // ends of the smart window in columns 0 to 2, which leaves cell 2,3 empty; an item there means
    // that a control was put in the wrong place.
    auto* rotation = qobject_cast<QGridLayout*>(
        w.daily_automation_title->parentWidget()->layout()->itemAt(2)->layout());
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->rowCount(), 3);
    EXPECT_EQ(rotation->columnCount(), 4);
    EXPECT_EQ(rotation->itemAtPosition(2, 3), nullptr);
}

// Checks the vertical order inside the daily card, and that controls belonging to other cards were
// really moved, by parent as well as by layout.
TEST_F(PagesTest, SeparatorRowClosesTheDailyCardBeforeItsStatusLineAndFridayWidgetsLeaveIt) {
    MainWindow& w = open();
    QWidget* daily_card = w.daily_automation_title->parentWidget();
    QLayout* daily_box = daily_card->layout();
    // The item count is asserted before items are fetched by index, because itemAt() gives null
    // past the end and the next lines use the result directly. From top to bottom, items 3, 4 and
    // 5 are the sources, the separator row and the status line.
    ASSERT_EQ(daily_box->count(), 6);
    EXPECT_EQ(daily_box->itemAt(1)->widget(), w.daily_automation_note);
    EXPECT_GE(daily_box->itemAt(3)->layout()->indexOf(w.daily_source_list), 0);
    EXPECT_GE(daily_box->itemAt(4)->layout()->indexOf(w.separator_folder_input), 0);
    EXPECT_GE(daily_box->itemAt(5)->layout()->indexOf(w.daily_status_label), 0);
    // A nested layout is no parent for widgets: what it lays out belongs to the widget that owns
    // the outermost layout, here the card.
    EXPECT_EQ(w.separator_folder_input->parentWidget(), daily_card);

    // The list type is spelled out because the members have different pointer types, from which a
    // bare braced list could not deduce one.
    for (QWidget* friday : std::initializer_list<QWidget*>{w.friday_sources_label, w.friday_source_list,
                                                          w.add_friday_source_button, w.remove_friday_source_button}) {
        EXPECT_EQ(friday->parentWidget(), w.friday_legacy_card);
    }
    // The console's playlist controls now sit in the policy bar, in order.
    QLayout* policy = w.playlist_policy_bar->layout();
    ASSERT_EQ(policy->count(), 3);
    EXPECT_EQ(policy->itemAt(0)->widget(), w.shuffle_check.get());
    EXPECT_EQ(policy->itemAt(1)->widget(), w.repeat_label.get());
    EXPECT_EQ(policy->itemAt(2)->widget(), w.repeat_combo.get());
    // The regenerate button is a direct item of its card's own layout.
    EXPECT_GE(w.regenerate_daily_button->parentWidget()->layout()->indexOf(w.regenerate_daily_button), 0);
    // The reset button sits first in the row under the clip list.
    QWidget* fixed = w.scheduled_editor;
    QLayout* actions = fixed->layout()->itemAt(fixed->layout()->count() - 1)->layout();
    EXPECT_EQ(actions->itemAt(0)->widget(), w.reset_sequence_button);
    EXPECT_EQ(actions->itemAt(1)->widget(), w.remove_fixed_button);
}

// Stores a value other than the default in almost every control, several of them at the end of
// their range (360, 180 and 30 minutes), to show that loading neither clamps nor drops them. The
// whole state is then compared across two changes of language.
TEST_F(PagesTest, ControlsShowStoredSettingsAndKeepThemThroughALanguagePass) {
    MainWindow& w = open_with([](AppSettings& s) {
        DailyBroadcastConfig& daily = s.daily_broadcast;
        daily.enabled = true;
        daily.generation_mode = "manual";
        daily.refresh_mode = "after_prayer";
        daily.refresh_time = "06:45";
        daily.refresh_prayer = "isha";
        daily.refresh_offset_minutes = 360;
        daily.smart_window_start = "01:10";
        daily.smart_window_end = "03:20";
        daily.evening_lead_minutes = 180;
        daily.night_schedule_mode = "after_isha";
        daily.night_time = "23:05";
        daily.night_offset_minutes = 45;
        daily.content_folders = {"/srv/audio/b", "/srv/audio/a"};
        daily.friday_folders = {"/srv/friday"};
        daily.separator_folder = "/srv/separators";
        daily.morning_folder = "/srv/morning";
        daily.evening_folder = "";
        daily.auto_sync = false;
        s.audio.transition_folder = "/srv/transitions";
        s.audio.transition_lead_minutes = 30;
        s.playlist.start_anchor = "maghrib";
        s.broadcast_sequence.folder = "/srv/sequence";
    });
    // One line per member, "name: state", in the order of the table, so two snapshots can be
    // compared as plain text.
    auto snapshot = [&w] {
        QStringList states;
        for (const Member& member : MEMBERS) states << QString(member.name) + ": " + describe(member.get(w));
        return states.join("\n").toStdString();
    };
    const std::string loaded = snapshot();
    // Picks one member's state out of the snapshot. The search includes ": ", so a name that
    // merely begins another one does not match; the name and those two characters are then cut
    // off. An unknown name gives an empty text, as does a control with nothing to report.
    auto state = [&](const char* name) {
        for (const QString& line : QString::fromStdString(loaded).split("\n")) {
            if (line.startsWith(QString(name) + ": ")) return line.mid(int(qstrlen(name)) + 2).toStdString();
        }
        return std::string();
    };
    EXPECT_EQ(state("daily_enabled_check"), "on");
    EXPECT_EQ(state("manual_generation_radio"), "on");
    EXPECT_EQ(state("automatic_generation_radio"), "off");
    auto ends_with = [](const std::string& text, const std::string& end) { return text.ends_with(end); };
    // For combos only the end is compared, which is the index: after_prayer is item 4 of the
    // refresh modes, counting from 0. The list of items before it is already covered by the table.
    EXPECT_TRUE(ends_with(state("daily_refresh_mode_combo"), "@4"));
    // The chosen mode decides what is hidden. With after_prayer the clock time is hidden and the
    // offset is shown, while both are expected disabled under manual generation. The stored time
    // is still loaded into the hidden field, so it is there if the mode changes back.
    EXPECT_EQ(state("daily_refresh_time_edit"), "hidden | disabled | 06:45");
    EXPECT_TRUE(ends_with(state("daily_refresh_prayer_combo"), "@4"));
    EXPECT_EQ(state("daily_refresh_offset_spin"), "disabled | 0..360 ' min' = 360");
    EXPECT_EQ(state("smart_window_start_edit"), "hidden | disabled | 01:10");
    EXPECT_EQ(state("smart_window_end_edit"), "hidden | disabled | 03:20");
    EXPECT_EQ(state("evening_lead_spin"), "1..180 ' min' = 180");
    EXPECT_TRUE(ends_with(state("night_schedule_mode_combo"), "@1"));
    // The reverse of the default state: after_isha hides the clock time and shows the offset,
    // whereas clock mode shows the time and hides the offset.
    EXPECT_EQ(state("night_time_edit"), "hidden | 23:05");
    EXPECT_EQ(state("night_offset_spin"), "0..360 ' دقيقة' = 45");
    EXPECT_EQ(state("transition_lead_spin"), "1..30 ' min' = 30");
    // The older folder is now the general section's one separator.
    EXPECT_EQ(state("separator_folder_input"), "hidden | read-only");
    EXPECT_EQ(w.settings.daily_broadcast.separator_sources, QStringList{"/srv/separators"});
    EXPECT_EQ(state("morning_folder_input"), "read-only | text /srv/morning");
    // An empty folder leaves the field without text. The built-in label, which the table shows for
    // default settings, must not appear here.
    EXPECT_EQ(state("evening_folder_input"), "read-only");
    EXPECT_EQ(state("transition_folder_input"), "read-only | text /srv/transitions");
    EXPECT_EQ(state("broadcast_folder_input"), "hidden | read-only | text /srv/sequence");
    EXPECT_EQ(state("auto_sync_check"), "off");
    // The note is hidden while auto sync is on, as in the table, and appears once it is off.
    EXPECT_EQ(state("manual_playback_note"), "wrap");
    EXPECT_TRUE(ends_with(state("start_anchor_combo"), "@4"));
    // The folders were stored as b before a and must be listed that way: the order is the user's
    // and is not sorted. The count is asserted because item(0) is dereferenced next.
    ASSERT_EQ(w.daily_source_list->count(), 2);
    EXPECT_EQ(w.daily_source_list->item(0)->text(), "/srv/audio/b");
    EXPECT_EQ(w.daily_source_list->item(0)->toolTip(), "/srv/audio/b");
    EXPECT_EQ(w.friday_source_list->item(0)->text(), "/srv/friday");
    EXPECT_FALSE(w.shuffle_check->isEnabled());
    EXPECT_FALSE(w.repeat_combo->isEnabled());

    // English and back to Arabic: the values stay (the built-in label follows the language
    // only at the next load); the status lines and notes speak the language of the moment.
    w.language_combo->setCurrentIndex(w.language_combo->findData("en"));
    EXPECT_EQ(w.language(), "en");
    // The night schedule's unit is the one text among them that follows the language.
    EXPECT_EQ(QString::fromStdString(snapshot()), QString::fromStdString(loaded).replace("' دقيقة'", "' min'"));
    // Label wording is not part of a snapshot, so the status lines have to be read directly to
    // show that they changed with the language.
    EXPECT_EQ(w.daily_status_label->text(), "No automatic daily playlist has been generated yet.");
    EXPECT_EQ(w.occasion_status_label->text(), "Scheduled occasions: 0");
    w.language_combo->setCurrentIndex(w.language_combo->findData("ar"));
    // Compared with the first snapshot without any replacement: the round trip must leave no
    // trace, in values, visibility or units.
    EXPECT_EQ(snapshot(), loaded);
}

// Runs in two stages. The first window puts the bad values into the settings file and is dropped,
// and the bytes of the file are kept. A second window is then built from that file, and after it
// is gone the file must still hold the same bytes, although the window shows repaired values.
TEST_F(PagesTest, BadStoredValuesBuildThePagesAndWriteNothingBack) {
    // Three hundred letters without a space offer no place to break a line, which is the hardest
    // case for the width check further down.
    const QString long_name = QString(300, QChar(0x0645));
    std::vector<ScheduledClip> clips(500);
    for (int i = 0; i < int(clips.size()); ++i) {
        clips[i].id = QString("clip-%1").arg(i);
        clips[i].name = long_name;
        clips[i].time = "10:00";
        clips[i].file = QString("/nonexistent/clips/%1.mp3").arg(i);
    }
    open_with([&](AppSettings& s) {
        DailyBroadcastConfig& daily = s.daily_broadcast;
        daily.refresh_mode = "every_full_moon";
        daily.refresh_prayer = "sunrise";
        daily.refresh_time = "25:99";
        daily.smart_window_start = "";
        daily.smart_window_end = "soon";
        daily.night_time = "late";
        daily.content_folders = {"/nonexistent/" + long_name};
        daily.separator_folder = "/nonexistent/separators";
        daily.morning_folder = "/nonexistent/morning";
        s.audio.transition_folder = "/nonexistent/transitions";
        s.playlist.start_anchor = "sunrise";
        s.scheduled_clips = clips;
        // The occasion runs from 1 to 30 March, so the second window, whose clock stands at 10
        // March, opens while it is in progress.
        OccasionProgram occasion;
        occasion.id = "o1";
        occasion.name = long_name;
        occasion.start_date = "2026-03-01";
        occasion.end_date = "2026-03-30";
        occasion.folders = {"/nonexistent/occasion"};
        s.daily_broadcast.occasions = {occasion};
        s.broadcast_sequence.folder = "/nonexistent/" + long_name;
    });
    window.reset();
    QFile stored(settings_path());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    // Closed here because the same QFile is opened again at the end, and open() fails on a file
    // that is already open.
    stored.close();

    MainWindow& w = open(nullptr, march_tenth());
    // The settings reader already turned the unknown rule into "clock" and the prayer into "fajr".
    EXPECT_EQ(w.daily_refresh_mode_combo->currentData().toString(), "clock");
    EXPECT_EQ(w.daily_refresh_prayer_combo->currentData().toString(), "fajr");
    EXPECT_EQ(w.start_anchor_combo->currentData().toString(), "now");
    // A time that cannot be read gives way to its field's own fallback, not to one shared value:
    // "25:99" becomes 08:00, the empty text 00:00, "soon" 04:00 and "late" 22:00.
    EXPECT_EQ(w.daily_refresh_time_edit->time(), QTime(8, 0));
    EXPECT_EQ(w.smart_window_start_edit->time(), QTime(0, 0));
    EXPECT_EQ(w.smart_window_end_edit->time(), QTime(4, 0));
    EXPECT_EQ(w.night_time_edit->time(), QTime(22, 0));
    // A folder that does not exist is kept and listed as stored; loading does not remove it.
    EXPECT_EQ(w.daily_source_list->item(0)->text(), "/nonexistent/" + long_name);
    EXPECT_EQ(w.settings.daily_broadcast.separator_sources, QStringList{"/nonexistent/separators"});
    EXPECT_EQ(w.broadcast_folder_input->text(), "/nonexistent/" + long_name);
    // Values that reach the loader unknown select the first item.
    w.settings.daily_broadcast.refresh_mode = "every_full_moon";
    // Set in memory and loaded by a direct call, so the settings reader gets no chance to correct
    // the value. The two fallbacks differ: the reader turned this same unknown mode into "clock",
    // which is item 2, while the controls select item 0, night_remembrance.
    w.settings.daily_broadcast.night_schedule_mode = "at_dawn";
    w._refresh_daily_broadcast_controls();
    EXPECT_EQ(w.daily_refresh_mode_combo->currentIndex(), 0);
    EXPECT_EQ(w.night_schedule_mode_combo->currentIndex(), 0);
    // The long names and paths neither widen the window nor a page past what the screen holds.
    expect_pages_fit_1280(w);
    // Not closed: closing saves on purpose; only building and loading must not write.
    window.reset();

    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Compared byte by byte, so even writing the repaired values back in place of the bad ones
    // would fail.
    EXPECT_EQ(stored.readAll(), before);
}

// No page of the stack is wider than the room a 1280 x 800 screen leaves it, in either direction:
// a caption that cannot shrink would push the page's right or left end out of sight behind a
// horizontal scroll bar.
TEST_F(PagesTest, EveryPageFitsTheWidthOfA1280PixelScreenInBothLanguages) {
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        expect_pages_fit_1280(w);
        w.close();
    }
}

// Every spin box, time edit and date edit of every page shows its arrows as the operator sees
// it, in both directions, and so does every scroll bar on show: the sheet draws their frames,
// so it must draw their buttons too.
TEST_F(PagesTest, EveryStepButtonDropDownAndScrollBarShowsItsArrowInBothLanguages) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        w.resize(1280, 800);
        w.show();
        QStringList missing;
        int boxes = 0;
        for (int page = 0; page < w.stack->count(); ++page) {
            w._show_page(page);
            QApplication::processEvents();
            for (QAbstractSpinBox* box : w.findChildren<QAbstractSpinBox*>()) {
                // The search covers the whole window, and being visible is what limits it to the
                // page now shown. A control outside the stack that stays visible is looked at
                // again on every page, which is harmless.
                if (!box->isVisible()) continue;
                // Bring the field into the viewport, where it is painted.
                for (QWidget* up = box->parentWidget(); up; up = up->parentWidget()) {
                    // Goes up through all the ancestors, so that where one scroll area lies inside
                    // another both are moved. The events processed next let the scrolling settle
                    // before the field is examined.
                    if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(box, 0, 0);
                }
                QApplication::processEvents();
                ++boxes;
                const QStringList blank = test_support::areas_without_arrow(*box);
                if (!blank.isEmpty()) missing << QString("page %1 %2: %3").arg(page).arg(box->metaObject()->className(), blank.join(", "));
            }
            for (QScrollBar* bar : w.findChildren<QScrollBar*>()) {
                // A bar with a maximum of 0 has nowhere to scroll, so it is not examined.
                if (!bar->isVisible() || bar->maximum() == 0) continue;
                const QStringList blank = test_support::areas_without_arrow(*bar);
                if (!blank.isEmpty()) missing << QString("page %1 scroll bar: %2").arg(page).arg(blank.join(", "));
            }
        }
        // Without a lower bound the test would pass when no field was found at all. Blanks are
        // collected rather than asserted one by one, so a single failure lists every place of that
        // language.
        EXPECT_GE(boxes, 20);
        EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
        w.close();
    }
}

// Two kinds of limits met through real input: a pair of radios of which one stays on, and fields
// that cap or refuse what is typed.
TEST_F(PagesTest, GenerationRadiosExcludeEachOtherAndInputsRefuseTyping) {
    // The radios are usable while the daily automation is on.
    MainWindow& w = open_with([](AppSettings& s) {
        s.daily_broadcast.enabled = true;
        s.daily_broadcast.generation_mode = "manual";
    });
    w.resize(1280, 800);
    w.show();
    w._show_page(2);
    QApplication::processEvents();
    // The settings already chose manual, so both clicks fall on a radio that is on. Neither may
    // turn it off: in an exclusive group a checked button is released only by choosing another.
    QTest::mouseClick(w.manual_generation_radio, Qt::LeftButton);
    EXPECT_TRUE(w.manual_generation_radio->isChecked());
    EXPECT_FALSE(w.automatic_generation_radio->isChecked());
    QTest::mouseClick(w.manual_generation_radio, Qt::LeftButton);
    EXPECT_TRUE(w.manual_generation_radio->isChecked());

    w._show_page(4);
    QApplication::processEvents();
    w.fixed_group_name_input->setFocus();
    // Ninety characters are typed and eighty stay, since the field drops what goes past its
    // maximum length.
    QTest::keyClicks(w.fixed_group_name_input, QString(90, QLatin1Char('x')));
    EXPECT_EQ(w.fixed_group_name_input->text().size(), 80);
    w.fixed_file_input->setFocus();
    QTest::keyClicks(w.fixed_file_input, "typed");
    EXPECT_TRUE(w.fixed_file_input->text().isEmpty());
    w.fixed_offset_spin->setValue(999);
    // A spin box moves a value outside its range to the nearest end, here 999 to 360.
    EXPECT_EQ(w.fixed_offset_spin->value(), 360);
    w.close();
}

// A choice too long for its room is elided to the edit field, in both directions; one that fits
// is painted exactly as Qt paints it.
TEST(ElidingComboBox, AChoiceTooLongForItsRoomIsElidedAndOneThatFitsIsUntouched) {
    // Both sides of the comparison are rendered at this one size. It is chosen so that the two
    // long texts overflow the edit field while "Off" fits.
    const QSize size(170, 34);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const test_support::ScopedLayoutDirection scoped(direction);
        for (const QString& text : {QStringLiteral("Synchronise to current time — recommended"),
                                    QStringLiteral("الوقت الحالي — موصى به للبث المتواصل"), QStringLiteral("Off")}) {
            SCOPED_TRACE(text.toStdString());
            ElidingComboBox eliding;
            eliding.addItem(text);
            QComboBox plain;
            plain.addItem(text);
            eliding.resize(size);
            QStyleOptionComboBox option;
            option.initFrom(&eliding);
            option.rect = QRect(QPoint(), size);
            // The room is asked of the style, because the drop-down button and the frame take a
            // share of the 170 pixels that depends on it. The text gets the edit field's width
            // less two pixels.
            const int room = eliding.style()
                                 ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &eliding)
                                 .width() - 2;
            const bool fits = eliding.fontMetrics().horizontalAdvance(text) <= room;
            QComboBox shortened;
            // The reference picture: an ordinary combo box given a text that is already shortened.
            // elidedText() returns a text that fits unchanged, so for "Off" this box is the same
            // as the plain one.
            shortened.addItem(eliding.fontMetrics().elidedText(text, Qt::ElideRight, room));
            const QImage shown = test_support::render_at(eliding, size);
            EXPECT_EQ(shown, test_support::render_at(shortened, size));
            // Holds both ways: a text that fits must be painted exactly like the plain combo, and
            // one that does not must differ from it.
            EXPECT_EQ(shown == test_support::render_at(plain, size), fits);
            // Pins which texts fit. If a font made all of them fit, or none, one half of the
            // behaviour would go untested without notice.
            EXPECT_EQ(fits, text == QStringLiteral("Off"));
        }
    }
}

}  // namespace

