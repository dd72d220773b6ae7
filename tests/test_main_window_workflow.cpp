#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/timeline_view.h"

#include "raravu_rarive/settings/styles.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/header_notice_layout.h"
#include "support/widget_images.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

using WorkflowTest = test_support::WindowTest;

QVBoxLayout* body_of(QWidget* page) {
    return static_cast<QVBoxLayout*>(static_cast<QScrollArea*>(page)->widget()->layout());
}

// The widgets of a page body in order, a stretch as null.
QList<QWidget*> items_of(QWidget* page) {
    QList<QWidget*> items;
    QVBoxLayout* body = body_of(page);
    for (int i = 0; i < body->count(); ++i) items << body->itemAt(i)->widget();
    return items;
}

// The sidebar's column as the operator sees it, top to bottom, by caption key.
QStringList sidebar_keys(const MainWindow& w) {
    QStringList keys;
    QLayout* column = w.navigation_scroll->widget()->layout();
    for (int i = 0; i < column->count(); ++i) {
        QWidget* button = column->itemAt(i)->widget();
        if (!button) {
            keys << "(stretch)";
        } else if (button == w.print_prayer_times_nav_button) {
            keys << "print_prayer_times";
        } else {
            keys << button->property("nav_key").toString();
        }
    }
    return keys;
}

}  // namespace

// ---- The rearrangement ---------------------------------------------------------------------

