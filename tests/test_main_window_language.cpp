/*
 * Tests the main window from the outside: switching its language, its clock tick, its styling and
 * its two customiser popups. For the language pass, helpers walk the widgets, gather the texts
 * they show and the values the operator set, and compare these with the catalogues and with a
 * snapshot taken before the first switch. Changes are mostly made through the window's own
 * controls, then checked on screen, in the live settings and in the settings read back from
 * storage. Modal dialogs and popups block the call that opens them, so a zero-delay timer must be
 * queued before that call to inspect and close them from inside. Colour choices come from a
 * scripted dialog object that the window owns while the test keeps a plain pointer to it.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/settings/languages.h"
#include "raravu_rarive/settings/styles.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/clock_customiser.h"
#include "raravu_rarive/window/prayer_card_customiser.h"
#include "support/window_fixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

using namespace raravu_rarive;

namespace {

using LanguageTest = test_support::WindowTest;

// Reads the given fields as wall time in UTC, so the instant does not depend on the zone of the
// computer running the test. Months and days count from 1.
DateTime language_utc(int year, int month, int day, int hour, int minute, int second = 0) {
    return DateTime::from_wall(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// Answers the window's dialogs from a script and records what they were asked.
class LanguageDialogs : public WindowDialogs {
public:
    // The overrides return at once instead of opening a modal box, so a test can go on and read
    // the recorded text.
    void warning(QWidget*, const QString&, const QString& text) override { warnings.append(text); }
    void information(QWidget*, const QString& title, const QString& text) override {
        // Title and text are joined into one entry, so a single comparison covers both.
        informations.append(title + " | " + text);
    }
    QColor colour(QWidget* parent, const QColor& initial, const QString& title) override {
        // The request is recorded before an answer is picked, so a cancelled choice leaves an
        // entry too. The starting colour is kept as its "#rrggbb" name.
        colour_requests.append({parent, initial.name(), title});
        // Answers are used up from the front, and an empty script gives an invalid QColor, which
        // stands for a cancelled dialog.
        return colours.isEmpty() ? QColor() : colours.takeFirst();
    }
    struct Request {
        QWidget* parent;
        QString initial;
        QString title;
    };
    QStringList warnings;
    QStringList informations;
    QList<QColor> colours;  // each answer in turn; none left is a cancel
    QList<Request> colour_requests;
};

// Gives the window a scripted set of dialogs and returns a borrowed pointer to it. The window owns
// the object, so the pointer holds good until the window goes or its dialogs are replaced.
LanguageDialogs* colour_script(MainWindow& w) {
    auto dialogs = std::make_unique<LanguageDialogs>();
    // The pointer has to be taken before the move, because the unique_ptr is empty afterwards.
    LanguageDialogs* raw = dialogs.get();
    w.dialogs = std::move(dialogs);
    return raw;
}

// ---- What the window shows ------------------------------------------------------------------

// Every widget of the window, the few that the window owns outside any parent included.
QList<QWidget*> every_widget(MainWindow& w) {
    // The search is recursive but follows parent links, so a widget without a parent in this
    // window is not found. Those are added below, and the check for presence keeps one that does
    // have a parent here from being listed twice.
    QList<QWidget*> widgets = w.findChildren<QWidget*>();
    for (QWidget* loose : std::initializer_list<QWidget*>{
             w.page_subtitle.get(), w.shuffle_check.get(), w.repeat_label.get(), w.repeat_combo.get(),
             w.volume_caption.get(), w.scheduled_volume_label.get()}) {
        if (!widgets.contains(loose)) widgets.append(loose);
    }
    return widgets;
}

// Each text a widget shows or announces, with where it sits ("&" of a caption read as shown).
std::vector<std::pair<QString, QString>> shown_texts(MainWindow& w) {
    std::vector<std::pair<QString, QString>> texts;
    auto add = [&](QWidget* widget, const char* what, const QString& text) {
        // Empty texts and single characters are dropped, so a one-character symbol on a button
        // never counts as a text to translate.
        if (text.size() < 2) return;
        const QString place = widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName() +
                              QStringLiteral(" ") + QString::fromLatin1(what);
        // A literal ampersand is doubled in captions: "A && B" is shown as "A & B" and must be
        // compared in that form. A single "&" is left as it stands.
        texts.emplace_back(place, QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")));
    };
    for (QWidget* widget : every_widget(w)) {
        add(widget, "tool tip", widget->toolTip());
        add(widget, "accessible name", widget->accessibleName());
        // These are separate checks rather than an else chain, because a widget adds its caption
        // or placeholder on top of its tool tip and accessible name.
        if (auto* label = qobject_cast<QLabel*>(widget)) add(widget, "text", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(widget, "text", button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) add(widget, "placeholder", edit->placeholderText());
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) add(widget, "placeholder", edit->placeholderText());
        if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) add(widget, "tab", tabs->tabText(i));
        }
        if (auto* tree = qobject_cast<QTreeView*>(widget)) {
            // A tree without a model has no header sections, so the loop body, which uses the
            // model, does not run for it.
            for (int i = 0; i < tree->header()->count(); ++i) {
                add(widget, "header", tree->model()->headerData(i, Qt::Horizontal).toString());
            }
        }
        // The language list names each language in its own words, and the Adhan command lists
        // keep the fixed texts of their builder.
        const std::initializer_list<QWidget*> fixed{w.language_combo, w.before_action_combo, w.after_action_combo};
        // A widget that is no combo gives null and stops the condition before the search of the
        // fixed lists.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && std::find(fixed.begin(), fixed.end(), combo) == fixed.end()) {
            for (int i = 0; i < combo->count(); ++i) add(widget, "item", combo->itemText(i));
        }
    }
    // The other minutes boxes keep the unit their builder gives them.
    add(w.night_offset_spin, "suffix", w.night_offset_spin->suffix().trimmed());
    // Actions are not widgets, so the walk above cannot reach the tray menu's entries.
    for (QAction* action : {w.tray_show_action, w.tray_quit_action}) {
        if (action->text().size() >= 2) texts.emplace_back("tray action", QString(action->text()).replace("&&", "&"));
    }
    // The window is not among its own children, so its title needs a line of its own.
    add(&w, "title", w.windowTitle());
    return texts;
}

// Every catalogue text of a language that needs no values, each once.
std::set<QString> catalogue_texts(const QString& language) {
    std::set<QString> texts;
    // The English keys serve as the key list for each language. Where a language lacks a text, the
    // fallback that tr returns goes into the set, so a fallback shared by two languages is in both
    // sets.
    for (const QString& key : EN.keys()) {
        const QString text = raravu_rarive::tr(language, key);
        // A text with placeholders is shown with its values filled in and would not equal the
        // catalogue's template, so it cannot be matched here.
        if (placeholder_names(text).isEmpty()) texts.insert(text);
    }
    return texts;
}

// What the operator has set: every control's value and selection.
std::map<QWidget*, QString> control_values(MainWindow& w) {
    // The result is keyed by widget address, so two snapshots can be compared only while the same
    // window is alive.
    std::map<QWidget*, QString> values;
    for (QWidget* widget : every_widget(w)) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Index and data are both kept, so a reordered list and a changed choice are each
            // noticed. The visible label is left out because it is meant to change with the
            // language.
            values[widget] = QString::number(combo->currentIndex()) + " " + combo->currentData().toString();
        } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            values[widget] = QString::number(spin->value());
        } else if (auto* real = qobject_cast<QDoubleSpinBox*>(widget)) {
            values[widget] = QString::number(real->value());
        } else if (auto* time = qobject_cast<QDateTimeEdit*>(widget)) {
            values[widget] = time->dateTime().toString(Qt::ISODate);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // A button that cannot be checked reads as "unchecked" in both snapshots, so it does
            // no harm to include it.
            values[widget] = button->isChecked() ? "checked" : "unchecked";
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
            // Scroll bars are sliders to Qt as well, so a scroll position that jumps during a
            // switch also shows up as a moved control.
            values[widget] = QString::number(slider->value());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !qobject_cast<QAbstractSpinBox*>(edit->parent())) {
            // The line edit inside a spin box is passed over: its text includes the suffix, which
            // may change with the language, and the box's value is already recorded above.
            values[widget] = edit->text();
        }
    }
    values.erase(w.language_combo);  // the one control the switch itself moves
    // The built-in Adhan lead-in is named in the language; its mode is the choice that stays.
    for (const auto& [prayer, input] : w.adhan_before_source_inputs) {
        // A lead-in in any other mode holds the operator's own source, so its text stays in the
        // comparison. The at() call needs a mode combo for each prayer that has a source input.
        if (w.adhan_before_mode_combos.at(prayer)->currentData().toString() == "builtin") values.erase(input);
    }
    // The page stack matches none of the types above, so the shown page is added by hand.
    values[w.stack] = QString::number(w.stack->currentIndex());
    return values;
}

// Takes its own copy of the document, so the caller's stays whole. With the language key gone, two
// documents are equal when the other settings are.
Json without_language(Json document) {
    document.erase("language");
    return document;
}

}  // namespace

// ---- The language pass ---------------------------------------------------------------------

TEST_F(LanguageTest, EveryLanguageReplacesEveryTextOfThePreviousOne) {
    MainWindow& w = open();
    w.resize(1450, 820);
    w._show_page(5);
    // The snapshots must come after the change of page, since they hold the page index and the
    // checked state of the navigation buttons.
    const std::map<QWidget*, QString> values = control_values(w);
    const Json stored = without_language(w.settings.to_dict());

    std::vector<QString> order;
    for (const LanguageEntry& entry : LANGUAGES) order.push_back(entry.code);
    // Arabic is added again at the end, so the last language in the list is also left for another
    // one, and the window ends where it began.
    order.push_back(QStringLiteral("ar"));
    QString previous = QStringLiteral("ar");
    std::set<QString> previous_texts = catalogue_texts(previous);
    // The loop starts at the second entry with "ar" as the previous language. This relies on the
    // window opening in Arabic and on LANGUAGES listing Arabic first.
    for (std::size_t i = 1; i < order.size(); ++i) {
        const QString& code = order[i];
        SCOPED_TRACE((previous + " -> " + code).toStdString());
        // The switch goes through the combo, as an operator's would, so its handler runs. An
        // unknown code would give index -1, and the assertion below would end the test.
        w.language_combo->setCurrentIndex(w.language_combo->findData(code));
        ASSERT_EQ(w.language(), code);
        // A text that stands in both sets, such as an English fallback or a word spelt alike in
        // two languages, is not counted as left over.
        const std::set<QString> own_texts = catalogue_texts(code);
        for (const auto& [place, text] : shown_texts(w)) {
            // A text of the previous language that the new one does not use for any key.
            const bool stale = previous_texts.count(text) && !own_texts.count(text);
            EXPECT_FALSE(stale) << place.toStdString() << ": " << text.toStdString();
        }
        EXPECT_EQ(w.layoutDirection(), RTL_LANGUAGES.contains(code) ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(w.today_title->layoutDirection(), w.layoutDirection());
        EXPECT_EQ(w.stack->currentIndex(), 5);
        EXPECT_TRUE(w.nav_buttons[5]->isChecked());
        EXPECT_EQ(w.page_title->text(), w.t(w.nav_buttons[5]->property("nav_key").toString()));
        for (const auto& [control, value] : control_values(w)) {
            // The at() call throws for a control that the first snapshot does not hold, so a
            // switch that creates new controls fails the test as well.
            EXPECT_EQ(value.toStdString(), values.at(control).toStdString())
                << control->metaObject()->className() << " " << control->objectName().toStdString() << " moved";
        }
        EXPECT_EQ(stored_settings().language, code);
        // The stored settings are compared with the state from before the first switch, not the
        // previous one, so small changes cannot add up unnoticed over the round.
        EXPECT_EQ(without_language(stored_settings().to_dict()), stored);
        previous = code;
        // The set just built serves as the previous one in the next round, which saves reading the
        // catalogue twice for a language.
        previous_texts = own_texts;
    }
}

// Sets the language in the settings and calls apply_language directly, so the combo and its
// handler have no part in what is checked here.
TEST_F(LanguageTest, DirectionAndTextsOutsideTheCatalogues) {
    struct Case {
        const char* language;
        Qt::LayoutDirection direction;
        const char* media_title;
        const char* startup_or_run;
    };
    // These two captions have an Arabic form and an English one: Persian and Urdu get the English
    // words although they read from right to left, so direction and wording are checked apart.
    const Case cases[]{{"ar", Qt::RightToLeft, "التحكم ببرامج الصوت الخارجية", "تنفيذ"},
                       {"fa", Qt::RightToLeft, "External media controls", "Run"},
                       {"ur", Qt::RightToLeft, "External media controls", "Run"},
                       {"en", Qt::LeftToRight, "External media controls", "Run"},
                       {"tr", Qt::LeftToRight, "External media controls", "Run"}};
    MainWindow& w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        w.settings.language = c.language;
        w.apply_language();
        EXPECT_EQ(w.layoutDirection(), c.direction);
        EXPECT_EQ(w.media_commands_title->text(), QString::fromUtf8(c.media_title));
        EXPECT_EQ(w.run_command_button->text(), QString::fromUtf8(c.startup_or_run));
        // Keyed texts follow the language's catalogue, with its fallbacks.
        EXPECT_EQ(w.nav_buttons[0]->text(), raravu_rarive::tr(c.language, "dashboard"));
        EXPECT_EQ(w.playlist_title->text(), raravu_rarive::tr(c.language, "playlist"));
        // This label keeps the same Arabic letters in all five languages.
        EXPECT_EQ(w.brand_ar->text(), "دازارو");
        EXPECT_EQ(w.sidebar_location->text(), "◆  " + w._location_text());
    }
}

// Every popup the window opens is a window of its own: the combo lists, the tray menu and the
// fields' context menus read in the language's direction like the window, and turn with it on a
// switch made while a list is open.
TEST_F(LanguageTest, EveryPopupReadsInTheLanguagesDirection) {
    MainWindow& w = open();
    w.show();
    QComboBox* open_list = w.from_combo;
    // This list stays open through the whole loop, so the checks show that a popup already on
    // screen turns as well, not just one opened after the switch.
    open_list->showPopup();
    QApplication::processEvents();
    // The order covers the different turns: right to left into left to right (ar to en), back
    // again (en to fa), no change of direction (fa to ur), and both turns once more through
    // French.
    for (const char* code : {"ar", "en", "fa", "ur", "fr", "ar"}) {
        SCOPED_TRACE(code);
        select_by_data(w.language_combo, QString::fromLatin1(code));
        ASSERT_EQ(w.settings.language, code);
        const Qt::LayoutDirection direction = RTL_LANGUAGES.contains(code) ? Qt::RightToLeft : Qt::LeftToRight;
        EXPECT_TRUE(open_list->view()->isVisible());
        // The list sits in a top-level container. Qt does not pass a layout direction on to a
        // child that is a window, so the container and the view inside it are checked separately.
        EXPECT_EQ(open_list->view()->window()->layoutDirection(), direction);
        EXPECT_EQ(open_list->view()->layoutDirection(), direction);
        EXPECT_EQ(w.tray->contextMenu()->layoutDirection(), direction);
        for (QComboBox* combo : {w.language_combo, w.mixer_processor_bus_combo}) {
            combo->showPopup();
            EXPECT_EQ(combo->view()->window()->layoutDirection(), direction) << combo->objectName().toStdString();
            combo->hidePopup();
        }
        // The field builds a new menu on each call and hands it to the caller, who must delete it.
        // No earlier menu could be turned, so the direction has to come with the new one.
        const std::unique_ptr<QMenu> menu(w.mixer_preset_name->createStandardContextMenu());
        // As it shows.
        menu->ensurePolished();
        EXPECT_EQ(menu->layoutDirection(), direction);
    }
    // The list was opened by hand, so it is closed by hand before the test ends.
    open_list->hidePopup();
}

// Qt's own dialogs speak the interface language and read in its direction, from the start and
// after a switch: here the file dialog as the window opens it, where Qt ships a catalogue for
// the language. It opens in the folder of the file that its field names.
TEST_F(LanguageTest, QtsOwnDialogsFollowTheLanguage) {
    const QString adhans = folder.filePath("adhans");
    // The folder must exist for the dialog to open in it. The file fajr.mp3 is never created, as
    // the folder alone decides where the dialog starts.
    ASSERT_TRUE(QDir().mkpath(adhans));
    struct Seen {
        // Holds the button captions one after another, each closed by "|". Searching for "Open|"
        // therefore finds a caption that ends there, not one that merely starts with the word.
        QString keys;
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
        QString folder;
    };
    const auto opened = [&](MainWindow& w) {
        Seen seen;
        // Queued before the dialog opens, because open_file_names does not return until the dialog
        // is closed. The timer fires inside the dialog's own event loop, and the reject at its end
        // lets the call return.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            for (const QPushButton* key : dialog->findChildren<QPushButton*>()) seen.keys += key->text().remove('&') + '|';
            seen.direction = dialog->layoutDirection();
            seen.folder = dialog->directory().absolutePath();
            dialog->reject();
        });
        // A plain WindowDialogs is used instead of the window's own object, so that a real
        // QFileDialog opens.
        WindowDialogs().open_file_names(&w, QStringLiteral("caption"), QStringLiteral("Audio (*.mp3)"),
                                        adhans + QStringLiteral("/fajr.mp3"));
        return seen;
    };
    const auto arabic = [](const QString& text) {
        // One character of the Arabic script is enough, and Persian letters belong to that script
        // too. The test thus does not depend on the exact wording of Qt's catalogue.
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
    };
    MainWindow& w = open();
    // The first look comes before any switch, so it covers the language the window starts in.
    Seen seen = opened(w);
    EXPECT_TRUE(arabic(seen.keys)) << seen.keys.toStdString();
    EXPECT_EQ(seen.direction, Qt::RightToLeft);
    EXPECT_EQ(seen.folder, QDir(adhans).absolutePath());
    struct Case {
        const char* language;
        const char* open_key;
        Qt::LayoutDirection direction;
    };
    // The Persian case names no caption, so its buttons are checked by script alone.
    for (const Case& c : {Case{"en", "Open|", Qt::LeftToRight}, Case{"fr", "Ouvrir|", Qt::LeftToRight},
                          Case{"fa", nullptr, Qt::RightToLeft}}) {
        SCOPED_TRACE(c.language);
        select_by_data(w.language_combo, QString::fromLatin1(c.language));
        ASSERT_EQ(w.settings.language, c.language);
        seen = opened(w);
        EXPECT_EQ(seen.direction, c.direction);
        if (c.open_key) {
            EXPECT_TRUE(seen.keys.contains(c.open_key)) << seen.keys.toStdString();
        } else {
            EXPECT_TRUE(arabic(seen.keys)) << seen.keys.toStdString();
        }
    }
}

// A file dialog for a field that names nothing (or nothing that is there) opens where the
// operator last chose a file or a folder, not in the home folder each time.
TEST_F(LanguageTest, AFileDialogForAnEmptyFieldOpensWhereTheLastChoiceWasMade) {
    // Made absolute and normalised so that it can be compared as text with the path the dialog
    // reports.
    const QString music = QDir(folder.filePath("music")).absolutePath();
    ASSERT_TRUE(QDir().mkpath(music));
    MainWindow& w = open();
    WindowDialogs dialogs;
    QString opened_in;
    const auto answer = [&](bool choose_music) {
        // The flag is captured by value because answer has returned by the time the timer fires.
        // The path and the result belong to the test body and are still alive then, so references
        // to them will do.
        QTimer::singleShot(0, [&, choose_music] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened_in = dialog->directory().absolutePath();
            if (!choose_music) return dialog->reject();
            dialog->setDirectory(music);
            // The accept slot of QFileDialog is protected, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    answer(true);
    EXPECT_EQ(dialogs.existing_directory(&w, QStringLiteral("caption"), QString()), music);
    // With no earlier choice to go by, the dialog starts in the home folder. This must be the
    // first case, because the choice made here decides where the later ones open.
    EXPECT_EQ(opened_in, QDir::homePath());
    answer(false);
    dialogs.open_file_names(&w, QStringLiteral("caption"), QStringLiteral("Audio (*.mp3)"), QString());
    // The folder was chosen in the folder dialog, yet the file dialog opens there: both share the
    // one memory of the last choice.
    EXPECT_EQ(opened_in, music);
    answer(false);
    dialogs.existing_directory(&w, QStringLiteral("caption"), QStringLiteral("/no/such/place/fajr.mp3"));
    // The cancelled dialog in between did not change the remembered folder, and a path that does
    // not exist is treated like an empty one.
    EXPECT_EQ(opened_in, music);
}

TEST_F(LanguageTest, OptionCombosAreRelabelledInPlace) {
    MainWindow& w = open_with([](AppSettings& s) {
        s.language = "ar";
        s.playlist.repeat_mode = "one";
        s.daily_broadcast.refresh_mode = "after_prayer";
        s.daily_broadcast.refresh_prayer = "asr";
    });
    // These choices are made after opening and before the switch, so the relabelling has something
    // to lose if it refills a list and forgets the selection.
    w.fixed_source_combo->setCurrentIndex(w.fixed_source_combo->findData("sequence"));
    w.fixed_schedule_mode_combo->setCurrentIndex(w.fixed_schedule_mode_combo->findData("before_prayer"));
    w.fixed_prayer_combo->setCurrentIndex(w.fixed_prayer_combo->findData("maghrib"));
    w.to_combo->setCurrentIndex(w.to_combo->findData("isha"));
    // A list that has items but no current one ends on its first.
    w.start_anchor_combo->setCurrentIndex(-1);

    w.language_combo->setCurrentIndex(w.language_combo->findData("en"));
    struct Case {
        QComboBox* combo;
        const char* data;
        const char* text;
    };
    // The last three rows are not set anywhere above. They check that the choices the window
    // opened with survive as well.
    const Case cases[]{{w.repeat_combo.get(), "one", "Repeat current track"},
                       {w.fixed_source_combo, "sequence", "Next clip from folder"},
                       {w.fixed_schedule_mode_combo, "before_prayer", "Before Adhan"},
                       {w.fixed_prayer_combo, "maghrib", "Maghrib"},
                       {w.daily_refresh_mode_combo, "after_prayer", "After Adhan"},
                       {w.daily_refresh_prayer_combo, "asr", "Asr"},
                       {w.to_combo, "isha", "Isha"},
                       {w.start_anchor_combo, "now", "Current time"},
                       {w.night_schedule_mode_combo, "clock", "Fixed clock time"},
                       {w.resume_mode_combo, "next_track", "Continue with the next track"},
                       {w.power_action_combo, "sleep", "Sleep"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // Data and label are checked together: the data shows that the choice stayed, the label
        // that it now reads in English.
        EXPECT_EQ(c.combo->currentData().toString(), c.data);
        EXPECT_EQ(c.combo->currentText(), c.text);
    }
    EXPECT_EQ(w.repeat_combo->itemText(0), "Repeat entire list");
    EXPECT_EQ(w.night_schedule_mode_combo->itemText(1), "After Isha Adhan");
    EXPECT_EQ(w.night_offset_spin->suffix(), " min");
    // The stored choices stay as they were: no handler ran.
    EXPECT_EQ(w.settings.playlist.repeat_mode, "one");
    EXPECT_EQ(stored_settings().daily_broadcast.refresh_mode, "after_prayer");

    // A language with its core rows only: the prayers in its own words, the rest in English.
    w.language_combo->setCurrentIndex(w.language_combo->findData("tr"));
    QStringList prayers;
    for (int i = 0; i < w.fixed_prayer_combo->count(); ++i) prayers << w.fixed_prayer_combo->itemText(i);
    // The whole list is compared, so the order of the five prayers is fixed too, and an extra
    // entry would fail.
    EXPECT_EQ(prayers, (QStringList{"Sabah", "Öğle", "İkindi", "Akşam", "Yatsı"}));
    EXPECT_EQ(w.fixed_source_combo->currentText(), "Next clip from folder");
    EXPECT_EQ(w.repeat_combo->currentText(), "Repeat current track");
}

TEST_F(LanguageTest, SameLanguageOrAFailedWriteAppliesNothing) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    // The time of the last change to the settings file, kept to the millisecond, tells later
    // whether anything was written.
    const QString before = QFileInfo(settings_path()).lastModified().toString(Qt::ISODateWithMs);
    // No catalogue is expected to hold this word, so if the texts were applied again the marker
    // would be gone.
    w.playlist_title->setText("marker");
    w.language_combo->setCurrentIndex(w.language_combo->findData("en"));
    // Setting a combo to the index it already has emits no signal, so the handler is also called
    // directly to reach its own test for an unchanged language.
    w._language_changed();
    EXPECT_EQ(w.playlist_title->text(), "marker");
    EXPECT_EQ(QFileInfo(settings_path()).lastModified().toString(Qt::ISODateWithMs), before);
}

// ---- Clock, dates and the per-second duties -------------------------------------------------

TEST_F(LanguageTest, ClockCrossesMinuteHourMidnightAndHijriMonth) {
    // A Gregorian day whose next day starts a new Hijri month.
    QDate last = QDate(2026, 12, 1);
    while (gregorian_to_hijri(last.addDays(1)).month == gregorian_to_hijri(last).month) last = last.addDays(1);
    // The city runs 3:30 ahead of the computer (UTC): the clock shows the city's time while the
    // chime keeps the computer's full hours.
    const QTimeZone tehran("Asia/Tehran");
    // Built from the city's wall time and then turned into UTC: 23:58:59 in Tehran is 20:28:59 on
    // the computer's clock.
    ManualClock clock(DateTime::from_wall(last, QTime(23, 58, 59), tehran).to_zone(QTimeZone::utc()));
    MainWindow& w = open_with(
        [](AppSettings& s) {
            s.language = "en";
            s.location.timezone = "Asia/Tehran";
            s.hourly_chime.enabled = true;
        },
        clock);
    const QString before_month = gregorian_to_hijri(last).format("en");
    const QString after_month = gregorian_to_hijri(last.addDays(1)).format("en");
    struct Step {
        // Counted from the step before, not from the start, so the last row stands 3661 seconds
        // after the first.
        int advance_seconds;
        const char* clock;
        QDate day;
        QString hijri;
    };
    const Step steps[]{{0, "23:58:59", last, before_month},
                       {1, "23:59:00", last, before_month},       // a minute
                       {60, "00:00:00", last.addDays(1), after_month},  // midnight and a new month
                       {3600, "01:00:00", last.addDays(1), after_month}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.clock);
        clock.advance_seconds(step.advance_seconds);
        // The tick is called by hand after each move of the clock, so the test does not wait for
        // real seconds.
        w._update_clock();
        EXPECT_EQ(w.large_clock->text(), step.clock);
        EXPECT_TRUE(w.gregorian_date_label->text().contains(step.day.toString(Qt::ISODate)));
        EXPECT_EQ(w.hijri_date_label->text(), "Hijri date: " + step.hijri);
    }
    // 01:00 in the city is 21:30 on the computer: no chime. The computer's full hour, at 01:30
    // in the city, sounds the long one.
    EXPECT_FALSE(computer.sounds.join(" ").contains("hourly-long.wav play"));
    // Another 1800 seconds lead from 21:30:00 to 22:00:00 on the computer. The one-hour step
    // before it jumped over 21:00 with no tick at that moment, and no chime was sounded late for
    // it.
    clock.advance_seconds(1800);
    w._update_clock();
    EXPECT_EQ(w.large_clock->text(), "01:30:00");
    EXPECT_TRUE(computer.sounds.join(" ").contains("hourly-long.wav play"));
}

// The clock stands at 10:00 UTC. A tick clears a retry time that has passed, like 08:00, or that
// cannot be read, and leaves one still to come, like 11:00, exactly as it was.
TEST_F(LanguageTest, ClockTickRetriesAFailedGenerationOnce) {
    struct Case {
        const char* stamp;
        bool cleared;
    };
    const Case cases[]{{"", false}, {"2026-12-16T08:00:00+00:00", true}, {"not a time", true},
                       {"2026-12-16T11:00:00+00:00", false}};
    ManualClock clock(language_utc(2026, 12, 16, 10, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        // Each case opens its own window, so a stamp cleared in one case cannot affect the next.
        MainWindow& w = open({}, clock);
        w.settings.daily_broadcast.next_retry_at = c.stamp;
        w._update_clock();
        // The field is empty afterwards for two reasons: the tick cleared it, or it was empty to
        // begin with.
        EXPECT_EQ(w.settings.daily_broadcast.next_retry_at.isEmpty(), c.cleared || QString(c.stamp).isEmpty());
        if (!c.cleared) {
            EXPECT_EQ(w.settings.daily_broadcast.next_retry_at, c.stamp);
        }
    }
}

// The manual city is shown when three things hold together: the schedule is enabled, its day is
// today, and its name is more than spaces. Each is broken in turn below while the other two stay
// true, and the configured city comes back each time.
TEST_F(LanguageTest, LocationTextPrefersTodaysManualCity) {
    ManualClock clock(language_utc(2026, 12, 16, 10, 0));
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; }, clock);
    ManualPrayerSchedule& schedule = w.settings.manual_prayer_schedule;
    const QString configured = w.settings.location.display_name("en");
    schedule.city_name = "  Medina  ";
    // The day is taken from the scheduler, whose idea of today decides, and not from the date of
    // the computer running the test.
    schedule.day = w.scheduler->now().date().toString(Qt::ISODate);
    schedule.enabled = true;
    // The blanks around the stored name are not shown.
    EXPECT_EQ(w._location_text(), "Medina");
    schedule.day = w.scheduler->now().date().addDays(-1).toString(Qt::ISODate);
    EXPECT_EQ(w._location_text(), configured);
    schedule.day = w.scheduler->now().date().toString(Qt::ISODate);
    schedule.city_name = "   ";
    EXPECT_EQ(w._location_text(), configured);
    schedule.city_name = "Medina";
    schedule.enabled = false;
    EXPECT_EQ(w._location_text(), configured);
}

// ---- Appearance ----------------------------------------------------------------------------

TEST_F(LanguageTest, ClockStyleFitsTheLabelAndKeepsBadColoursOffScreen) {
    MainWindow& w = open();
    w._apply_clock_style();
    // The whole sheet is compared, so a change to any part of the default look, its weight and
    // letter spacing included, has to be made here as well.
    EXPECT_EQ(w.large_clock->styleSheet(),
              "font-family: \"Segoe UI\"; font-size:30px; font-weight:850; color:#e2c476; letter-spacing:2px;");
    // Never below 18.
    w.settings.clock_display.font_size = 10;
    w._apply_clock_style();
    EXPECT_TRUE(w.large_clock->styleSheet().contains("font-size:18px;"));

    // A stored colour that is no colour and a family nobody has: the built-in colour shows,
    // the stored texts stay, nothing is written.
    const QString before = QFileInfo(settings_path()).lastModified().toString(Qt::ISODateWithMs);
    // Starts like a colour but has no hexadecimal digits, so it cannot be read as one.
    w.settings.clock_display.color = "#zzzzzz";
    w.settings.clock_display.font_family = "No Such Family";
    w._apply_clock_style();
    EXPECT_TRUE(w.large_clock->styleSheet().contains("color:#e2c476;"));
    // The family name goes into the sheet in quotes as stored, even when no such font is
    // installed.
    EXPECT_TRUE(w.large_clock->styleSheet().contains("\"No Such Family\""));
    EXPECT_EQ(w.settings.clock_display.color, "#zzzzzz");
    EXPECT_EQ(QFileInfo(settings_path()).lastModified().toString(Qt::ISODateWithMs), before);
}

TEST_F(LanguageTest, ClockIsFittedInTheFaceItShows) {
    // A size too large for the label comes down only until the widest text of the clock's
    // format fits in the face the label shows (its width less 14). The built-in family (Noto
    // Sans here) has room at the largest size for a 24-hour clock; DejaVu Sans's wider digits
    // do not, nor does a 12-hour clock's "AM" or "PM" in either.
    struct Case {
        const char* language;
        const char* family;
        bool twelve_hour;
        bool arabic_digits;
        bool comes_down;
    };
    for (const Case& c : {Case{"ar", "Segoe UI", false, false, false}, Case{"en", "Segoe UI", false, false, false},
                          Case{"ar", "DejaVu Sans", false, false, true}, Case{"en", "DejaVu Sans", false, false, true},
                          Case{"en", "Segoe UI", true, false, true}, Case{"ar", "Segoe UI", true, true, true}}) {
        SCOPED_TRACE(std::string(c.language) + " " + c.family + (c.twelve_hour ? " 12-hour" : "") +
                     (c.arabic_digits ? " Arabic digits" : ""));
        MainWindow& shown = open_with([&](AppSettings& s) {
            s.language = c.language;
            s.clock_display.font_family = c.family;
            s.clock_display.font_size = 52;
            s.clock_display.use_24_hour = !c.twelve_hour;
            s.clock_display.arabic_digits = c.arabic_digits;
        });
        QLabel* clock = shown.large_clock;
        // The font from a style sheet reaches the label when it is polished, so the size must not
        // be read before that.
        clock->ensurePolished();
        const int fitted = clock->font().pixelSize();
        // The sheet must name the same size that the label really uses.
        EXPECT_TRUE(clock->styleSheet().contains(QString("font-size:%1px;").arg(fitted))) << qPrintable(clock->styleSheet());
        EXPECT_EQ(fitted < 52, c.comes_down) << fitted;
        EXPECT_LE(clock->fontMetrics().horizontalAdvance(clock->text()), clock->contentsRect().width())
            << qPrintable(clock->text());
        // Eights stand for the widest digits, so a size that fits this text does not have to
        // change as the time runs on. With Arabic digits the "AM" stays in Latin letters.
        const QString widest = c.twelve_hour ? (c.arabic_digits ? "٨٨:٨٨:٨٨ AM" : "88:88:88 AM") : "88:88:88";
        // 242 is the room left for the text: the label's width less the 14 mentioned above.
        EXPECT_LE(clock->fontMetrics().horizontalAdvance(widest), 242);
        // A size that was not reduced has no tighter bound to prove, so the check below is left
        // out for it.
        if (!c.comes_down) continue;
        QFont larger = clock->font();
        larger.setPixelSize(fitted + 1);
        const QFontMetrics metrics(larger);
        // One pixel more must overflow, which proves that the size came down no further than
        // needed. Either "AM" or "PM" may be the wider, so the larger of the two counts.
        EXPECT_GT(std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(QString(widest).replace("AM", "PM"))), 242);
    }
}

TEST_F(LanguageTest, ColourButtonCaptionStaysReadable) {
    struct Case {
        const char* colour;
        const char* caption_colour;
    };
    // The sums in this table are red plus green: up to 316 the caption is white, from 317 it is
    // dark. So #e2c476 with 226 + 196 = 422 gets the dark caption, and #146b4a with 20 + 107 = 127
    // the white one.
    const Case cases[]{{"#e2c476", "#17251f"}, {"#146b4a", "#ffffff"}, {"#ffffff", "#17251f"},
                       {"#000000", "#ffffff"}, {"#9e9e9e", "#ffffff"},  // 158 + 158 = 316
                       {"#9f9e9e", "#17251f"}};                          // 317
    QPushButton button;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // A static method that needs no window, so a bare button is enough to test it.
        MainWindow::_style_colour_button(&button, c.colour);
        // The caption shows the colour in capitals, while the sheet below keeps it as it was
        // given.
        EXPECT_EQ(button.text(), QString(c.colour).toUpper());
        EXPECT_EQ(button.styleSheet(), QString("background:") + c.colour + "; color:" + c.caption_colour +
                                           "; border:2px solid rgba(0,0,0,70);border-radius:8px; padding:9px 14px; "
                                           "font-weight:750;");
    }
}

TEST_F(LanguageTest, StudioSkinAppliesAtOnceAndIsSaved) {
    MainWindow& w = open();
    w.studio_skin_combo->setCurrentIndex(w.studio_skin_combo->findData("night_studio"));
    // Both bars carry the skin as a dynamic property, so reading it back shows that the change
    // reached each of them.
    EXPECT_EQ(w.persistent_player_bar->property("studioSkin").toString(), "night_studio");
    EXPECT_EQ(w.scheduled_player_bar->property("studioSkin").toString(), "night_studio");
    EXPECT_EQ(stored_settings().studio_skin, "night_studio");
    // An unknown stored skin reads as the first look, and the bars show it from the start.
    MainWindow& other = open_with([](AppSettings& s) { s.studio_skin = "neon"; });
    EXPECT_EQ(other.persistent_player_bar->property("studioSkin").toString(), "broadcast_gold");
}

TEST_F(LanguageTest, ThemeSheetsParseUnderEveryThemeAndSkin) {
    // Must be static: a message handler is a plain function pointer, so the lambda below can
    // capture nothing. It is cleared first because it outlives one run of the test.
    static QStringList complaints;
    complaints.clear();
    // Qt reports a sheet it cannot read as a logged message, not as an error to the caller, so the
    // log is the place to look. While this handler is installed, other messages are dropped.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("Could not parse")) complaints << text;
    });
    MainWindow& w = open();
    w.resize(1450, 820);
    w.show();
    for (const auto& [theme, swaps] : THEME_PALETTES) {
        for (const QString& skin : {QString("broadcast_gold"), QString("night_studio"), QString("classic_console")}) {
            w.settings.theme = theme;
            w.settings.studio_skin = skin;
            // The settings were changed directly, with no handler involved, so the three parts of
            // the look are applied by hand.
            w._apply_theme_stylesheet();
            w._apply_studio_skin();
            w._apply_clock_style();
            // Every widget and pop-up is polished, and so its sheet parsed, at least once.
            w.grab();
            // Painting the window does not reach the pages that are hidden in the stack, so their
            // widgets are polished one by one.
            for (QWidget* widget : w.findChildren<QWidget*>()) widget->ensurePolished();
            // Both popups are built after the theme and skin are applied and are destroyed before
            // the next round, so each combination is read afresh.
            ClockCustomiser clock_popup(w);
            clock_popup.grab();
            PrayerCardCustomiser card_popup(w, "fajr");
            card_popup.grab();
        }
    }
    // The earlier handler goes back in before the result is checked, so later messages and tests
    // are logged as usual.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join("\n").toStdString();
}

// ---- The two customisers -------------------------------------------------------------------

TEST_F(LanguageTest, ClockCustomiserAppliesAndSavesEachChange) {
    ManualClock clock(language_utc(2026, 12, 16, 14, 5, 9));
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; s.location.timezone = "UTC"; }, clock);
    LanguageDialogs* dialogs = colour_script(w);
    bool seen = false;
    // The click further down does not return while the popup is open, so this work is queued first
    // and runs inside the popup's event loop.
    QTimer::singleShot(0, &w, [&] {
        auto* popup = w.findChild<ClockCustomiser*>();
        // A failed assertion here leaves the lambda, not the test. The flag then stays false, and
        // the check after the click reports it.
        ASSERT_NE(popup, nullptr);
        seen = true;
        EXPECT_EQ(popup->windowType(), Qt::Popup);
        EXPECT_EQ(popup->size_spin->value(), 30);
        EXPECT_EQ(popup->color_button->text(), "#e2c476");
        EXPECT_EQ(popup->digit_combo->currentText(), "English digits 123");
        EXPECT_EQ(popup->format_combo->currentText(), "24-hour format");
        EXPECT_EQ(popup->reset_button->text(), "Restore default design");

        popup->digit_combo->setCurrentIndex(1);
        // The same time, 14:05:09, in Arabic digits. The window shows it at once, without a button
        // to confirm.
        EXPECT_EQ(w.large_clock->text(), "١٤:٠٥:٠٩");
        EXPECT_TRUE(stored_settings().clock_display.arabic_digits);
        popup->format_combo->setCurrentIndex(1);
        // In the 12-hour format 14 becomes 14 - 12 = 2, written with two digits, and the digits
        // stay Arabic from the step before.
        EXPECT_EQ(w.large_clock->text(), "٠٢:٠٥:٠٩ PM");
        popup->size_spin->setValue(40);
        EXPECT_EQ(stored_settings().clock_display.font_size, 40);
        EXPECT_FALSE(stored_settings().clock_display.use_24_hour);

        // A cancelled colour changes nothing; a chosen one is stored in lower case.
        popup->color_button->click();
        EXPECT_EQ(w.settings.clock_display.color, "#e2c476");
        // The click above found an empty script and so was a cancel. This one answer is used up by
        // the next click.
        dialogs->colours = {QColor(255, 0, 0)};
        popup->color_button->click();
        EXPECT_EQ(dialogs->colour_requests.back().parent, &w);
        EXPECT_EQ(dialogs->colour_requests.back().title, "Clock colour");
        EXPECT_EQ(popup->color_button->text(), "#ff0000");
        EXPECT_EQ(stored_settings().clock_display.color, "#ff0000");
        EXPECT_TRUE(w.large_clock->styleSheet().contains("color:#ff0000;"));

        // Nothing in this callback closes the popup itself, so the reset has to end it as well, or
        // the click that opened it would not return.
        popup->reset_button->click();
    });
    QTest::mouseClick(w.large_clock, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(w.findChild<ClockCustomiser*>(), nullptr);
    // Compared with a freshly built configuration, so the reset has to restore every field that
    // takes part in the comparison.
    EXPECT_EQ(stored_settings().clock_display, ClockDisplayConfig{});
    EXPECT_EQ(w.large_clock->text(), "14:05:09");
}

TEST_F(LanguageTest, PrayerCardCustomiserKeepsTwoDifferentColours) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    LanguageDialogs* dialogs = colour_script(w);
    // Puts Fajr on the large countdown badge, so the badge's text colour follows the gradient
    // edited below.
    w._update_countdown("fajr", DateTime(), 100);
    bool seen = false;
    QTimer::singleShot(0, &w, [&] {
        auto* popup = w.findChild<PrayerCardCustomiser*>();
        ASSERT_NE(popup, nullptr);
        seen = true;
        EXPECT_EQ(popup->windowTitle(), "Rodiri card colours");
        EXPECT_EQ(popup->findChild<QLabel*>("SectionTitle")->text(), "Rodiri card colours — Fajr");
        EXPECT_EQ(popup->first_button->text(), "#596775");
        // Buttons show the colours in capitals, while the settings and sheets keep them in lower
        // case.
        EXPECT_EQ(popup->second_button->text(), "#E18A49");
        EXPECT_TRUE(popup->preview->styleSheet().contains("stop:0 #596775,stop:1 #e18a49"));

        // The end may not take the start's colour, in any letter case.
        dialogs->colours = {QColor("#596775")};
        popup->second_button->click();
        ASSERT_EQ(dialogs->informations.size(), 1);
        EXPECT_EQ(dialogs->informations[0],
                  "Rodiri card colours | Choose two different colours so the gradient remains visible.");
        EXPECT_EQ(dialogs->colour_requests.back().title, "Gradient end colour");
        // The refused colour left the stored end as it was, and the popup stays open for the next
        // choice.
        EXPECT_EQ(w.settings.prayer_card_display.gradients.at("fajr").second, "#e18a49");

        // Two white ends cannot be chosen, but a light start is: the badge turns dark-on-light.
        dialogs->colours = {QColor("#FFFFEE")};
        popup->first_button->click();
        EXPECT_EQ(stored_settings().prayer_card_display.gradients.at("fajr").first, "#ffffee");
        EXPECT_EQ(popup->first_button->text(), "#FFFFEE");
        // Differs from the start #ffffee in its last byte alone, which is enough to be accepted.
        // Both ends are now light, so the badge needs dark text.
        dialogs->colours = {QColor("#fffff0")};
        popup->second_button->click();
        EXPECT_TRUE(w.hero_countdown->styleSheet().startsWith("color:#102a24;"));
        EXPECT_TRUE(w.styleSheet().contains("#ffffee"));

        popup->swap_button->click();
        // Start and end have changed places: #ffffee was the start before, and now it is the end.
        EXPECT_EQ(stored_settings().prayer_card_display.gradients.at("fajr"),
                  (std::pair<QString, QString>{"#fffff0", "#ffffee"}));
        popup->reset_button->click();
        // The reset brings back the pair that the popup showed when it opened, and the badge
        // returns to its light text.
        EXPECT_EQ(stored_settings().prayer_card_display.gradients.at("fajr"),
                  (std::pair<QString, QString>{"#596775", "#e18a49"}));
        EXPECT_TRUE(w.hero_countdown->styleSheet().startsWith("color:#fff7d6;"));
        // The popup is still open after this reset, so it must be closed here for the click below
        // to return.
        popup->close();
    });
    QTest::mouseClick(w.prayer_cards.at("fajr"), Qt::LeftButton);
    EXPECT_TRUE(seen);
    // A key that the stored map does not hold opens nothing.
    w._show_prayer_card_customizer("duha");
    // Also confirms that the popup closed above is gone and is no longer a child of the window.
    EXPECT_EQ(w.findChild<PrayerCardCustomiser*>(), nullptr);
}
