/*
 * Rearranges the finished main window into section pages and lets the general, Friday and occasion
 * pages share one set of editors. The frame step adds placeholder pages and navigation keys; the
 * page step then fills those places, moves cards into them and opens the general page. From then
 * on, activating a section page stores the form of the section being left, restores that of the
 * new one and moves the shared editors into the page's body. _workflow_ready holds back
 * activation, occasion updates and translation until the pages are built.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/window/header_notice_layout.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace raravu_rarive {

namespace {

// Positions in the window's page stack, used for navigation keys as well. GENERAL_PAGE and the two
// after it must agree with the keys of PROFILE_PAGES, which repeats them as literals.
constexpr int GENERAL_PAGE = 4;
// Holds only if the stack has exactly thirteen pages, 0 to 12, when _build_workflow_frame appends
// the section pages; they then become 13, 14 and 15.
constexpr int FRIDAY_PAGE = 13;
constexpr int OCCASIONS_PAGE = 14;
// The section pages after the navigation's own, from FRIDAY_PAGE on.
constexpr const char* SECTION_PAGE_KEYS[]{"friday_page", "occasions_page", "broadcast_windows_page"};
// The print key has no page of its own and is placed directly below this page's key in the
// sidebar.
constexpr int CALCULATOR_PAGE = 7;

// The sidebar from top to bottom, as indices into nav_buttons. It names each of 0 to 15 once: a
// key left out would stay out of the new column, and an index past the list would be out of range.
// Only the display order changes; page numbers stay as they are.
const std::array<int, 16> WORKFLOW_ORDER{0, 1, 4, 13, 14, 15, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12};

// The casts are unchecked: the page must already have a content widget whose layout is a
// QVBoxLayout.
QVBoxLayout* body_layout(QScrollArea* page) {
    return static_cast<QVBoxLayout*>(page->widget()->layout());
}

// The push buttons the window holds, under the names by which it holds them: the roles of the
// style sheet follow those names.
struct ButtonMember {
    const char* name;
    // A pointer to member, not the button itself, so the table can be constant and the button is
    // looked up in the window at the time of use.
    QPushButton* MainWindow::*member;
};
// Name and member come from the same token, so they cannot drift apart. Renaming a member can
// therefore change its button's role.
#define BUTTON(member) ButtonMember{#member, &MainWindow::member}
const ButtonMember BUTTON_MEMBERS[]{
    BUTTON(print_prayer_times_nav_button),   BUTTON(sidebar_toggle_button),
    BUTTON(header_city),                     BUTTON(live_quick_button),
    BUTTON(prev_button),                     BUTTON(play_button),
    BUTTON(stop_button),                     BUTTON(next_button),
    BUTTON(mini_dashboard_button),           BUTTON(scheduled_play_button),
    BUTTON(scheduled_stop_button),           BUTTON(live_toggle_button),
    BUTTON(mixer_apply_preset_button),       BUTTON(mixer_save_preset_button),
    BUTTON(mixer_delete_preset_button),      BUTTON(mixer_reset_bus_button),
    BUTTON(add_daily_source_button),         BUTTON(remove_daily_source_button),
    BUTTON(choose_separator_folder_button),  BUTTON(clear_separator_folder_button),
    BUTTON(choose_morning_folder_button),    BUTTON(clear_morning_folder_button),
    BUTTON(restore_morning_builtin_button),  BUTTON(choose_evening_folder_button),
    BUTTON(clear_evening_folder_button),     BUTTON(restore_evening_builtin_button),
    BUTTON(choose_night_folder_button),      BUTTON(clear_night_folder_button),
    BUTTON(restore_night_builtin_button),    BUTTON(add_friday_source_button),
    BUTTON(remove_friday_source_button),     BUTTON(choose_transition_folder_button),
    BUTTON(clear_transition_folder_button),  BUTTON(restore_transition_builtin_button),
    BUTTON(new_occasion_button),             BUTTON(add_occasion_folder_button),
    BUTTON(remove_occasion_folder_button),   BUTTON(save_occasion_button),
    BUTTON(delete_occasion_button),          BUTTON(regenerate_daily_button),
    BUTTON(sync_now_button),                 BUTTON(add_audio_button),
    BUTTON(add_folder_button),               BUTTON(remove_track_button),
    BUTTON(clear_playlist_button),           BUTTON(choose_broadcast_folder_button),
    BUTTON(reset_sequence_button),           BUTTON(browse_fixed_button),
    BUTTON(add_fixed_button),                BUTTON(browse_fixed_before_button),
    BUTTON(browse_fixed_after_button),       BUTTON(remove_fixed_button),
    BUTTON(stop_adhan_button),               BUTTON(apply_manual_times_button),
    BUTTON(clear_manual_times_button),       BUTTON(use_city_button),
    BUTTON(add_city_button),                 BUTTON(run_command_button),
    BUTTON(save_commands_button),            BUTTON(power_schedule_button),
    BUTTON(power_cancel_button),             BUTTON(hourly_chime_test_short_button),
    BUTTON(hourly_chime_test_long_button),
};
#undef BUTTON

// Keys of the console and the sidebar, whose looks are their own whatever their names say.
const QStringList UNROLED_BUTTONS{
    QStringLiteral("NavButton"),         QStringLiteral("GenerateNowButton"), QStringLiteral("PlayButton"),
    QStringLiteral("ConsoleTransportKey"), QStringLiteral("DeckTransportKey"), QStringLiteral("EventTransportKey"),
    QStringLiteral("LiveButton"),        QStringLiteral("LiveTakeoverButton"), QStringLiteral("MiniDashboardButton"),
    QStringLiteral("SidebarToggle"),
};

// The first matching prefix decides, and the underscore is part of it. For example,
// clear_playlist_button gives "remove", add_city_button gives "add" and
// choose_morning_folder_button gives "edit", while reset_sequence_button matches nothing and gets
// an empty role, which leaves its look alone.
QString role_of(const QString& name) {
    auto starts = [&name](std::initializer_list<const char*> prefixes) {
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [&name](const char* prefix) { return name.startsWith(QLatin1String(prefix)); });
    };
    if (starts({"remove_", "delete_", "clear_"})) return QStringLiteral("remove");
    if (starts({"add_", "new_"})) return QStringLiteral("add");
    if (starts({"save_", "apply_", "edit_", "choose_", "browse_"})) return QStringLiteral("edit");
    return {};
}

// The line edits inside spin boxes, time edits and combo boxes belong to those widgets.
bool is_own_line_edit(const QWidget* widget) {
    // Only the direct parent counts. qobject_cast gives null for a null parent, so a line edit
    // without a parent passes as an independent one.
    const QWidget* parent = widget->parentWidget();
    return qobject_cast<const QLineEdit*>(widget) && !qobject_cast<const QSpinBox*>(parent) &&
           !qobject_cast<const QTimeEdit*>(parent) && !qobject_cast<const QComboBox*>(parent);
}

}  // namespace

// Links a page to the section whose form it shows; pages not listed leave the shared editors where
// they are. "occasion" is only a marker, which _activate_profile_page replaces with the id of the
// occasion being edited.
const std::map<int, QString> WorkflowUI::PROFILE_PAGES{
    {4, QStringLiteral("general")}, {13, QStringLiteral("friday")}, {14, QStringLiteral("occasion")}};

// Valid because MainWindow derives from WorkflowUI. The cast is unchecked, so it must not be used
// before the MainWindow part of the object has been constructed.
MainWindow& WorkflowUI::_window() { return static_cast<MainWindow&>(*this); }
const MainWindow& WorkflowUI::_window() const { return static_cast<const MainWindow&>(*this); }

// ---- The rearrangement, once at construction -------------------------------------------------

void WorkflowUI::_build_workflow_frame() {
    MainWindow& w = _window();
    // The notice joins the header first: the page title it shares the row with is set later.
    header_notice_layout =
        new HeaderNoticeLayout(w, static_cast<QHBoxLayout*>(w.header_outer->itemAt(0)->layout()), w.header_outer);

    w.sidebar->setFixedWidth(280);
    for (const char* key : SECTION_PAGE_KEYS) {
        // The placeholder claims its index now, and the click handler below captures that index by
        // value. The pages put in later must take the same places, or the key would open another
        // page.
        const int index = w.stack->addWidget(w._placeholder_page(QString::fromLatin1(key)));
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("NavButton"));
        button->setCheckable(true);
        button->setProperty("nav_key", QString::fromLatin1(key));
        button->setProperty("navTone", QString::fromLatin1(key));
        button->setIcon(navigation_icon(QString::fromLatin1(key)));
        button->setIconSize(QSize(22, 22));
        connect(button, &QPushButton::clicked, this, [this, index] { _window()._show_page(index); });
        // Appending in step with the stack keeps a key's position in nav_buttons equal to its
        // page's index, which _rebuild_sidebar relies on.
        w.nav_buttons.append(button);
    }
    // The two keep the tones and icons of their former keys.
    w.nav_buttons[4]->setProperty("nav_key", QStringLiteral("general_broadcast_page"));
    // Only nav_key changes, so the caption key is new while navTone and the icon stay as first
    // set.
    w.nav_buttons[5]->setProperty("nav_key", QStringLiteral("mixer_navigation"));
    // Comes after the loop because the order reaches up to index 15, the last key added above.
    _rebuild_sidebar();
}

// Runs after _build_workflow_frame, whose placeholders it fills. The Friday page starts with no
// cards of its own; the shared editors move in when it is activated.
void WorkflowUI::_build_workflow_pages() {
    MainWindow& w = _window();
    QVBoxLayout* occasions_layout = nullptr;
    QVBoxLayout* windows_layout = nullptr;
    friday_page = w._scroll_page().first;
    std::tie(occasions_page, occasions_layout) = w._scroll_page();
    std::tie(broadcast_windows_page, windows_layout) = w._scroll_page();
    int index = FRIDAY_PAGE;
    // The pages must stand in the order of SECTION_PAGE_KEYS: Friday goes to 13, occasions to 14
    // and broadcast windows to 15.
    for (QScrollArea* page : {friday_page, occasions_page, broadcast_windows_page}) w._hold_page(index++, page);

    // The per-section source editor takes over the folder rows of the daily and occasion cards.
    w.friday_legacy_card->hide();
    for (QWidget* widget : std::initializer_list<QWidget*>{
             w.daily_sources_label, w.daily_source_list, w.add_daily_source_button, w.remove_daily_source_button,
             w.occasion_folders_label, w.occasion_folder_list, w.add_occasion_folder_button,
             w.remove_occasion_folder_button}) {
        // Hidden, not deleted: the window's members still point to them. A widget hidden
        // explicitly stays hidden when its parent is shown.
        widget->hide();
    }
    // The section now follows the page shown.
    w.profile_combo->hide();

    QVBoxLayout* builder_layout = body_layout(w.playlist_builder_page);
    // Each card leaves its old layout before the new one takes it, and adding it there also gives
    // it the new page's content widget as parent.
    builder_layout->removeWidget(w.occasion_card);
    occasions_layout->addWidget(w.occasion_card);
    builder_layout->removeWidget(w.weekly_group);
    windows_layout->addWidget(w.weekly_group);
    windows_layout->addStretch(1);

    occasion_setup_note = w._label(
        new QLabel,
        QStringLiteral("اختر مناسبة محفوظة، أو حدّد اسم المناسبة ومدتها واضغط حفظ، ثم أضف موادها وفواصلها وبرامجها أدناه."),
        QStringLiteral("Choose a saved occasion, or enter a name and dates and save it; then add its content, separators "
                       "and programmes below."));
    occasion_setup_note->setWordWrap(true);
    occasion_setup_note->setObjectName(QStringLiteral("WorkflowNotice"));
    occasions_layout->addWidget(occasion_setup_note);

    generation_prerequisite = w._label(
        new QLabel,
        QStringLiteral("قبل إنشاء القائمة آلياً، أضف مكتباتك الصوتية وحدّد أيام وساعات البث في مواعيد التشغيل اليومية "
                       "والأسبوعية، أو اختر البث طوال اليوم."),
        QStringLiteral("Before generating a playlist automatically, add your audio libraries and set the daily and weekly "
                       "broadcast days and hours, or choose 24-hour broadcasting."));
    generation_prerequisite->setWordWrap(true);
    generation_prerequisite->setObjectName(QStringLiteral("WorkflowNotice"));
    auto* generation_box = static_cast<QBoxLayout*>(w.regenerate_daily_button->parentWidget()->layout());
    // Inserting at the button's own index puts the note directly before it. Were the button not a
    // direct item of this layout, indexOf would give -1 and the note would go to the end.
    generation_box->insertWidget(generation_box->indexOf(w.regenerate_daily_button), generation_prerequisite);

    // Fridays draw on the Friday page alone: the general page says so while that page is empty.
    w.friday_content_note = new QLabel;
    w.friday_content_note->setObjectName(QStringLiteral("WorkflowNotice"));
    // Plain text keeps Qt from reading anything in the note as markup, whatever is set later.
    w.friday_content_note->setTextFormat(Qt::PlainText);
    w.friday_content_note->setWordWrap(true);
    w.friday_content_note->hide();
    // Index 0 keeps the note first on the page; _activate_profile_page inserts the shared editors
    // at the end of the body.
    body_layout(static_cast<QScrollArea*>(w._page(GENERAL_PAGE)))->insertWidget(0, w.friday_content_note);

    _profile_form_drafts.clear();
    _form_profile = QStringLiteral("general");
    // Read while the form is still untouched, because this draft is what a section shows when it
    // is first opened.
    _default_profile_draft = _read_schedule_draft();
    // Must be set before the next line, since activation returns at once without it. As the form
    // already belongs to "general", that first activation swaps no draft and only places the
    // editors.
    _workflow_ready = true;
    _activate_profile_page(GENERAL_PAGE);
}

void WorkflowUI::_rebuild_sidebar() {
    MainWindow& w = _window();
    auto* side = static_cast<QVBoxLayout*>(w.sidebar->layout());
    // removeWidget only ends the layout's hold on a key; the key itself lives on and gets its new
    // parent when the column takes it.
    for (QPushButton* button : w.nav_buttons) side->removeWidget(button);
    side->removeWidget(w.print_prayer_times_nav_button);
    // Only the brand and the location line stay: the spacing and the stretch go.
    for (int i = side->count() - 1; i >= 0; --i) {
        // Counting down keeps the remaining indices right as items are taken out. takeAt hands
        // over ownership, so the spacer has to be deleted here.
        if (side->itemAt(i)->spacerItem()) delete side->takeAt(i);
    }

    auto* column = new QWidget;
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 3, 0);
    column_layout->setSpacing(5);
    navigation_order = WORKFLOW_ORDER;
    // A long caption is elided inside the fixed sidebar instead of widening it.
    auto fit = [](QPushButton* button) {
        // The Ignored policy leaves the caption's width out of the size hint, so the column's
        // width decides how wide a key is.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setMinimumHeight(38);
    };
    for (int index : navigation_order) {
        QPushButton* button = w.nav_buttons[index];
        fit(button);
        button->setMinimumWidth(0);
        column_layout->addWidget(button);
        if (index == CALCULATOR_PAGE) {
            fit(w.print_prayer_times_nav_button);
            column_layout->addWidget(w.print_prayer_times_nav_button);
        }
    }
    column_layout->addStretch(1);

    navigation_scroll = new QScrollArea;
    navigation_scroll->setObjectName(QStringLiteral("NavigationScroll"));
    // Lets the column follow the width of the viewport; with its minimum width at 0 it never needs
    // the horizontal bar switched off below.
    navigation_scroll->setWidgetResizable(true);
    navigation_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    navigation_scroll->setWidget(column);
    column->setMinimumWidth(0);
    // With the spacers gone, the two remaining items hold places 0 and 1, so the scroll area goes
    // below them. Its stretch of 1 gives it the height that is left.
    side->insertWidget(2, navigation_scroll, 1);
}

// ---- Section pages and form drafts -----------------------------------------------------------

WorkflowUI::FormDraft WorkflowUI::_read_schedule_draft() const {
    FormDraft draft;
    // The search covers nested children too. Only combos, time edits, integer spin boxes and
    // independent line edits are recorded; other kinds of widget are not part of a draft.
    for (QWidget* widget : _window().scheduled_editor->findChildren<QWidget*>()) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Stores the item's data rather than its index, so the choice can be found again after
            // the items have been reordered.
            draft.emplace_back(widget, combo->currentData());
        } else if (auto* time = qobject_cast<QTimeEdit*>(widget)) {
            draft.emplace_back(widget, time->time());
        } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            draft.emplace_back(widget, spin->value());
        } else if (is_own_line_edit(widget)) {
            draft.emplace_back(widget, static_cast<QLineEdit*>(widget)->text());
        }
    }
    return draft;
}

void WorkflowUI::_restore_schedule_draft(const QString& profile) {
    // Opening the same section again leaves the form as typed, rather than putting an older draft
    // over it.
    if (_form_profile == profile) return;
    // The form must be stored under the section being left before anything overwrites it. Going
    // from general to Friday for the first time stores the general form and shows the default
    // draft; going back stores the Friday form and restores the general one.
    _profile_form_drafts[_form_profile] = _read_schedule_draft();
    const auto stored = _profile_form_drafts.find(profile);
    const FormDraft draft = stored != _profile_form_drafts.end() ? stored->second : _default_profile_draft;
    for (const auto& [widget, value] : draft) {
        if (!widget) continue;
        // Without the blocker, each value set would run its handler on a form half old and half
        // new.
        const QSignalBlocker blocker(widget.data());
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            select_by_data(combo, value);
        } else if (auto* time = qobject_cast<QTimeEdit*>(widget)) {
            time->setTime(value.toTime());
        } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            spin->setValue(value.toInt());
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            line->setText(value.toString());
        }
    }
    _form_profile = profile;
    MainWindow& w = _window();
    // These two stand in for the blocked signals: they run once, after all values are in place and
    // _form_profile names the new section.
    w._fixed_schedule_mode_changed();
    w._fixed_source_changed();
}

void WorkflowUI::_activate_profile_page(int index) {
    const auto page = PROFILE_PAGES.find(index);
    // Other pages return here, so the editors stay on the last section page shown until another
    // one is activated.
    if (!_workflow_ready || page == PROFILE_PAGES.end()) return;
    MainWindow& w = _window();
    // On the occasions page the section is the occasion being edited: none while a new one is
    // entered, and then no section is chosen.
    const QString section = page->second == QStringLiteral("occasion") ? w._editing_occasion_id : page->second;
    _restore_schedule_draft(section);
    {
        const QSignalBlocker blocker(w.profile_combo);
        // findData gives -1 for a section the combo does not list, and index -1 clears the
        // selection. The combo is hidden but still carries the current section; the blocker keeps
        // its change handler from running in the middle of the switch.
        w.profile_combo->setCurrentIndex(w.profile_combo->findData(section));
    }

    QVBoxLayout* body = body_layout(static_cast<QScrollArea*>(w._page(index)));
    for (QWidget* editor : std::initializer_list<QWidget*>{w.profile_sources_group, w.scheduled_editor, w.resume_note}) {
        // These widgets exist once and travel between pages. Leaving the old layout first also
        // makes a repeated activation of the same page put them back in the same order.
        if (QWidget* parent = editor->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(editor);
        int position = body->count();
        // Keeps a closing stretch last. In a body of one card and a stretch, count is 2 and item 1
        // is a spacer, so the first editor goes to 1; the next finds count 3 and goes to 2, which
        // preserves the order of the list.
        if (position > 0 && body->itemAt(position - 1)->spacerItem()) --position;
        body->insertWidget(position, editor);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        editor->show();
    }
    // Takes no section as an argument, so it comes last, when the form and the combo both stand on
    // the new one.
    w._load_profile_sources();
}

void WorkflowUI::_occasion_context_changed() {
    if (!_workflow_ready) return;
    MainWindow& w = _window();
    // The choices are refreshed first so that activation can find a newly saved occasion in the
    // combo. The page is activated only while it is the one shown; otherwise the shared editors
    // would be pulled away from another section page.
    w._refresh_profile_choices();
    if (w.stack->currentIndex() == OCCASIONS_PAGE) _activate_profile_page(OCCASIONS_PAGE);
}

// ---- Texts and roles -------------------------------------------------------------------------

void WorkflowUI::_translate_workflow() {
    // The notes and header layout used below exist only once the build is complete; an earlier
    // language change has nothing to do here.
    if (!_workflow_ready) return;
    MainWindow& w = _window();
    const bool arabic = w.language() == QStringLiteral("ar");
    // Any language other than Arabic gets the English text.
    auto text = [arabic](const char* ar, const char* en) { return QString::fromUtf8(arabic ? ar : en); };
    w.header_city->setToolTip(text("اضغط لاختيار الدولة والمحافظة والمدينة", "Choose country, region and city"));
    // Screen readers get the same words as the tooltip, so the two are always set together.
    w.header_city->setAccessibleName(w.header_city->toolTip());
    const QString mute = text("كتم أصوات النظام والبرامج الأخرى مع استمرار صوت دازارو",
                              "Mute system and other applications while keeping DAZARO audible");
    for (const StudioExtensions::SystemControls& controls : w._system_controls) controls.mute->setToolTip(mute);
    const std::pair<ModeLED*, QString> lamps[]{
        {w.auto_mode_led, text("تشغيل القوائم آلياً", "Automatic playlist operation")},
        {w.manual_mode_led, text("تشغيل القوائم يدوياً", "Manual playlist operation")}};
    for (const auto& [lamp, caption] : lamps) {
        lamp->setToolTip(caption);
        lamp->setAccessibleName(caption);
    }
    header_notice_layout->request();
    // The caption of the programme list names its section in the new language.
    w._load_profile_sources();
    _colour_workflow_controls();
}

void WorkflowUI::_colour_workflow_controls() {
    MainWindow& w = _window();
    for (const ButtonMember& entry : BUTTON_MEMBERS) {
        QPushButton* button = w.*entry.member;
        // A button not yet made is null and is skipped. The exclusion goes by object name, while
        // the role goes by member name.
        if (!button || UNROLED_BUTTONS.contains(button->objectName())) continue;
        const QString role = role_of(QLatin1String(entry.name));
        if (role.isEmpty()) continue;
        button->setProperty("actionRole", role);
        // Qt does not re-evaluate style sheet rules when a dynamic property changes; unpolish
        // followed by polish makes the new actionRole take effect. Repeating this after each
        // translation gives the same result.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
    // Applies to each item view found at the time of the call; one created later gets its
    // alternating rows at the next call.
    for (QAbstractItemView* view : w._all_children<QAbstractItemView>()) view->setAlternatingRowColors(true);
}

}  // namespace raravu_rarive