TEST_F(WorkflowTest, TheWindowIsRearrangedIntoTheWorkflowOrderOnce) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    ASSERT_TRUE(w._workflow_ready);
    ASSERT_EQ(w.nav_buttons.size(), 16);
    ASSERT_EQ(w.stack->count(), 16);
    EXPECT_EQ(w.stack->widget(13), w.friday_page);
    EXPECT_EQ(w.stack->widget(14), w.occasions_page);
    EXPECT_EQ(w.stack->widget(15), w.broadcast_windows_page);

    EXPECT_EQ(sidebar_keys(w),
              (QStringList{"dashboard", "playing_now_page", "general_broadcast_page", "friday_page", "occasions_page",
                           "broadcast_windows_page", "playlist_builder_page", "remembrances_page", "mixer_navigation",
                           "adhan", "calculator", "print_prayer_times", "cities", "commands", "guide", "contact",
                           "settings", "(stretch)"}));
    EXPECT_EQ(w.navigation_order, (std::array<int, 16>{0, 1, 4, 13, 14, 15, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Only the brand, the scrolling column and the location line are left in the sidebar.
    QLayout* side = w.sidebar->layout();
    ASSERT_EQ(side->count(), 4);
    EXPECT_EQ(side->itemAt(0)->widget(), w.brand_ar);
    EXPECT_EQ(side->itemAt(2)->widget(), w.navigation_scroll);
    EXPECT_EQ(side->itemAt(3)->widget(), w.sidebar_location);
    EXPECT_EQ(w.sidebar->width(), 280);
    EXPECT_EQ(w.navigation_scroll->objectName(), "NavigationScroll");
    EXPECT_EQ(w.navigation_scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (QPushButton* button : w.nav_buttons + QList<QPushButton*>{w.print_prayer_times_nav_button}) {
        EXPECT_EQ(button->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        EXPECT_EQ(button->objectName(), "NavButton");
    }
    for (int i : {13, 14, 15}) {
        EXPECT_EQ(w.nav_buttons[i]->property("navTone"), w.nav_buttons[i]->property("nav_key"));
        EXPECT_TRUE(w.nav_buttons[i]->isCheckable());
        EXPECT_EQ(w.nav_buttons[i]->text(), raravu_rarive::tr("en", w.nav_buttons[i]->property("nav_key").toString()));
    }
    EXPECT_EQ(w.nav_buttons[4]->text(), "General broadcast");
    EXPECT_EQ(w.nav_buttons[5]->toolTip(), "Mixer & live broadcast");

    // The Friday page is empty until it is shown; the occasions page has no stretch, the
    // broadcast windows page ends with one.
    EXPECT_TRUE(items_of(w.friday_page).isEmpty());
    EXPECT_EQ(items_of(w.occasions_page), (QList<QWidget*>{w.occasion_card, w.occasion_setup_note}));
    EXPECT_EQ(items_of(w.broadcast_windows_page), (QList<QWidget*>{w.weekly_group, nullptr}));
    for (QLabel* note : {w.occasion_setup_note, w.generation_prerequisite}) {
        EXPECT_EQ(note->objectName(), "WorkflowNotice");
        EXPECT_TRUE(note->wordWrap());
    }
    EXPECT_TRUE(w.occasion_setup_note->text().startsWith("Choose a saved occasion"));
    auto* generation = static_cast<QBoxLayout*>(w.regenerate_daily_button->parentWidget()->layout());
    EXPECT_EQ(generation->indexOf(w.generation_prerequisite) + 1, generation->indexOf(w.regenerate_daily_button));
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             w.friday_legacy_card, w.daily_sources_label, w.daily_source_list, w.add_daily_source_button,
             w.remove_daily_source_button, w.occasion_folders_label, w.occasion_folder_list,
             w.add_occasion_folder_button, w.remove_occasion_folder_button}) {
        EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();
    }
    // The section editors stand on the general page, the page shown stays the dashboard.
    EXPECT_EQ(w.scheduled_editor->parentWidget(), w.programs_page->widget());
    EXPECT_EQ(w.stack->currentIndex(), 0);

    // The notes change language with the other studio texts.
    w.settings.language = "ar";
    w._translate_studio_extensions();
    EXPECT_TRUE(w.generation_prerequisite->text().startsWith(QString::fromUtf8("قبل إنشاء القائمة")));
}

// The sheet's own minimum sizes (text, padding and borders) must not outgrow the sizes the frame
// gives: 38 pixels for each sidebar entry, 34 by 32 for the toggle key. Hovering and checking an
// entry changes its borders but not its height.
TEST_F(WorkflowTest, TheSidebarEntriesAndTheToggleKeepTheirSizesInEveryThemeAndLanguage) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        w.resize(1280, 800);
        w.show();
        for (const auto& [theme, swaps] : THEME_PALETTES) {
            SCOPED_TRACE(theme.toStdString());
            w.settings.theme = theme;
            w._apply_theme_stylesheet();
            w.nav_buttons[9]->click();
            QApplication::processEvents();
            EXPECT_EQ(w.sidebar_toggle_button->size(), QSize(34, 32));
            for (QPushButton* button : w.nav_buttons + QList<QPushButton*>{w.print_prayer_times_nav_button}) {
                EXPECT_EQ(button->height(), 38) << button->text().toStdString();
            }
            const QWidget* column = w.navigation_scroll->widget();
            EXPECT_EQ(column->layout()->sizeHint().height(), 17 * 38 + 16 * 5);
        }
        w.close();
    }
}

TEST_F(WorkflowTest, TheNewButtonsShowTheirPagesAndTheConsoleFollowsTheIndex) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    for (int index : {13, 14, 15, 4, 5}) {
        w.nav_buttons[index]->click();
        EXPECT_EQ(w.stack->currentIndex(), index);
        for (int i = 0; i < w.nav_buttons.size(); ++i) EXPECT_EQ(w.nav_buttons[i]->isChecked(), i == index) << i;
        EXPECT_EQ(w.page_title->text(), raravu_rarive::tr("en", w.nav_buttons[index]->property("nav_key").toString()));
        // Away from the dashboard the console is compact on every page, new ones included.
        EXPECT_FALSE(w.clock_panel->isVisibleTo(w.receiver_console_shell));
        EXPECT_TRUE(w.mini_dashboard_button->isVisibleTo(w.receiver_console_shell));
    }
    EXPECT_FALSE(w.print_prayer_times_nav_button->isChecked());
    w.nav_buttons[0]->click();
    EXPECT_TRUE(w.clock_panel->isVisibleTo(w.receiver_console_shell));
}

