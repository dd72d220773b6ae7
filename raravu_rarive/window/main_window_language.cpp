/*
 * Puts the main window's texts, reading direction and Qt's own dialog texts into the current
 * language while the window is open. There are two ways in: apply_language runs the whole pass and
 * then refreshes the timeline, while _language_changed first saves a newly picked code and
 * afterwards only rewords the timeline. Both go through _translate_texts, which hands over to one
 * method for each area of the window. Most texts are looked up by key through t(), and a few are
 * Arabic and English pairs written here. The methods overwrite the texts of widgets that already
 * exist, so the widgets must have been built before the pass runs.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/settings/languages.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/window/caption_buddies.h"
#include "raravu_rarive/window/popup_direction.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTranslator>

#include <utility>
#include <QTreeWidget>

namespace raravu_rarive {

namespace {

// Buttons and actions read "&" as the mark of a shortcut key; a caption shows it as written.
QString caption_text(const QString& text) {
    // The copy is needed because replace() changes the string it is called on. "Q&A" becomes
    // "Q&&A", which a button shows as "Q&A". Apply this once, to the raw text: a second pass would
    // turn "&&" into "&&&&" and show two signs.
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The caption of a form row that no member holds; the row's page may still be held back.
QLabel* form_caption(QWidget* field) {
    // The search starts from the topmost widget the field sits in at the moment, not from the main
    // window, so a page that has no parent yet is searched within itself. labelForField() gives
    // null for a form that does not hold the field, and the loop then moves on to the next form.
    for (QFormLayout* form : field->window()->findChildren<QFormLayout*>()) {
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field))) return label;
    }
    // A field passed in must stand in a form row whose caption is a QLabel. The object name is the
    // only clue the message carries, so the field should have one.
    throw LookupError(QStringLiteral("no caption for ") + field->objectName());
}

// Texts outside the catalogues: the Arabic one only for Arabic itself, the English one for
// every other language, the right-to-left ones included.
QString literal(bool is_arabic, const char* arabic, const char* english) {
    // Both texts are read as UTF-8 bytes, so this source has to stay in UTF-8 for the Arabic to
    // come out right.
    return QString::fromUtf8(is_arabic ? arabic : english);
}

}  // namespace

// The full pass, with no saving and no check whether the language differs from the one shown.
// Unlike _language_changed it refreshes the timeline instead of only rewording it.
void MainWindow::apply_language() {
    _translate_texts();
    _refresh_timeline();
}

// Every call sets every text from scratch, in the order of the window's areas; a second call
// in a row leaves the same texts, and no control's value or selection moves.
void MainWindow::_translate_texts() {
    _translate_shell();
    _translate_dashboard();
    _translate_mixer_page();
    _translate_player_bars();
    _translate_playout_pages();
    _translate_programme_pages();
    _apply_settings_pages_language();
    _refresh_cities();
    _translate_commands_page();
    _apply_reference_pages_language();
    _translate_settings_page();
    _translate_closing();
    // The fields named after their neighbours' texts take the new ones.
    name_uncaptioned_fields(stack->currentWidget());
    // What the air will do is said in the new language at once, not at the next second.
    if (_startup_complete) {
        // Both calls are skipped until startup is complete, so a pass made while the window is
        // still being set up changes texts without touching the marker or the notices.
        _update_expected_marker();
        _update_air_notices(local_now(clock));
    }
}

// Takes the code from the data of the selected combo item, not from its visible name. The order is
// fixed: settings, then disk, then texts, so that the window only changes its language once the
// choice has been written.
void MainWindow::_language_changed() {
    // With nothing selected, currentData() is an invalid variant and the code comes out empty.
    // That case, and a code equal to the current one, return before anything is saved or redrawn.
    const QString code = language_combo->currentData().toString();
    if (code.isEmpty() || code == settings.language) return;
    settings.language = code;
    // A failed write is reported like every other; the new code stays in the settings and
    // reaches the document with the next successful save, and the texts stay as they were.
    try {
        // Saves the whole settings object, which is why the new code has to be in it before this
        // call. Only OSError is handled here; any other exception passes on to the caller.
        store->save(settings);
    } catch (const OSError& error) {
        _show_error(error.message());
        return;
    }
    // Reached only after a successful save, because the failure branch above returns.
    _translate_texts();
    // The day shown stands: only its words change.
    _translate_timeline();
}

// The text goes in exactly as t() returns it; only the button overload doubles "&". The key is
// read as Latin-1, so keys have to stay within that range.
void MainWindow::_set_text(QLabel* label, const char* key) {
    label->setText(t(QString::fromLatin1(key)));
}

// QAbstractButton covers push buttons, check boxes and radio buttons alike. Setting the text
// leaves a checked state as it was.
void MainWindow::_set_text(QAbstractButton* button, const char* key) {
    button->setText(caption_text(t(QString::fromLatin1(key))));
}

// ---- Direction, shell and dashboard --------------------------------------------------------

void MainWindow::_translate_shell() {
    _translate_frame();
    _update_clock();
}

void MainWindow::_translate_frame() {
    setWindowTitle(t(QStringLiteral("app_name")));
    // Comes before the window's own direction is set below. Loading a catalogue sets the
    // application to left-to-right, and the window then states its own direction, which holds over
    // the application's.
    _load_qt_translations();
    // On the window: its children follow unless they hold a direction of their own. The
    // popups it opens are windows of their own.
    const Qt::LayoutDirection direction = RTL_LANGUAGES.contains(language()) ? Qt::RightToLeft : Qt::LeftToRight;
    setLayoutDirection(direction);
    _popup_direction->follow(direction);
    // The style sheet is applied again only when the direction it was made for differs from the
    // new one. A change between two left-to-right languages, or between two right-to-left ones,
    // skips this step.
    if (_sheet_right_to_left != RTL_LANGUAGES.contains(language())) _apply_theme_stylesheet();

    // The Arabic brand name is the same in every language.
    brand_ar->setText(QStringLiteral("دازارو"));
    page_subtitle->setText(t(QStringLiteral("app_subtitle")));
    // Read back from the subtitle label, so the subtitle has to be set first; otherwise the
    // tooltip would keep the previous language.
    page_title->setToolTip(page_subtitle->text());
    sidebar_toggle_button->setToolTip(t(QStringLiteral("toggle_sidebar")));
    _apply_sidebar_visibility();
    // Each button carries its catalogue key in the "nav_key" property, so a new navigation button
    // needs that property to get a caption. The tooltip takes the plain text because tooltips do
    // not read "&" as a shortcut mark.
    for (QPushButton* button : nav_buttons) {
        const QString caption = t(button->property("nav_key").toString());
        button->setText(caption_text(caption));
        button->setToolTip(caption);
    }
    // The index is the one already shown, so the user stays on the same page.
    _show_page(stack->currentIndex());
    const QString location = _location_text();
    sidebar_location->setText(QStringLiteral("◆  ") + location);
    // The same location text goes into a label and a button, and only the button needs "&"
    // doubled. A place written "A & B" would otherwise lose its sign.
    header_city->setText(caption_text(location));
    print_prayer_times_nav_button->setText(caption_text(t(QStringLiteral("print_prayer_times"))));
    print_prayer_times_nav_button->setToolTip(t(QStringLiteral("edit_print_prayer_times")));
}

void MainWindow::_load_qt_translations() {
    // One expression both records the new language and tests the old one. Going from "en" to "ar",
    // exchange() stores "ar" and returns "en", so the method goes on; on the next call it returns
    // "ar" and the method stops. Because the language is recorded before loading, a failed load is
    // not tried again on every pass.
    if (std::exchange(_qt_translations_language, language()) == language()) return;
    // A translator removes itself from the application when it goes.
    _qt_translator.reset();
    // Loaded into a local first, so that the member only ever holds a translator that was loaded
    // and installed.
    auto translator = std::make_unique<QTranslator>();
    // "qt_xx" gathers the catalogues of Qt's modules (qtbase_xx, qtmultimedia_xx ...).
    if (!translator->load(QLocale(language()), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The previous translator is already gone here, so without a catalogue Qt's own texts fall
        // back to their built-in English instead of staying in the former language.
        return;
    }
    // Left alone, the application would take a right-to-left direction from Qt's Arabic or
    // Persian catalogue and turn every date and time field around (04:00 read as 00:04). The
    // window takes the language's direction itself, and each dialog and popup it opens the
    // window's.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // The application's direction has to be set before this call, since installing a translator
    // announces a language change, and that is when an application with no direction of its own
    // would work one out from the catalogue.
    QCoreApplication::installTranslator(translator.get());
    // The application keeps only a plain pointer to the translator, so the member must own it for
    // as long as it is installed. Moving the unique_ptr does not move the translator itself, and
    // the installed pointer stays valid.
    _qt_translator = std::move(translator);
}

// _highlighted_prayer holds a catalogue key and not a displayed name, which is what allows the
// countdown's prayer to be looked up again in the new language. While it is empty, hero_prayer is
// left alone.
void MainWindow::_translate_dashboard() {
    _translate_console();
    resume_note->setText(t(QStringLiteral("resume_note")));
    // The countdown names its prayer again at its next second; until then it keeps up here.
    if (!_highlighted_prayer.isEmpty()) hero_prayer->setText(t(_highlighted_prayer));
    _translate_studio_extensions();
    _translate_workflow();
}

// ---- Player bars, playout and programme pages ----------------------------------------------

void MainWindow::_translate_player_bars() {
    _set_text(playlist_title, "playlist");
    _set_text(playlist_hint, "drag_reorder");
    _set_text(sync_now_button, "sync_now");
    _set_text(auto_sync_check, "auto_sync");
    _set_text(add_audio_button, "add_audio");
    _set_text(add_folder_button, "add_folder");
    _set_text(remove_track_button, "remove");
    _set_text(clear_playlist_button, "clear");
    _set_text(manual_playback_note, "manual_playback_controls_note");
    // The row markers carry words of the language.
    _translate_playlist_rows();
}

void MainWindow::_translate_playout_pages() {
    _set_text(daily_automation_title, "daily_automation");
    _set_text(daily_enabled_check, "enable_daily_automation");
    _set_text(daily_automation_note, "daily_automation_note");
    _set_text(daily_refresh_mode_label, "playlist_refresh_mode");
    _set_text(daily_refresh_time_label, "playlist_refresh_time");
    _set_text(daily_refresh_prayer_label, "prayer_reference");
    _set_text(daily_refresh_offset_label, "offset_minutes");
    _set_text(smart_window_label, "smart_quiet_window");
    _translate_daily_rotation_controls();
    _set_text(daily_sources_label, "daily_source_folders");
    _set_text(friday_sources_label, "friday_source_folders");
    // The keys "add_folder" and "remove" are shared with the playlist, the Friday folders and the
    // occasion folders. Rewording either one in a catalogue changes all of those buttons, so a
    // text meant for a single list needs a key of its own.
    _set_text(add_daily_source_button, "add_folder");
    _set_text(remove_daily_source_button, "remove");
    _set_text(add_friday_source_button, "add_folder");
    _set_text(remove_friday_source_button, "remove");

    _set_text(friday_program_title, "friday_program");
    _set_text(friday_program_note, "friday_program_note");
    _set_text(friday_contents_label, "friday_folder_contents");
    _set_text(separator_folder_label, "separator_folder");

    _set_text(remembrances_title, "daily_remembrances");
    _set_text(remembrances_note, "daily_remembrances_note");
    _set_text(evening_folder_label, "evening_folder");
    _set_text(evening_lead_label, "before_maghrib_minutes");
    _set_text(morning_folder_label, "morning_folder");
    _set_text(night_folder_label, "night_folder");
    _set_text(night_schedule_mode_label, "night_schedule");
    _translate_night_schedule_mode();
    _set_text(morning_contents_label, "morning_folder_contents");
    _set_text(evening_contents_label, "evening_folder_contents");
    _set_text(night_contents_label, "night_folder_contents");

    _set_text(transitions_title, "event_transitions");
    _set_text(transitions_note, "event_transitions_note");
    _set_text(transition_folder_label, "transition_folder");
    _set_text(transition_lead_label, "transition_lead_minutes");
    _set_text(transition_contents_label, "transition_folder_contents");

    // The rows' clear buttons share the playlist's "clear" text, not the Adhan page's.
    for (QPushButton* button : {choose_separator_folder_button, choose_evening_folder_button,
                                choose_morning_folder_button, choose_night_folder_button,
                                choose_transition_folder_button})
        _set_text(button, "choose_folder");
    for (QPushButton* button : {clear_separator_folder_button, clear_evening_folder_button,
                                clear_morning_folder_button, clear_night_folder_button, clear_transition_folder_button})
        _set_text(button, "clear");
    // The separator folder is absent from this group: it has choose and clear buttons above, but
    // no button here for restoring built-in audio.
    for (QPushButton* button : {restore_morning_builtin_button, restore_evening_builtin_button,
                                restore_night_builtin_button, restore_transition_builtin_button})
        _set_text(button, "restore_builtin_audio");
    _refresh_special_folder_lists();

    _set_text(generation_mode_title, "playlist_generation_mode");
    _set_text(automatic_generation_radio, "automatic_generation");
    _set_text(manual_generation_radio, "manual_generation");
    _set_text(regenerate_daily_button, "create_playlist_now");
    // The lists and status lines that carry words of the language.
    _refresh_special_folder_lists();
    _update_daily_status();
    _update_generation_mode_controls();
    _update_occasion_status();
}

void MainWindow::_translate_programme_pages() {
    _set_text(occasion_title, "occasion_programs");
    _set_text(occasion_note, "occasion_note");
    _set_text(new_occasion_button, "new_occasion");
    _set_text(occasion_name_label, "occasion_name");
    _set_text(occasion_start_label, "start_date");
    _set_text(occasion_end_label, "end_date");
    _set_text(occasion_folders_label, "occasion_folders");
    _set_text(add_occasion_folder_button, "add_folder");
    _set_text(remove_occasion_folder_button, "remove");
    _set_text(save_occasion_button, "save_occasion");
    _set_text(delete_occasion_button, "delete_occasion");

    _set_text(timeline_title, "daily_audio_plan");
    _set_text(start_anchor_label, "start_from");
    _translate_anchor_combo();
    _set_text(timeline_table_title, "timeline");
    _set_timeline_headings();

    _set_text(fixed_clips_title, "fixed_clips");
    _set_text(broadcast_folder_label, "broadcast_folder");
    _set_text(choose_broadcast_folder_button, "choose_folder");
    _set_text(reset_sequence_button, "restart_all_sequences");
    _set_text(fixed_group_name_label, "scheduled_group_name");
    fixed_group_name_input->setPlaceholderText(t(QStringLiteral("scheduled_group_name_hint")));
    _translate_fixed_sources();
    _translate_schedule_modes();
    _set_text(fixed_schedule_mode_label, "schedule_type");
    _set_text(fixed_prayer_label, "prayer_reference");
    _set_text(fixed_offset_label, "offset_minutes");
    _set_text(fixed_before_label, "before_scheduled_event");
    _set_text(fixed_after_label, "after_scheduled_event");
    _set_text(fixed_safety_gap_label, "safety_gap_seconds");
    _set_text(browse_fixed_before_button, "browse");
    _set_text(browse_fixed_after_button, "browse");
    // Both event combos, before and after, go through the same helper, so their choices are worded
    // alike.
    _translate_event_source_combo(fixed_before_mode_combo);
    _translate_event_source_combo(fixed_after_mode_combo);
    // No selection moves during this pass, so this is called outright instead of being left to a
    // change of source.
    _fixed_source_changed();
    _set_text(add_fixed_button, "add_fixed");
    _set_text(remove_fixed_button, "remove");
    _refresh_fixed_clips();
    _refresh_sequence_status();
}

// ---- Commands page and the closing ---------------------------------------------------------

void MainWindow::_translate_commands_page() {
    // This page draws on two sources. The literal() texts know only Arabic and English, while the
    // _set_text() ones follow the catalogues, so in a third language the two kinds can stand side
    // by side.
    const bool is_arabic = language() == QStringLiteral("ar");
    media_commands_title->setText(literal(is_arabic, "التحكم ببرامج الصوت الخارجية", "External media controls"));
    media_commands_note->setText(literal(is_arabic,
                                         "تعمل هذه الأزرار مع معظم مشغلات ويندوز التي تستقبل مفاتيح الوسائط.",
                                         "These controls work with most Windows players that accept media keys."));
    // Set without caption_text(), which works because neither wording contains "&". A new wording
    // with that sign would need it doubled.
    run_command_button->setText(literal(is_arabic, "تنفيذ", "Run"));
    custom_command_input->setPlaceholderText(literal(is_arabic, "مسار البرنامج والأوامر", "Executable path and arguments"));

    automation_title->setText(literal(is_arabic, "الأوامر التلقائية المرتبطة بالأذان", "Automatic Adhan commands"));
    before_action_label->setText(literal(is_arabic, "قبل تشغيل الأذان", "Before Adhan"));
    before_command_label->setText(literal(is_arabic, "أمر مخصص قبل الأذان", "Custom command before"));
    after_action_label->setText(literal(is_arabic, "بعد انتهاء الأذان", "After Adhan"));
    after_command_label->setText(literal(is_arabic, "أمر مخصص بعد الأذان", "Custom command after"));
    after_delay_label->setText(literal(is_arabic, "التأخير بالثواني", "Delay in seconds"));
    _set_text(save_commands_button, "save");
    // The 30 seconds are only words here and are not read from the code that issues the command.
    // If that delay changes, both wordings have to be changed by hand.
    power_warning->setText(literal(
        is_arabic, "تنبيه: أوامر إغلاق ويندوز وإعادة تشغيله تُنفّذ بعد 30 ثانية ويمكن إلغاؤها بالأمر shutdown /a.",
        "Warning: Windows shutdown and restart commands use a 30-second countdown and can be cancelled with shutdown /a."));

    _set_text(power_scheduler_title, "power_scheduler");
    _set_text(power_scheduler_note, "power_scheduler_note");
    _set_text(power_action_label, "power_action");
    _set_text(power_schedule_mode_label, "power_schedule_mode");
    _set_text(power_fixed_time_label, "power_fixed_time");
    _set_text(power_countdown_label, "power_countdown");
    _set_text(power_countdown_hours_caption, "hours_short");
    _set_text(power_countdown_minutes_caption, "minutes_short");
    _set_text(power_schedule_button, "schedule_power_action");
    _set_text(power_cancel_button, "cancel_power_action");
    // The function turns an item's stored key into a catalogue key: an item with the key "abc" is
    // looked up as "power_action_abc". A new action therefore needs a catalogue entry under that
    // prefixed name. The other combos relabelled this way follow the same pattern with their own
    // prefixes.
    _relabel_by_key(power_action_combo, [](const QString& action) { return QStringLiteral("power_action_") + action; });
    _relabel_by_key(power_schedule_mode_combo, [](const QString& mode) { return QStringLiteral("power_mode_") + mode; });

    _set_text(hourly_chime_title, "hourly_chime");
    _set_text(hourly_chime_note, "hourly_chime_note");
    _set_text(hourly_chime_enabled_check, "enable_hourly_chime");
    _set_text(hourly_chime_volume_label, "chime_volume");
    _set_text(hourly_chime_test_short_button, "test_short_chime");
    _set_text(hourly_chime_test_long_button, "test_long_chime");
    _update_power_status();
}

void MainWindow::_translate_settings_page() {
    _set_text(method_label, "calculation_method");
    _set_text(madhab_label, "madhab");
    _set_text(high_lat_label, "high_latitude");
    _set_text(daylight_saving_label, "daylight_saving");
    _set_text(custom_fajr_label, "custom_fajr");
    _set_text(custom_isha_label, "custom_isha");

    _set_text(volume_management_title, "volume_management");
    _set_text(volume_management_note, "volume_management_note");
    _set_text(volume_mode_label, "volume_control_mode");
    _set_text(automatic_volume_target_label, "automatic_volume_target");
    _relabel_by_key(volume_mode_combo, [](const QString& mode) { return QStringLiteral("volume_mode_") + mode; });
    _update_volume_mode_controls();

    _set_text(audio_recovery_title, "audio_recovery");
    _set_text(audio_recovery_note, "audio_recovery_note");
    _set_text(audio_fault_action_label, "damaged_file_action");
    _set_text(audio_compensation_check, "enable_compensation");
    // This caption has no member of its own, so it is found through the field it belongs to. The
    // field must stay in a form row with a label, or form_caption() throws and the rest of the
    // pass does not run.
    _set_text(form_caption(audio_quarantine_path), "quarantine_folder");
    _relabel_by_key(audio_fault_action_combo,
                    [](const QString& action) { return QStringLiteral("fault_action_") + action; });

    _set_text(hijri_settings_title, "hijri_management");
    _set_text(hijri_settings_note, "hijri_management_note");
    _set_text(hijri_mode_label, "hijri_mode");
    _set_text(hijri_adjustment_label, "hijri_adjustment");
    // The space is added here, so the catalogue text should not begin with one. With a text of
    // "d", a value of 2 reads "2 d"; the number itself is not affected.
    hijri_adjustment_spin->setSuffix(QLatin1Char(' ') + t(QStringLiteral("days_short")));
    _set_text(hijri_manual_label, "manual_hijri_date");
    _set_text(reset_hijri_button, "return_hijri_automatic");
    _relabel_by_key(hijri_mode_combo, [](const QString& mode) { return QStringLiteral("hijri_") + mode; });
    // Month names outside the catalogues: Arabic for Arabic alone. Item i is month i + 1.
    const QStringList& months = language() == QStringLiteral("ar") ? MONTHS_AR : MONTHS_EN;
    // The item keys are month numbers written as text: "1" gives index 0 and "12" gives index 11.
    // Each key must be a number from 1 to 12, because toInt() returns 0 for anything unreadable
    // and at() does not accept the resulting -1.
    relabel_combo(hijri_manual_month_combo, [&months](const QString& month) { return months.at(month.toInt() - 1); });
    _hijri_mode_visibility();

    _set_text(theme_label, "interface_theme");
    _translate_theme_combo();
    _set_text(console_visibility_label, "console_visibility");
    _relabel_by_key(console_visibility_combo,
                    [](const QString& mode) { return QStringLiteral("console_visibility_") + mode; });

    startup_check->setText(literal(language() == QStringLiteral("ar"), "التشغيل مع بدء ويندوز", "Start with Windows"));
    _set_text(adjustments_title, "adjustments");
    // Each label carries its key in the "prayer_key" property, which is a QString at run time, so
    // it goes to t() directly and not through _set_text(), which takes a character literal.
    for (QLabel* label : adjustment_labels) label->setText(t(label->property("prayer_key").toString()));
    _set_text(save_settings_button, "save");

    _set_text(factory_reset_title, "factory_reset_title");
    _set_text(factory_reset_note, "factory_reset_note");
    _set_text(factory_reset_button, "factory_reset_button");
}

void MainWindow::_translate_closing() {
    _translate_method_combos();
    large_clock->setToolTip(t(QStringLiteral("click_customize_clock")));
    // Tray entries are actions, not buttons, and _set_text() has no overload for them, so the
    // doubling of "&" is written out here.
    tray_show_action->setText(caption_text(t(QStringLiteral("tray_show"))));
    tray_quit_action->setText(caption_text(t(QStringLiteral("tray_quit"))));
}

}  // namespace raravu_rarive