// ---- Section pages and form drafts ---------------------------------------------------------

namespace {

struct FormValues {
    QString name, mode, prayer, source, file, before;
    int offset, gap;
    QTime time;
    bool operator==(const FormValues&) const = default;
};

FormValues read_form(const MainWindow& w) {
    return {w.fixed_group_name_input->text(),
            w.fixed_schedule_mode_combo->currentData().toString(),
            w.fixed_prayer_combo->currentData().toString(),
            w.fixed_source_combo->currentData().toString(),
            w.fixed_file_input->text(),
            w.fixed_before_mode_combo->currentData().toString(),
            w.fixed_offset_spin->value(),
            w.fixed_safety_gap_spin->value(),
            w.fixed_time_edit->time()};
}

void fill_form(MainWindow& w, const FormValues& values) {
    w.fixed_group_name_input->setText(values.name);
    select_by_data(w.fixed_schedule_mode_combo, values.mode);
    select_by_data(w.fixed_prayer_combo, values.prayer);
    select_by_data(w.fixed_source_combo, values.source);
    w.fixed_file_input->setText(values.file);
    select_by_data(w.fixed_before_mode_combo, values.before);
    w.fixed_offset_spin->setValue(values.offset);
    w.fixed_safety_gap_spin->setValue(values.gap);
    w.fixed_time_edit->setTime(values.time);
}

const FormValues AS_BUILT{"", "clock", "fajr", "file", "", "none", 10, 10, QTime(10, 0)};

}  // namespace

TEST_F(WorkflowTest, EachSectionKeepsItsUnsavedFormAndNothingIsStored) {
    MainWindow& w = open_with([](AppSettings&) {});
    QFile before_file(settings_path());
    ASSERT_TRUE(before_file.open(QIODevice::ReadOnly));
    const QByteArray before = before_file.readAll();

    EXPECT_EQ(read_form(w), AS_BUILT);
    const FormValues general{"Morning", "before_prayer", "asr", "sequence", "/srv/general", "file", 25, 12, QTime(6, 30)};
    const FormValues friday{"Khutba", "after_prayer", "dhuhr", "random", "/srv/friday", "folder_random", 5, 7,
                            QTime(13, 15)};
    fill_form(w, general);

    // A page that is no section page touches nothing.
    w._show_page(6);
    EXPECT_EQ(read_form(w), general);

    // A section shown the first time starts from the form as built; putting it back fires none
    // of the form's change signals, and the dependent inputs follow the restored mode.
    QSignalSpy mode_changes(w.fixed_schedule_mode_combo, &QComboBox::currentIndexChanged);
    QSignalSpy source_changes(w.fixed_source_combo, &QComboBox::currentIndexChanged);
    w._show_page(13);
    EXPECT_EQ(read_form(w), AS_BUILT);
    EXPECT_EQ(w._form_profile, "friday");
    EXPECT_EQ(mode_changes.count(), 0);
    EXPECT_EQ(source_changes.count(), 0);
    EXPECT_FALSE(w.fixed_time_edit->isHidden());
    EXPECT_TRUE(w.fixed_prayer_combo->isHidden());
    EXPECT_EQ(w.scheduled_editor->parentWidget(), w.friday_page->widget());
    fill_form(w, friday);

    // The occasions page with no occasion being edited has a draft of its own.
    w._show_page(14);
    EXPECT_EQ(w._form_profile, "");
    EXPECT_EQ(read_form(w), AS_BUILT);
    // The editors close the occasion page, after its card and note.
    EXPECT_EQ(items_of(w.occasions_page).mid(0, 2), (QList<QWidget*>{w.occasion_card, w.occasion_setup_note}));
    EXPECT_EQ(items_of(w.occasions_page).mid(2).back(), w.resume_note);

    w._show_page(4);
    EXPECT_EQ(read_form(w), general);
    EXPECT_TRUE(w.fixed_time_edit->isHidden());
    EXPECT_FALSE(w.fixed_prayer_combo->isHidden());
    EXPECT_EQ(w.fixed_file_input->placeholderText(), w.t("choose_group_folder"));
    w._show_page(13);
    EXPECT_EQ(read_form(w), friday);
    EXPECT_EQ(w.browse_fixed_button->text(), w.t("choose_folder"));

    // The hidden sequence folder field goes with the form too.
    EXPECT_EQ(std::count_if(w._default_profile_draft.begin(), w._default_profile_draft.end(),
                            [&w](const auto& entry) { return entry.first == w.broadcast_folder_input; }),
              1);
    EXPECT_EQ(w._default_profile_draft.size(), 13u);

    // Showing the section page already shown keeps the editors in place, before no stretch.
    const QList<QWidget*> page = items_of(w.friday_page);
    w._show_page(13);
    EXPECT_EQ(items_of(w.friday_page), page);

    QFile after_file(settings_path());
    ASSERT_TRUE(after_file.open(QIODevice::ReadOnly));
    EXPECT_EQ(after_file.readAll(), before);
}

namespace {

OccasionProgram occasion(const QString& id, const QString& name, const QString& day, const QString& folder) {
    OccasionProgram record;
    record.id = id;
    record.name = name;
    record.start_date = day;
    record.end_date = day;
    record.folders = {folder};
    return record;
}

ScheduledClip section_programme(const QString& id, const QString& profile) {
    ScheduledClip clip;
    clip.id = id;
    clip.name = id;
    clip.time = "09:00";
    clip.file = "/srv/" + id + ".mp3";
    clip.profile = profile;
    return clip;
}

QStringList listed_ids(const MainWindow& w) {
    QStringList ids;
    for (int i = 0; i < w.fixed_clips_list->count(); ++i) ids << w.fixed_clips_list->item(i)->data(Qt::UserRole).toString();
    return ids;
}

QStringList texts_of(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

}  // namespace

TEST_F(WorkflowTest, EachSectionPageEditsTheSourcesAndProgrammesOfItsOwnSection) {
    MainWindow& w = open_with([](AppSettings& s) {
        s.language = "en";
        s.daily_broadcast.content_folders = {"/srv/general"};
        s.daily_broadcast.friday_folders = {"/srv/friday"};
        // Past days: no occasion is on the air while the test runs.
        s.daily_broadcast.occasions = {occasion("eid", "Eid", "2020-05-24", "/srv/eid"),
                                       occasion("hijra", "Hijra", "2020-08-20", "/srv/hijra")};
        s.scheduled_clips = {section_programme("g", "general"), section_programme("f", "friday"),
                             section_programme("e", "eid"), section_programme("h", "hijra")};
    });
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    // The section follows the page shown; its chooser stays out of sight.
    EXPECT_TRUE(w.profile_combo->isHidden());
    EXPECT_EQ(w._selected_profile(), "general");
    EXPECT_EQ(listed_ids(w), QStringList{"g"});
    EXPECT_EQ(w.schedule_profile_label->text(), QString::fromUtf8("Scheduled programmes — General broadcast"));

    w.nav_buttons[13]->click();
    EXPECT_EQ(w.profile_sources_group->parentWidget(), w.friday_page->widget());
    EXPECT_EQ(items_of(w.friday_page), (QList<QWidget*>{w.profile_sources_group, w.scheduled_editor, w.resume_note}));
    EXPECT_EQ(w._selected_profile(), "friday");
    EXPECT_EQ(texts_of(w.profile_sources), QStringList{"/srv/friday"});
    EXPECT_EQ(listed_ids(w), QStringList{"f"});
    EXPECT_EQ(w.schedule_profile_label->text(), QString::fromUtf8("Scheduled programmes — Friday"));

    // The occasions page edits the occasion in its editor; another choice there switches the
    // form, the sources and the list at once.
    w.nav_buttons[14]->click();
    EXPECT_EQ(w._selected_profile(), w._editing_occasion_id);
    auto choose_occasion = [&w](const QString& id) { select_by_data(w.occasion_selector, id); };
    choose_occasion("hijra");
    EXPECT_EQ(w._form_profile, "hijra");
    EXPECT_EQ(w._selected_profile(), "hijra");
    EXPECT_EQ(texts_of(w.profile_sources), QStringList{"/srv/hijra"});
    EXPECT_EQ(listed_ids(w), QStringList{"h"});
    w.fixed_group_name_input->setText("Hijra draft");

    // An occasion not saved yet is no section: nothing is chosen, listed or added.
    w.new_occasion_button->click();
    EXPECT_EQ(w._form_profile, "");
    EXPECT_EQ(w.profile_combo->currentIndex(), -1);
    EXPECT_TRUE(listed_ids(w).isEmpty());
    EXPECT_TRUE(w.profile_sources->count() == 0 && w.schedule_profile_label->text().isEmpty());
    w.add_fixed_button->click();
    EXPECT_EQ(w.settings.scheduled_clips.size(), 4u);
    EXPECT_TRUE(dialogs.warnings.isEmpty());

    // Away from the occasions page a choice only refreshes the sections; it counts when the
    // page is shown again.
    w.nav_buttons[4]->click();
    choose_occasion("hijra");
    EXPECT_EQ(w._selected_profile(), "general");
    EXPECT_EQ(listed_ids(w), QStringList{"g"});
    w.nav_buttons[14]->click();
    EXPECT_EQ(w.fixed_group_name_input->text(), "Hijra draft");
    EXPECT_EQ(listed_ids(w), QStringList{"h"});

    // The caption names the section in the language chosen.
    w.settings.language = "ar";
    w._translate_workflow();
    EXPECT_EQ(w.schedule_profile_label->text(), QString::fromUtf8("البرامج المجدولة — Hijra"));
}

TEST_F(WorkflowTest, AnOccasionDeletedLeavesItsProgrammesStoredAndListedNowhere) {
    MainWindow& w = open_with([](AppSettings& s) {
        s.language = "en";
        s.daily_broadcast.enabled = false;
        s.daily_broadcast.occasions = {occasion("eid", "Eid", "2020-05-24", "/srv/eid")};
        s.scheduled_clips = {section_programme("g", "general"), section_programme("e", "eid")};
    });
    const test_support::ScriptedDialogs& dialogs = script_dialogs();
    w.nav_buttons[14]->click();
    ASSERT_EQ(listed_ids(w), QStringList{"e"});
    w.delete_occasion_button->click();
    ASSERT_TRUE(stored_settings().daily_broadcast.occasions.empty());
    // Nothing is lost: the programme stays stored and with the scheduler, which fires it only
    // on days its section is on the air.
    EXPECT_EQ(stored_settings().scheduled_clips.size(), 2u);
    EXPECT_EQ(w.scheduler->fixed_clips().size(), 2u);
    EXPECT_EQ(w.profile_combo->currentIndex(), -1);
    EXPECT_TRUE(listed_ids(w).isEmpty());
    w.nav_buttons[4]->click();
    EXPECT_EQ(listed_ids(w), QStringList{"g"});

    // Saved again under a new id, the occasion starts with no programmes of its own.
    w.nav_buttons[14]->click();
    w.occasion_name_combo->setEditText("Eid");
    w.save_occasion_button->click();
    ASSERT_EQ(stored_settings().daily_broadcast.occasions.size(), 1u);
    EXPECT_EQ(w._selected_profile(), stored_settings().daily_broadcast.occasions[0].id);
    EXPECT_TRUE(listed_ids(w).isEmpty());
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

// ---- Header notice -------------------------------------------------------------------------

TEST_F(WorkflowTest, TheCalculationNoticeTakesTheHeaderRowWhileItFits) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    HeaderNoticeLayout& layout = *w.header_notice_layout;
    QLabel* note = w.calculation_note;
    auto* row = static_cast<QHBoxLayout*>(w.header_outer->itemAt(0)->layout());
    // Before the event loop runs, the notice has not moved.
    EXPECT_FALSE(layout.stacked().has_value());
    EXPECT_TRUE(w.stack->widget(0)->isAncestorOf(note));
    EXPECT_EQ(note->objectName(), "HeaderNotice");

    QWidget* frame = w.header_outer->parentWidget();
    // Measured once the notice wears the header's style.
    QApplication::processEvents();
    ASSERT_TRUE(layout.stacked().has_value());
    int controls = 70;
    for (QWidget* control : std::initializer_list<QWidget*>{w.sidebar_toggle_button, w.page_title, w.header_city,
                                                           w.language_combo}) {
        controls += control->sizeHint().width();
    }
    const int fits = note->fontMetrics().horizontalAdvance(note->text()) + 28 + controls;
    struct Step {
        int width;
        bool stacked;
    };
    for (const Step& step : {Step{fits, false}, Step{fits - 1, true}, Step{fits + 200, false}}) {
        SCOPED_TRACE(step.width);
        // A hidden window gets its resize events only when shown: the request stands in.
        frame->resize(step.width, frame->height());
        layout.request();
        QApplication::processEvents();
        ASSERT_TRUE(layout.stacked().has_value());
        EXPECT_EQ(*layout.stacked(), step.stacked);
        EXPECT_EQ(note->wordWrap(), step.stacked);
        EXPECT_EQ(note->parentWidget(), frame);
        if (step.stacked) {
            EXPECT_EQ(w.header_outer->indexOf(note), w.header_outer->count() - 1);
            EXPECT_EQ(row->indexOf(note), -1);
        } else {
            EXPECT_EQ(row->indexOf(note), 2);
            EXPECT_EQ(row->stretch(2), 1);
            EXPECT_EQ(row->indexOf(w.page_title), 1);
            EXPECT_EQ(row->indexOf(w.header_city), 3);
        }
    }
    // The dashboard no longer holds it; a refresh that keeps the place shows a hidden notice.
    EXPECT_FALSE(w.stack->widget(0)->isAncestorOf(note));
    note->hide();
    layout.request();
    QApplication::processEvents();
    EXPECT_FALSE(note->isHidden());
}

TEST_F(WorkflowTest, TheCalculationNoticeIsInTheHeaderWhenTheWindowFirstShows) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    QLabel* note = w.calculation_note;
    auto* row = static_cast<QHBoxLayout*>(w.header_outer->itemAt(0)->layout());
    // Placed as the window shows, before any pass of the event loop could paint it on the
    // dashboard and move it afterwards.
    w.show();
    ASSERT_TRUE(w.header_notice_layout->stacked().has_value());
    EXPECT_FALSE(w.stack->widget(0)->isAncestorOf(note));
    EXPECT_EQ(note->parentWidget(), w.header_outer->parentWidget());
    EXPECT_EQ(row->indexOf(note) != -1, !*w.header_notice_layout->stacked());
    EXPECT_FALSE(note->isHidden());
}

// ---- Mode lamp -----------------------------------------------------------------------------

TEST(ModeLED, DarkLensLitGlowAndFixedSize) {
    ModeLED lamp("#35ef73");
    EXPECT_EQ(lamp.size(), QSize(20, 20));
    EXPECT_EQ(lamp.minimumSize(), lamp.maximumSize());

    const QImage dark = test_support::render_at(lamp, QSize(20, 20));
    // No glow outside the lens, and a dim rim inside it.
    EXPECT_EQ(dark.pixelColor(2, 10).alpha(), 0);
    EXPECT_EQ(dark.pixelColor(10, 2).alpha(), 0);
    EXPECT_LT(dark.pixelColor(13, 13).value(), 60);

    EXPECT_EQ(test_support::paints_during(lamp, [&] { lamp.set_active(true); }), 1);
    EXPECT_EQ(test_support::paints_during(lamp, [&] { lamp.set_active(true); }), 0);
    const QImage lit = test_support::render_at(lamp, QSize(20, 20));
    // The glow fades towards the edge and has faded out at it.
    EXPECT_GT(lit.pixelColor(2, 10).alpha(), 0);
    EXPECT_LT(lit.pixelColor(2, 10).alpha(), lit.pixelColor(3, 10).alpha());
    EXPECT_EQ(lit.pixelColor(0, 0).alpha(), 0);
    // The lens shows its own colour between the highlight and the rim.
    const QColor middle = lit.pixelColor(11, 11);
    EXPECT_GT(middle.green(), middle.red() + 60);
    EXPECT_GT(middle.value(), dark.pixelColor(11, 11).value() + 80);
}

// ---- Texts and roles -----------------------------------------------------------------------

TEST_F(WorkflowTest, TooltipsFollowTheLanguageAndButtonsTakeRolesByMemberName) {
    MainWindow& w = open();
    struct Case {
        const char* language;
        const char* city;
        const char* automatic;
    };
    for (const Case& c : {Case{"ar", "اضغط لاختيار الدولة والمحافظة والمدينة", "تشغيل القوائم آلياً"},
                          Case{"en", "Choose country, region and city", "Automatic playlist operation"},
                          Case{"ur", "Choose country, region and city", "Automatic playlist operation"}}) {
        SCOPED_TRACE(c.language);
        w.settings.language = c.language;
        w._translate_workflow();
        EXPECT_EQ(w.header_city->toolTip(), QString::fromUtf8(c.city));
        EXPECT_EQ(w.header_city->accessibleName(), w.header_city->toolTip());
        EXPECT_EQ(w.auto_mode_led->toolTip(), QString::fromUtf8(c.automatic));
        EXPECT_EQ(w.auto_mode_led->accessibleName(), QString::fromUtf8(c.automatic));
        ASSERT_FALSE(w._system_controls.empty());
        for (const auto& controls : w._system_controls) {
            EXPECT_FALSE(controls.mute->toolTip().isEmpty());
            EXPECT_TRUE(controls.mute->accessibleName().isEmpty());
        }
    }
    EXPECT_EQ(w.manual_mode_led->toolTip(), "Manual playlist operation");

    auto role = [](QPushButton* button) { return button->property("actionRole").toString(); };
    EXPECT_EQ(role(w.remove_fixed_button), "remove");
    EXPECT_EQ(role(w.clear_playlist_button), "remove");
    // The name decides, not the object name "Secondary".
    EXPECT_EQ(w.clear_manual_times_button->objectName(), "Secondary");
    EXPECT_EQ(role(w.clear_manual_times_button), "remove");
    EXPECT_EQ(role(w.delete_occasion_button), "remove");
    EXPECT_EQ(role(w.add_fixed_button), "add");
    EXPECT_EQ(role(w.new_occasion_button), "add");
    EXPECT_EQ(role(w.browse_fixed_button), "edit");
    EXPECT_EQ(role(w.choose_broadcast_folder_button), "edit");
    EXPECT_EQ(role(w.save_commands_button), "edit");
    // Keys of the sidebar and the console and the generate button keep their own looks.
    EXPECT_EQ(role(w.regenerate_daily_button), "");
    EXPECT_EQ(role(w.sidebar_toggle_button), "");
    EXPECT_EQ(role(w.play_button), "");
    for (QPushButton* button : w.nav_buttons) EXPECT_EQ(role(button), "");
    EXPECT_TRUE(w.fixed_clips_list->alternatingRowColors());
    EXPECT_TRUE(w.timeline_tree->alternatingRowColors());
    EXPECT_TRUE(w.daily_source_list->alternatingRowColors());
}
