/*
 * Checks how the main window behaves, first through its helpers (duration text, list roles, small
 * widgets), then through whole windows built by the fixture. Most window tests follow one path:
 * open() or open_with() prepares the stored settings and builds the window, the test clicks a
 * widget, emits a signal or changes w.settings directly, and then reads the widgets back. What
 * reached the disk is read separately with stored_settings(), so a change in memory and a saved
 * change are told apart. Decks, sounds, dialogs and clocks are replaced by fakes, so playback,
 * message boxes and the time of day stay under the test's control. Several tests compare addresses
 * instead of values, because the controllers must work on the window's own settings objects.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/cities/cities.h"
#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/media_keys.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/settings/styles.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/window/print_dialog.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "support/fake_deck.h"
#include "support/test_env.h"
#include "support/window_fixtures.h"
#include "support/wav_writer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

using namespace raravu_rarive;

namespace {

// By stack index; the section pages come after the thirteen of the shell, and two entries
// keep the tones (and icons) of the keys they had.
const QStringList NAV_KEYS{"dashboard", "playing_now_page", "playlist_builder_page",
                           "remembrances_page", "general_broadcast_page", "mixer_navigation", "adhan",
                           "calculator", "cities", "commands", "guide", "contact", "settings",
                           "friday_page", "occasions_page", "broadcast_windows_page"};
// Gives the tone, and with it the icon, expected for a sidebar key. Index 4 has the key
// "general_broadcast_page" but the tone "programs_page"; outside 4 and 5 the key is its own tone.
// The index has to lie within NAV_KEYS.
QString tone_of(int index) {
    return index == 4 ? "programs_page" : index == 5 ? "mixer_page" : NAV_KEYS[index];
}

// Records the warnings the window would show instead of opening a modal box.
class RecordingDialogs : public WindowDialogs {
public:
    // Keeps the warnings in the order they came, so a test can check their number as well as their
    // text.
    void warning(QWidget*, const QString& title, const QString& text) override {
        warnings.append({title, text});
    }
    // Goes through warning(), so both ways of warning end up in one list. No box is made, so the
    // caller gets null and has to cope with that.
    QMessageBox* open_warning(QWidget* parent, const QString& title, const QString& text) override {
        warning(parent, title, text);
        return nullptr;
    }
    // The first of each pair is the title, the second the text.
    QList<QPair<QString, QString>> warnings;
};

using MainWindowTest = test_support::WindowTest;

// What a button or action shows: "&" is stored doubled so that it is no shortcut mark.
QString shown(const QString& caption) {
    // Works on a copy, since replace() changes the string in place: "A && B" comes back as "A &
    // B".
    return QString(caption).replace("&&", "&");
}

// Returns the index of the only checked sidebar button, -1 when none is checked and -2 when
// several are. Comparing the result with a page index therefore also proves that no other button
// is lit.
int checked_button(const MainWindow& w) {
    int found = -1;
    for (int i = 0; i < w.nav_buttons.size(); ++i) {
        if (w.nav_buttons[i]->isChecked()) {
            if (found != -1) return -2;  // more than one
            found = i;
        }
    }
    return found;
}

}  // namespace

// ---- Duration formats and list roles ------------------------------------------------------

TEST(DurationFormats, TwoDigitFieldsWithoutCaps) {
    // The duration counts minutes and seconds only, while the span also splits off the hours.
    struct Case {
        std::int64_t ms;
        const char* duration;
        const char* span;
    };
    // Milliseconds are cut off, not rounded: 61999 is 61 whole seconds, so 01:01. 6000000 ms is
    // 100 minutes, which widens the first field of the duration to "100:00" but carries into the
    // hours of the span, "01:40:00". Negative lengths read as zero.
    const Case cases[]{
        {0, "00:00", "00:00:00"},
        {999, "00:00", "00:00:00"},
        {-5000, "00:00", "00:00:00"},
        {-1, "00:00", "00:00:00"},
        {1000, "00:01", "00:00:01"},
        {61999, "01:01", "00:01:01"},
        {3600000, "60:00", "01:00:00"},
        {6000000, "100:00", "01:40:00"},
        {36LL * 3600000, "2160:00", "36:00:00"},
        {100LL * 3600000 + 59000, "6000:59", "100:00:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_duration(c.ms), c.duration) << c.ms;
        EXPECT_EQ(format_span(c.ms), c.span) << c.ms;
    }
}

TEST(AudioRoles, FourDistinctRolesAboveUserRole) {
    // Qt::UserRole is 256, so these are its offsets 20 to 23. Two roles with the same number would
    // overwrite each other's data on a list item.
    EXPECT_EQ(AUDIO_STATE_ROLE, 276);
    EXPECT_EQ(AUDIO_PROGRESS_ROLE, 277);
    EXPECT_EQ(AUDIO_EXPECTED_ROLE, 278);
    EXPECT_EQ(AUDIO_AIRTIME_ROLE, 279);
}

// ---- Small shared widgets -------------------------------------------------------------------

TEST(SharedWidgets, CardNamesAndClickOnlyOnLeftButton) {
    Card plain;
    EXPECT_EQ(plain.objectName(), "Card");
    EXPECT_EQ(plain.parentWidget(), nullptr);
    // The object name is what a Qt style sheet can select a widget by, so the flag decides which
    // rules can match the card.
    EXPECT_EQ(Card(true).objectName(), "HeroCard");

    ClickableLabel label;
    PrayerCard card;
    QSignalSpy label_clicks(&label, &ClickableLabel::clicked);
    QSignalSpy card_clicks(&card, &PrayerCard::clicked);
    // Only presses are sent, with no release after them, so both widgets have to emit clicked() on
    // the press itself. Of the three presses each widget receives, one may count.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(&label, &press);
        QApplication::sendEvent(&card, &press);
    }
    EXPECT_EQ(label_clicks.count(), 1);
    EXPECT_EQ(card_clicks.count(), 1);
}

TEST(SharedWidgets, BrandWordIgnoresItsTextAndScalesToTheWidget) {
    // Paints the word on a transparent image. Without the DrawWindowBackground flag the widget's
    // background is left out, so any pixel with alpha above zero belongs to the drawing.
    auto render = [](const QString& text, QSize size) {
        MetallicBrand brand(text);
        brand.resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        brand.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    EXPECT_EQ(MetallicBrand(QStringLiteral("x")).minimumHeight(), 34);
    const QImage wide = render(QStringLiteral("DAZARO"), QSize(400, 40));
    // The images are compared pixel by pixel, so equality means that the text handed to the
    // constructor has no effect on what is drawn.
    EXPECT_EQ(wide, render(QStringLiteral("something else"), QSize(400, 40)));

    // Painted columns: centred, and in a wide low widget the height limits the word.
    auto painted_columns = [](const QImage& image) {
        // The start values lie outside the image on opposite sides. If nothing is painted they
        // come back unchanged, with first greater than last, and the ASSERT_LT on the result stops
        // the test there.
        int first = image.width(), last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qAlpha(image.pixel(x, y)) > 0) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return std::pair{first, last};
    };
    const auto [left, right] = painted_columns(wide);
    ASSERT_LT(left, right);
    EXPECT_GT(left, 60);  // far from the 6-pixel margin: the height sets the scale
    // wide.width() - 1 - right is the number of empty columns on the right, so the two margins are
    // compared with 12 columns of tolerance.
    EXPECT_NEAR(left, wide.width() - 1 - right, 12);  // the extrusion leans right
    // Some face pixel carries the gold gradient (red above blue).
    bool gold = false;
    // Both loops carry !gold in their condition, so the search ends at the first matching pixel.
    for (int x = left; x <= right && !gold; ++x) {
        for (int y = 0; y < wide.height() && !gold; ++y) {
            const QColor c = QColor::fromRgba(wide.pixel(x, y));
            // Full alpha leaves out the blended edge pixels, whose colours are mixed with the
            // transparent ground.
            gold = c.alpha() == 255 && c.red() > 200 && c.blue() < 170;
        }
    }
    EXPECT_TRUE(gold);
    const QImage narrow = render(QStringLiteral("DAZARO"), QSize(120, 200));
    const auto [n_left, n_right] = painted_columns(narrow);
    EXPECT_LE(n_left, 9);  // the width sets the scale: 6 pixels of margin on each side
    // In 120 columns a margin of 6 puts the edges near columns 6 and 113. The limits 9 and 110
    // leave three columns of slack on either side.
    EXPECT_GE(n_right, 120 - 10);
}

// ---- Construction -------------------------------------------------------------------------

TEST_F(MainWindowTest, CityIndexIsBuiltAfterTheFirstPaint) {
    // The factory below holds this counter by reference, so it is declared before the window and
    // outlives it. Being atomic, it can be read here whichever thread raises it.
    std::atomic<int> builds{0};
    WindowLayers layers = computer.layers();
    // Taken out before the field is replaced. The wrapper calls this copy; calling the field again
    // would make it call itself.
    const auto small_index = layers.world_city_index;
    layers.world_city_index = [&builds, small_index] {
        ++builds;
        return small_index();
    };
    MainWindow w(nullptr, test_support::quiet_hour_clock(), layers);
    // Runs the work already queued by the constructor, so a build started from the event loop
    // before the window is shown would be caught too.
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, 0);  // the window was made and started without it
    w.show();
    // qWaitFor() keeps the event loop running, which the paint needs, and returns as soon as the
    // index is ready. The 60 seconds are only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.world_city_index.ready(); }, 60000));
    // Exactly one build: neither showing the window nor asking for the index may start a second
    // one.
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(w.world_city_index->count(), qsizetype(BUILTIN_CITIES.size()));
}

TEST_F(MainWindowTest, OpensInArabicWithTheFrame) {
    MainWindow& w = open();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.language(), "ar");
    EXPECT_EQ(w.windowTitle(), raravu_rarive::tr("ar", "app_name"));
    EXPECT_EQ(w.layoutDirection(), Qt::RightToLeft);
    // Within the test display's 800x800.
    const QSize room = w.screen()->availableGeometry().size();
    // boundedTo() takes the smaller value for each side: with 800x800 of room, 980x680 becomes
    // 800x680 and 1450x820 becomes 800x800.
    EXPECT_EQ(w.minimumSize(), QSize(980, 680).boundedTo(room));
    EXPECT_EQ(w.size(), QSize(1450, 820).boundedTo(room));
    EXPECT_TRUE(w._startup_complete);

    // A button and its page share one index, so both lists must have the length of NAV_KEYS. These
    // are assertions because the loop below indexes all three.
    ASSERT_EQ(w.nav_buttons.size(), NAV_KEYS.size());
    ASSERT_EQ(w.stack->count(), NAV_KEYS.size());
    for (int i = 0; i < NAV_KEYS.size(); ++i) {
        QPushButton* button = w.nav_buttons[i];
        EXPECT_EQ(button->property("nav_key").toString(), NAV_KEYS[i]);
        EXPECT_EQ(button->property("navTone").toString(), tone_of(i));
        EXPECT_EQ(shown(button->text()), raravu_rarive::tr("ar", NAV_KEYS[i]));
        EXPECT_EQ(button->toolTip(), raravu_rarive::tr("ar", NAV_KEYS[i]));
        EXPECT_TRUE(button->isCheckable());
        // Placeholder pages are named by their key until their builders exist.
        if (i > 5 && i < 13 && NAV_KEYS[i] != "guide") {
            // Reached for indexes 6 to 12 without 10, the guide.
            EXPECT_EQ(w.stack->widget(i)->objectName(), NAV_KEYS[i]);
        }
    }
    EXPECT_EQ(w.stack->widget(0)->objectName(), "DashboardPage");
    EXPECT_EQ(w.stack->widget(5)->objectName(), "MixerPage");
    // The print key opens a dialog instead of a page. It stays out of the list, where its position
    // would stand for a page, and it cannot be checked.
    EXPECT_FALSE(w.nav_buttons.contains(w.print_prayer_times_nav_button));
    EXPECT_FALSE(w.print_prayer_times_nav_button->isCheckable());
    EXPECT_EQ(w.print_prayer_times_nav_button->property("navTone").toString(), "print");
    EXPECT_EQ(w.print_prayer_times_nav_button->text(), raravu_rarive::tr("ar", "print_prayer_times"));
    EXPECT_EQ(w.stack->currentIndex(), 0);
    EXPECT_EQ(checked_button(w), 0);
    EXPECT_EQ(w.page_title->text(), raravu_rarive::tr("ar", "dashboard"));
    EXPECT_EQ(w.page_title->toolTip(), raravu_rarive::tr("ar", "app_subtitle"));
    // The label stands outside the window's widget tree, so the window neither lays it out nor
    // shows it.
    EXPECT_EQ(w.page_subtitle->parentWidget(), nullptr);
    EXPECT_FALSE(w.page_subtitle->isVisibleTo(&w));

    EXPECT_EQ(w.brand_ar->text(), QString::fromUtf8("دازارو"));
    EXPECT_EQ(w.brand_en->objectName(), "BrandEnglish");
    const QString city = w.settings.location.display_name("ar");
    EXPECT_EQ(w.header_city->text(), city);
    EXPECT_EQ(w.sidebar_location->text(), QString::fromUtf8("◆  ") + city);
    EXPECT_EQ(w.sidebar->width(), 280);

    // Each entry shows the language's name and carries its code as data, so lookups go by
    // findData(). Arabic is first, and "ko" at 24 closes the 25 entries.
    ASSERT_EQ(w.language_combo->count(), 25);
    EXPECT_EQ(w.language_combo->currentData().toString(), "ar");
    EXPECT_EQ(w.language_combo->itemData(1).toString(), "en");
    EXPECT_EQ(w.language_combo->itemText(1), "English");
    EXPECT_EQ(w.language_combo->findData("ko"), 24);
}

TEST_F(MainWindowTest, SidebarIconsAndTheApplicationWideWheelGuard) {
    MainWindow& w = open();
    // QIcon has no comparison of its own, so icons are compared as images drawn at one size.
    auto image = [](const QIcon& icon) { return icon.pixmap(28, 28).toImage(); };
    for (int i = 0; i < NAV_KEYS.size(); ++i) {
        EXPECT_EQ(image(w.nav_buttons[i]->icon()), image(navigation_icon(tone_of(i)))) << i;
    }
    EXPECT_EQ(image(w.print_prayer_times_nav_button->icon()), image(navigation_icon("print")));

    ASSERT_NE(w._combo_wheel_guard, nullptr);
    EXPECT_EQ(w._combo_wheel_guard->parent(), &w);
    const int language = w.language_combo->currentIndex();
    // An angle of -120 is one notch downwards, which a combo box normally takes as a step to the
    // next entry. sendEvent() passes through the application's event filters, so the guard gets to
    // see the wheel before the box does.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.language_combo, &wheel);
    EXPECT_EQ(w.language_combo->currentIndex(), language);
    EXPECT_EQ(w.language(), "ar");
}

TEST_F(MainWindowTest, ConstructionKeepsTheGivenStoreAndStartsTheScheduler) {
    // The document lies at a path of its own and holds "en". A window that read its usual settings
    // path instead would not come up in this language from it.
    AppSettings stored;
    stored.language = "en";
    const QString path = folder.filePath("elsewhere/settings.json");
    QDir().mkpath(folder.filePath("elsewhere"));
    SettingsStore(path).save(stored);
    auto given = std::make_unique<SettingsStore>(path);
    // Taken before the move, which leaves the unique_ptr empty. It is only compared, to show that
    // the window kept this very object.
    SettingsStore* raw = given.get();
    open(std::move(given));
    EXPECT_EQ(window->store.get(), raw);
    EXPECT_EQ(window->language(), "en");
    EXPECT_TRUE(window->scheduler->timer->isActive());
}

// The window shows the stored settings through its controls' own handlers; none of them saves
// while it does, so a factory reset archives what the operator had and starts on the defaults.
TEST_F(MainWindowTest, OpeningTheWindowWritesNoSettings) {
    // Gives the inode number of the settings document, or 0 when it cannot be examined. Comparing
    // contents would miss a save that writes the same values again.
    const auto document_node = [this] {
        struct stat status {};
        return ::stat(QFile::encodeName(settings_path()).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    for (const char* language : {"ar", "en"}) {
        AppSettings stored;
        stored.language = language;
        QDir().mkpath(QFileInfo(settings_path()).path());
        SettingsStore(settings_path()).save(stored);
        // Read after the test's own save and before the window exists, so any later change of the
        // node comes from the window.
        const ino_t written = document_node();
        open();
        window->show();
        // Gives queued and shortly delayed work of the shown window time to run, so a save put off
        // to the event loop would show as well.
        QTest::qWait(50);
        // Saves replace the document, so an untouched one keeps its node.
        EXPECT_EQ(document_node(), written) << language;
        // The window goes away before the next round stores another document at the same path.
        window.reset();
    }
}

TEST_F(MainWindowTest, WindowTimers) {
    MainWindow& w = open();
    // The meter timer runs from the start, while the two live timers exist but rest. They all
    // repeat, and as children of the window they are deleted with it.
    struct Case {
        QTimer* timer;
        int interval;
        bool active;
    };
    const Case cases[]{{w.live_pulse_timer, 650, false},
                       {w.live_fade_timer, 50, false},
                       {w.mixer_meter_timer, 120, true}};
    for (const Case& c : cases) {
        ASSERT_NE(c.timer, nullptr);
        EXPECT_EQ(c.timer->parent(), &w);
        EXPECT_EQ(c.timer->interval(), c.interval);
        EXPECT_EQ(c.timer->isActive(), c.active);
        EXPECT_FALSE(c.timer->isSingleShot());
    }
    // The clock, the live mode and the power schedule keep the scheduler's second, in the pass
    // of its tick, not timers of their own.
    w.large_clock->setText(QString());
    w.live_elapsed->setText(QString());
    // A reference into the window's settings, so the changes made by the tick can be read through
    // it below.
    PowerAutomationConfig& power = w.settings.power_automation;
    power.enabled = true;
    power.action = QStringLiteral("wake");
    power.target_iso = QStringLiteral("2000-01-01T00:00:00+00:00");  // long past: only cleared
    // Emitting the signal by hand runs one tick at once, without waiting for the second to pass.
    // All the checks below rest on this single pass.
    emit w.scheduler->ticked();
    EXPECT_FALSE(w.large_clock->text().isEmpty());
    EXPECT_EQ(w.live_elapsed->text(), "00:00:00");
    EXPECT_FALSE(power.enabled);
    EXPECT_TRUE(power.target_iso.isEmpty());
}

TEST_F(MainWindowTest, IdlePlayersLetTheirTickTimersRestUntilTheyPlay) {
    MainWindow& w = open();
    PlaylistController& playlist = *w.playlist_controller;
    // Four timers from three players: the playlist has one for preloading besides its envelope's,
    // the other two have the envelope's only.
    const QList<QTimer*> ticks{playlist.preload_timer, playlist.envelope->timer, w.adhan_coordinator->envelope->timer,
                               w.scheduled_coordinator->envelope->timer};
    for (QTimer* timer : ticks) EXPECT_TRUE(timer->isActive());
    // The first ticks find nothing playing: each timer rests, so the idle window stays asleep.
    QTest::qWait(120);
    for (QTimer* timer : ticks) EXPECT_FALSE(timer->isActive());

    // The decks are started directly, not through their controllers. The timers therefore have to
    // wake up because the deck plays, whoever started it.
    for (MediaDeck* deck : {playlist.player, w.adhan_coordinator->player, w.scheduled_coordinator->player}) {
        deck->set_source(QUrl::fromLocalFile(folder.filePath("a.wav")));
        deck->play();
    }
    for (QTimer* timer : ticks) EXPECT_TRUE(timer->isActive());
    // Long enough for ticks to happen while the decks play. It shows that a tick sends its timer
    // to rest only when it finds nothing playing.
    QTest::qWait(120);
    for (QTimer* timer : ticks) EXPECT_TRUE(timer->isActive());
}

// ---- Navigation and visibility --------------------------------------------------------------

TEST_F(MainWindowTest, NavigationChecksOneButtonAndNamesThePage) {
    // English is chosen because its "contact" caption contains the "&" that is checked further
    // down.
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    for (int i = 0; i < w.nav_buttons.size(); ++i) {
        w.nav_buttons[i]->click();
        EXPECT_EQ(w.stack->currentIndex(), i);
        EXPECT_EQ(checked_button(w), i);
        EXPECT_EQ(w.page_title->text(), raravu_rarive::tr("en", NAV_KEYS[i]));
        EXPECT_EQ(shown(w.nav_buttons[i]->text()), raravu_rarive::tr("en", NAV_KEYS[i]));
    }
    // "Contact & rights" keeps its "&" on screen instead of turning it into a shortcut mark.
    ASSERT_TRUE(raravu_rarive::tr("en", "contact").contains('&'));
    // Index 11 is "contact". The raw text is read here, without shown(), because the doubled mark
    // itself is what matters.
    EXPECT_EQ(w.nav_buttons[11]->text().count("&&"), 1);
    // A click on the page already shown keeps it and its button on.
    w.nav_buttons[12]->click();
    EXPECT_EQ(checked_button(w), 12);

    // The city in the header is a shortcut to page 8, the cities, and has to light that page's
    // sidebar button too.
    w.header_city->click();
    EXPECT_EQ(w.stack->currentIndex(), 8);
    EXPECT_EQ(checked_button(w), 8);

    // The print key opens its month dialog and leads to no page.
    QTimer::singleShot(0, &w, [&w] { w.findChild<ZizareVurudPrintDialog*>()->reject(); });
    w.print_prayer_times_nav_button->click();
    EXPECT_EQ(w.stack->currentIndex(), 8);
    EXPECT_EQ(checked_button(w), 8);
}

TEST_F(MainWindowTest, ConsolePresentationByModeAndPage) {
    MainWindow& w = open();
    // shell tells whether the console is shown at all, full whether its inner parts are laid out
    // as on the dashboard.
    struct Case {
        const char* mode;
        int page;
        bool shell;
        bool full;
    };
    // Page 0 has the full console in all four modes; they differ on the other pages. A mode that
    // is not known behaves like "compact_elsewhere", as page 12 shows: the shell stays, but its
    // clock panel goes.
    const Case cases[]{
        {"compact_elsewhere", 0, true, true},  {"compact_elsewhere", 5, true, false},
        {"full_everywhere", 0, true, true},    {"full_everywhere", 9, true, true},
        {"hidden_elsewhere", 0, true, true},   {"hidden_elsewhere", 3, false, true},
        {"something_else", 0, true, true},     {"something_else", 12, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " page " + std::to_string(c.page));
        w.settings.console_visibility_mode = c.mode;
        // Passing through the dashboard gives every case the same starting point, the full
        // presentation. The case "hidden_elsewhere" on page 3 needs it, since hiding the shell
        // leaves the inner state as it was.
        w._show_page(0);
        w._show_page(c.page);
        // The window itself is not shown here. isVisibleTo() tells whether a widget would appear
        // if the given ancestor did, so the layout can be checked all the same.
        EXPECT_EQ(w.receiver_console_shell->isVisibleTo(&w), c.shell);
        // Hidden leaves the inner presentation of the dashboard as it was.
        EXPECT_EQ(w.clock_panel->isVisibleTo(&w), c.shell && c.full);
        // Asked relative to the shell, the answer leaves out whether the shell is hidden. On page
        // 3 the clock panel is therefore visible here and not visible to the window in the check
        // above.
        EXPECT_EQ(w.clock_panel->isVisibleTo(w.receiver_console_shell), c.full);
        EXPECT_EQ(w.scheduled_player_bar->isVisibleTo(w.receiver_console_shell), c.full);
        EXPECT_EQ(w.persistent_player_bar->isVisibleTo(w.receiver_console_shell), true);
        // The player bar is the one part that stays in both presentations; the compact one only
        // makes it 4 pixels lower.
        EXPECT_EQ(w.persistent_player_bar->minimumHeight(), c.full ? 46 : 42);
        EXPECT_EQ(w.persistent_player_bar->maximumHeight(), c.full ? 52 : 48);
        EXPECT_EQ(w.receiver_console_shell->property("compactConsole").toBool(), !c.full);
    }
}

TEST_F(MainWindowTest, ConsoleModeChangeAppliesToThePageShown) {
    MainWindow& w = open();
    w._show_page(6);
    // In the mode the window opens with, page 6 gets the compact console, so the change below has
    // something to alter.
    EXPECT_FALSE(w.clock_panel->isVisibleTo(w.receiver_console_shell));
    w.settings.console_visibility_mode = "full_everywhere";
    // Setting the mode is a plain assignment that tells nobody, so the console has to be applied
    // again. No page is changed in between.
    w._apply_console_visibility();
    EXPECT_TRUE(w.clock_panel->isVisibleTo(w.receiver_console_shell));
    w.settings.console_visibility_mode = "hidden_elsewhere";
    w._apply_console_visibility();
    EXPECT_FALSE(w.receiver_console_shell->isVisibleTo(&w));
    // Going back to the dashboard has to restore both the shell and its clock panel although the
    // mode still hides the console elsewhere.
    w.nav_buttons[0]->click();
    EXPECT_TRUE(w.receiver_console_shell->isVisibleTo(&w));
    EXPECT_TRUE(w.clock_panel->isVisibleTo(&w));
}

TEST_F(MainWindowTest, SidebarToggleIsShownAndSaved) {
    MainWindow& w = open();
    EXPECT_TRUE(w.sidebar->isVisibleTo(&w));
    EXPECT_EQ(w.sidebar_toggle_button->text(), QString::fromUtf8("×"));
    // A window that opens with its sidebar showing must not report it as hidden.
    EXPECT_NE(w.statusBar()->currentMessage(), w.t("sidebar_hidden"));

    w.sidebar_toggle_button->click();
    EXPECT_FALSE(w.sidebar->isVisibleTo(&w));
    EXPECT_EQ(w.sidebar_toggle_button->text(), QString::fromUtf8("☰"));
    // Read from the stored settings, not from w.settings: the click has to save the change and not
    // just apply it.
    EXPECT_TRUE(stored_settings().sidebar_collapsed);

    w.sidebar_toggle_button->click();
    EXPECT_TRUE(w.sidebar->isVisibleTo(&w));
    EXPECT_EQ(w.sidebar_toggle_button->text(), QString::fromUtf8("×"));
    EXPECT_FALSE(stored_settings().sidebar_collapsed);
}

TEST_F(MainWindowTest, StoredCollapsedSidebarOpensCollapsed) {
    MainWindow& w = open_with([](AppSettings& s) { s.sidebar_collapsed = true; });
    EXPECT_FALSE(w.sidebar->isVisibleTo(&w));
    EXPECT_EQ(w.sidebar_toggle_button->text(), QString::fromUtf8("☰"));
    // The start says that the sidebar is hidden and how to show it, and so does the key to
    // assistive technology while it stays hidden.
    EXPECT_EQ(w.statusBar()->currentMessage(), w.t("sidebar_hidden"));
    EXPECT_EQ(w.sidebar_toggle_button->accessibleDescription(), w.t("sidebar_hidden"));
    w.sidebar_toggle_button->click();
    // The description belongs to the hidden state and is emptied when the sidebar returns, while
    // the accessible name stays in both states.
    EXPECT_TRUE(w.sidebar_toggle_button->accessibleDescription().isEmpty());
    EXPECT_EQ(w.sidebar_toggle_button->accessibleName(), w.t("toggle_sidebar"));
}

TEST_F(MainWindowTest, SidebarToggleGlyphStandsOutOfTheHeaderInEveryTheme) {
    MainWindow& w = open();
    w.show();
    // The header is the button's parent, so the button's geometry() is already in the coordinates
    // of the image drawn from the header.
    QWidget* header = w.sidebar_toggle_button->parentWidget();
    for (const auto& [theme, swaps] : THEME_PALETTES) {
        w.settings.theme = theme;
        w._apply_theme_stylesheet();
        // Both states are drawn because the glyph differs: "×" with the sidebar open, "☰" with it
        // collapsed.
        for (int collapsed = 0; collapsed < 2; ++collapsed) {
            w.settings.sidebar_collapsed = collapsed == 1;
            w._apply_sidebar_visibility();
            // Lets the new style and layout settle before drawing; otherwise the image could still
            // show the state before.
            QApplication::processEvents();
            QImage image(header->size(), QImage::Format_ARGB32);
            // Where the header paints nothing, white shows through and counts as the background of
            // the glyph.
            image.fill(Qt::white);
            header->render(&image);
            // Large text and symbols need a ratio of 3 to be readable.
            EXPECT_GE(test_support::strongest_contrast(image, w.sidebar_toggle_button->geometry()), 3.0)
                << theme.toStdString() << " " << w.sidebar_toggle_button->text().toStdString();
        }
    }
}

// ---- Tray -----------------------------------------------------------------------------------

TEST_F(MainWindowTest, TrayFollowsThePlatformAndOnlyDoubleClickShows) {
    MainWindow& w = open();
    // The icon is shown exactly where the platform offers a tray. Closing to the tray depends on
    // this visibility.
    EXPECT_EQ(w.tray->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(w.tray->toolTip().isEmpty());
    ASSERT_NE(w.tray->contextMenu(), nullptr);
    const QList<QAction*> entries = w.tray->contextMenu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], w.tray_show_action);
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2], w.tray_quit_action);
    EXPECT_EQ(w.tray_show_action->text(), QString::fromUtf8("إظهار DAZARO"));
    EXPECT_EQ(w.tray_quit_action->text(), QString::fromUtf8("إنهاء البرنامج"));

    // Trigger is the single click. Like the other reasons here, it must leave the window hidden.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context,
                        QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        emit w.tray->activated(reason);
        EXPECT_FALSE(w.isVisible()) << reason;
    }
    emit w.tray->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(w.isVisible());
    // Hidden again, so that the menu entry has to bring the window back by itself.
    w.hide();
    w.tray_show_action->trigger();
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, QuitEntryJournalsSavesAndMarksQuitting) {
    MainWindow& w = open();
    // Changed in memory only, so finding it in the stored settings proves that the quit entry
    // saved.
    w.settings.sidebar_collapsed = true;
    w.tray_quit_action->trigger();
    EXPECT_TRUE(w._quitting);
    EXPECT_TRUE(stored_settings().sidebar_collapsed);

    const QStringList journals = QDir(w.broadcast_log->folder()).entryList({"broadcast-*.jsonl"}, QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    const QByteArray text = test_support::read_file(QDir(w.broadcast_log->folder()).filePath(journals[0]));
    // The journal holds one JSON record per line, so one line break means that quitting wrote
    // exactly one record.
    ASSERT_EQ(text.count('\n'), 1);
    const Json record = Json::parse(text.toStdString());
    // The full list of keys is compared, so a field added to the record fails here as well.
    EXPECT_EQ(test_support::keys_of(record), (std::vector<std::string>{"at", "event", "reason"}));
    EXPECT_EQ(record["event"], "application-exit");
    EXPECT_EQ(record["reason"], "user");
}

TEST_F(MainWindowTest, CloseHidesToAShownTrayAndSavesEitherWay) {
    // The first three fields are the situation and hides is the expected outcome. Closing hides
    // only when the setting is on, the tray icon is shown and no quit is under way; each later row
    // changes one of these.
    const struct {
        bool minimize_to_tray, tray_shown, quitting, hides;
    } cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const auto& c : cases) {
        MainWindow& w = open_with([](AppSettings&) {});  // nothing stored by the case before
        w.settings.minimize_to_tray = c.minimize_to_tray;
        w.tray->setVisible(c.tray_shown);
        w._quitting = c.quitting;
        w.settings.sidebar_collapsed = true;  // changed in memory only
        w.show();
        // close() returns false when the window refuses the event. Hiding to the tray is such a
        // refusal, yet the window disappears in every row, so the return value is what tells the
        // two outcomes apart.
        EXPECT_EQ(w.close(), !c.hides) << c.minimize_to_tray << c.tray_shown << c.quitting;
        EXPECT_FALSE(w.isVisible());
        // The close of a quit follows the quit's own save and does not write again.
        EXPECT_EQ(stored_settings().sidebar_collapsed, !c.quitting);
        // Only the tray's quit entry journals the end of the application.
        EXPECT_TRUE(QDir(w.broadcast_log->folder()).entryList({"broadcast-*.jsonl"}, QDir::Files).isEmpty());
    }
}

TEST_F(MainWindowTest, CloseToTheTrayKeepsTheApplicationRunning) {
    // Whether closing the shown window ends the running event loop.
    const auto close_ends_the_loop = [](MainWindow& w) {
        w.show();
        // Queued before exec() starts, so the window is closed from inside the running loop.
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        // Ends the loop with code 1 after 300 ms if closing did not. Being local, it is gone on
        // return and cannot stop a loop that runs later.
        QTimer still_running;
        still_running.setSingleShot(true);
        QObject::connect(&still_running, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        still_running.start(300);
        // Code 0 comes from the quit that follows the last closed window, code 1 from the timer
        // above.
        const bool ended = QApplication::exec() == 0;
        // The last window closed posts a quit of its own, which the loop ends before: handled
        // later, outside any loop, it would end every loop that a later test starts at once.
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
        return ended;
    };
    MainWindow& w = open();
    w.tray->setVisible(true);
    EXPECT_FALSE(close_ends_the_loop(w));
    // With the icon gone there is nowhere to hide to, so the same window now closes for good and
    // ends the loop.
    w.tray->setVisible(false);
    EXPECT_TRUE(close_ends_the_loop(w));
}

// ---- Full refresh and language --------------------------------------------------------------

TEST_F(MainWindowTest, RefreshSelectsTheStoredLanguage) {
    // title_language is separate from stored because a code without texts falls back to English:
    // "xx" keeps its code in the settings, but the title is the English one.
    struct Case {
        const char* stored;
        const char* selected;
        Qt::LayoutDirection direction;
        const char* title_language;
    };
    const Case cases[]{{"en", "en", Qt::LeftToRight, "en"},
                       {"fa", "fa", Qt::RightToLeft, "fa"},
                       {"de", "de", Qt::LeftToRight, "de"},
                       // A code without an entry selects the first entry and keeps the code.
                       {"xx", "ar", Qt::LeftToRight, "en"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        MainWindow& w = open_with([&](AppSettings& s) { s.language = c.stored; });
        EXPECT_EQ(w.language_combo->currentData().toString(), c.selected);
        EXPECT_EQ(w.language(), c.stored);
        EXPECT_EQ(w.layoutDirection(), c.direction);
        EXPECT_EQ(w.windowTitle(), raravu_rarive::tr(c.title_language, "app_name"));
    }
}

// The language box measures its longest name only, and comes out as large as a box that
// measures every name: none is cut off, in either direction.
TEST_F(MainWindowTest, LanguageBoxIsAsLargeAsItsWidestName) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        // Given the same parent as the real box, so that it inherits the same font and style
        // sheet; otherwise the sizes could not be compared.
        QComboBox measuring(w.language_combo->parentWidget());
        for (int i = 0; i < w.language_combo->count(); ++i) measuring.addItem(w.language_combo->itemText(i));
        // Neither box has been shown, so the style may not have been applied to them yet.
        // Polishing both first makes the size hints count the final font and padding.
        w.language_combo->ensurePolished();
        measuring.ensurePolished();
        EXPECT_EQ(w.language_combo->sizeHint(), measuring.sizeHint());
        EXPECT_EQ(w.language_combo->minimumSizeHint(), measuring.minimumSizeHint());
    }
}

TEST_F(MainWindowTest, LanguageChoiceIsSavedAndApplied) {
    MainWindow& w = open();
    // A page other than the first is opened so that the change of language is seen to retitle the
    // current page without leaving it.
    w._show_page(7);
    // Changing the index from code sends the same change signal as a choice by the user, so the
    // window's handler runs.
    w.language_combo->setCurrentIndex(w.language_combo->findData("en"));
    EXPECT_EQ(w.language(), "en");
    EXPECT_EQ(stored_settings().language, "en");
    EXPECT_EQ(w.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(w.page_title->text(), raravu_rarive::tr("en", "calculator"));
    EXPECT_EQ(shown(w.nav_buttons[0]->text()), raravu_rarive::tr("en", "dashboard"));
    EXPECT_EQ(w.tray_quit_action->text(), "Quit");
    EXPECT_EQ(w.stack->currentIndex(), 7);
    EXPECT_EQ(w.header_city->text(), w.settings.location.display_name("en"));
}

TEST_F(MainWindowTest, TextLookupFollowsTheSettings) {
    MainWindow& w = open();
    // A key without any text comes back as itself instead of as an empty string.
    EXPECT_EQ(w.t("no_such_key_anywhere"), "no_such_key_anywhere");
    w.settings.language = "en";
    EXPECT_EQ(w.t("tray_quit"), "Quit");
    w.settings.language = "ko";  // no entry of its own: English
    EXPECT_EQ(w.t("tray_quit"), "Quit");
}

TEST_F(MainWindowTest, ErrorsGoThroughTheDialogSeam) {
    MainWindow& w = open();
    auto recording = std::make_unique<RecordingDialogs>();
    // The window takes ownership with the move below. This pointer stays usable only as long as
    // w.dialogs keeps that object.
    RecordingDialogs* dialogs = recording.get();
    w.dialogs = std::move(recording);
    w._show_error("disk full");
    ASSERT_EQ(dialogs->warnings.size(), 1);
    EXPECT_EQ(dialogs->warnings[0].first, raravu_rarive::tr("ar", "error"));
    EXPECT_EQ(dialogs->warnings[0].second, "disk full");
}

TEST_F(MainWindowTest, FailedSavesAreReportedNotThrown) {
    // A store whose folder cannot be made: every write fails with an operating-system error.
    QFile blocker(folder.filePath("not_a_folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Put in place once the window stands: its full refresh saves a start anchor that the
    // timeline combo does not show yet, and no test answers a real message box.
    MainWindow& w = open();
    w.store = std::make_unique<SettingsStore>(folder.filePath("not_a_folder/settings.json"));
    auto recording = std::make_unique<RecordingDialogs>();
    RecordingDialogs* dialogs = recording.get();
    w.dialogs = std::move(recording);

    w.sidebar_toggle_button->click();
    // The failed save does not undo the change: the setting keeps what the operator chose.
    EXPECT_TRUE(w.settings.sidebar_collapsed);
    // The sidebar's save has to be finished before its warning can be counted. The language choice
    // further down writes in its own handler and needs no such step.
    settle_saves();
    ASSERT_EQ(dialogs->warnings.size(), 1);
    EXPECT_EQ(dialogs->warnings[0].first, raravu_rarive::tr("ar", "error"));
    EXPECT_FALSE(dialogs->warnings[0].second.isEmpty());

    // The language handler writes by itself and reports its failure too: the code is kept for
    // the next successful save while the texts keep the previous language.
    w.language_combo->setCurrentIndex(w.language_combo->findData("en"));
    EXPECT_EQ(w.language(), "en");
    EXPECT_EQ(w.windowTitle(), raravu_rarive::tr("ar", "app_name"));
    // One warning for each failed save: the sidebar's and the language's.
    EXPECT_EQ(dialogs->warnings.size(), 2);
}

TEST_F(MainWindowTest, SchedulerWorksOnTheSettingsThemselves) {
    struct Case {
        // lead is the value stored in the settings, scheduler_lead the one the scheduler has to
        // end up with.
        const char* folder;
        int lead;
        bool enabled;
        int scheduler_lead;
    };
    // Once the coming events are planned, transitions are on exactly when some event has a
    // lead-in clip: here the Adhans' built-in ones, unless their policies are switched off.
    const Case cases[]{{"", 12, false, 12}, {"/some/folder", 12, true, 12}, {"/some/folder", 30, true, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lead);
        MainWindow& w = open_with([&](AppSettings& s) {
            s.audio.transition_folder = c.folder;
            s.audio.transition_lead_minutes = c.lead;
            if (!c.enabled) {
                // Setting the mode for every prayer leaves no Adhan with a lead-in clip. The
                // entries are taken by reference, so the settings themselves change.
                for (auto& [prayer, policy] : s.audio.adhan_before) policy.mode = "none";
            }
        });
        EXPECT_EQ(w.scheduler->transition_enabled, c.enabled);
        EXPECT_EQ(w.scheduler->transition_lead_minutes, c.scheduler_lead);
        // Addresses are compared, not values: the scheduler and its calculator must refer to the
        // window's own settings, so that an edit made there reaches them without being copied
        // over.
        EXPECT_EQ(&w.scheduler->fixed_clips(), &w.settings.scheduled_clips);
        EXPECT_EQ(&w.scheduler->daily_broadcast(), &w.settings.daily_broadcast);
        EXPECT_EQ(&w.scheduler->calculator->location, &w.settings.location);
        EXPECT_EQ(&w.scheduler->calculator->config, &w.settings.calculation);
        // Started inside the constructor: the first refresh has loaded the day.
        EXPECT_TRUE(w.scheduler->today.has_value());
        EXPECT_TRUE(w.scheduler->timer->isActive());
    }
}

TEST_F(MainWindowTest, LocationLineNamesTheManualCityOnItsDayOnly) {
    // A clock that stands still on 10 March 2026, so whether a stored day is today does not depend
    // on when the test runs.
    ManualClock clock(DateTime::from_wall(QDate(2026, 3, 10), QTime(9, 0), QTimeZone("Asia/Baghdad")));
    struct Case {
        const char* day;
        bool enabled;
        const char* city;
        bool manual_city;
    };
    // The manual name counts only when the schedule is enabled, its day is today and the name is
    // not blank. The last three rows break one of these conditions each and fall back to the name
    // of the stored location.
    const Case cases[]{{"2026-03-10", true, "  Test City ", true},
                       {"2026-03-10", true, "Town & Country", true},
                       {"2026-03-09", true, "Test City", false},
                       {"2026-03-10", false, "Test City", false},
                       {"2026-03-10", true, "   ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.day) + " " + c.city);
        open_with(
            [&](AppSettings& s) {
                s.manual_prayer_schedule.enabled = c.enabled;
                s.manual_prayer_schedule.day = c.day;
                s.manual_prayer_schedule.city_name = c.city;
            },
            clock);
        const QString expected = c.manual_city ? QString(c.city).trimmed()
                                               : window->settings.location.display_name("ar");
        // The header is a button, the sidebar line a label. "Town & Country" is stored in the
        // header as "Town && Country" and needs shown(), while the label holds it as it is.
        EXPECT_EQ(shown(window->header_city->text()), expected);
        EXPECT_EQ(window->sidebar_location->text(), QString::fromUtf8("◆  ") + expected);
    }
}

// ---- Controllers ---------------------------------------------------------------------------

TEST_F(MainWindowTest, ControllersWorkOnTheSettingsThemselves) {
    MainWindow& w = open_with([](AppSettings& s) {
        s.hourly_chime.enabled = true;
        s.hourly_chime.volume = 80;
    });
    PlaylistController& playlist = *w.playlist_controller;
    // Addresses again: the playlist, both coordinators and the broadcast manager share the
    // window's objects, so a change made through the settings is seen by all of them.
    EXPECT_EQ(&playlist.state, &w.settings.playlist);
    EXPECT_EQ(&playlist.audio_config, &w.settings.audio);
    EXPECT_EQ(&playlist.rejected_files, &w.settings.rejected_audio_files);
    EXPECT_EQ(&w.adhan_coordinator->playlist, &playlist);
    EXPECT_EQ(&w.adhan_coordinator->config, &w.settings.audio);
    EXPECT_EQ(&w.scheduled_coordinator->playlist, &playlist);
    EXPECT_EQ(&w.scheduled_coordinator->config, &w.settings.audio);
    EXPECT_EQ(&w.broadcast_manager->config, &w.settings.daily_broadcast);
    for (QObject* controller : std::initializer_list<QObject*>{&playlist, w.adhan_coordinator.get(),
                                                               w.scheduled_coordinator.get(),
                                                               w.command_engine.get(), w.hourly_chime.get(),
                                                               w.scheduler.get()}) {
        EXPECT_EQ(controller->parent(), &w) << controller->metaObject()->className();
    }
    // Only fakes were asked for the players' sound: three players, each with its own decks.
    EXPECT_GE(computer.decks.decks.size(), 3u);
    EXPECT_TRUE(computer.pressed.empty());
    EXPECT_TRUE(computer.held.empty());

    const QDir data(data_directory());
    EXPECT_EQ(w.broadcast_log->folder(), data.filePath("logs"));
    EXPECT_TRUE(QFileInfo(data.filePath("logs")).isDir());
    for (const char* name : {"hourly-short.wav", "hourly-long.wav"})
        EXPECT_TRUE(QFileInfo(data.filePath(QStringLiteral("system-audio/") + name)).isFile()) << name;
    EXPECT_TRUE(w.hourly_chime->enabled);
    // The volume is stored as a percentage and handed to the sound as a fraction, so 80 becomes
    // 0.8.
    EXPECT_TRUE(computer.sounds.contains("hourly-short.wav volume 0.8"));
    EXPECT_TRUE(computer.sounds.contains("hourly-long.wav volume 0.8"));
}

TEST_F(MainWindowTest, OnAirPredicateReadsTheWeeklyWindowsAtEveryCall) {
    // Tuesday 10 March 2026, 09:00 on the computer's clock.
    ManualClock clock(DateTime::from_wall(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
    MainWindow& w = open_with([](AppSettings&) {}, clock);
    DailyBroadcastConfig& daily = w.settings.daily_broadcast;
    struct Case {
        bool weekly;
        Json rows;
        bool on_air;
    };
    // Days count from Monday as 0, so Tuesday is 1. Without weekly windows the station is on the
    // air at any time; with them enabled but no rows, never. At 09:00 the window from 08:00 to
    // 10:00 is open, the one from 09:30 is not.
    const Case cases[]{
        {false, Json::array(), true},
        {true, Json::array(), false},
        {true, Json::parse(R"([{"day": 2, "start": "08:00", "end": "10:00"}])"), false},  // Wednesday
        {true, Json::parse(R"([{"day": 1, "start": "08:00", "end": "10:00"}])"), true},
        {true, Json::parse(R"([{"day": 1, "start": "09:30", "end": "10:00"}])"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.dump());
        // Changed after the window was built. A predicate that had kept its own copy of the
        // windows would go on giving the first answer.
        daily.weekly_enabled = c.weekly;
        daily.weekly_slots = c.rows;
        EXPECT_EQ(w.playlist_controller->can_play(), c.on_air);
    }
    // The last row, 09:30 to 10:00, is still in place. Only the clock moves, to 09:45, and that is
    // enough to open the window.
    clock.set(DateTime::from_wall(QDate(2026, 3, 10), QTime(9, 45), QTimeZone::utc()));
    EXPECT_TRUE(w.playlist_controller->can_play());
}

TEST_F(MainWindowTest, SavedTrackIsLoadedWithoutPlaying) {
    const QString first = folder.filePath("first.wav");
    const QString second = folder.filePath("second.wav");
    // Real files are needed, because a saved track that is not on disk is not loaded.
    test_support::write_sine_wav(first, 0.5);
    test_support::write_sine_wav(second, 0.5);
    MainWindow& w = open_with([&](AppSettings& s) {
        s.playlist.files = {first, second};
        // The index counts from 0, so 1 selects the second file, the one expected in the deck.
        s.playlist.current_index = 1;
        s.playlist.position_ms = 300;
    });
    auto* deck = qobject_cast<FakeDeck*>(w.playlist_controller->player);
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(deck->local_file(), second);
    EXPECT_FALSE(deck->calls.contains("play"));
    EXPECT_NE(deck->playback_state(), QMediaPlayer::PlayingState);

    // A saved track whose file has gone loads nothing.
    QFile::remove(second);
    // Opened without settings of its own, the window starts from the playlist stored above, which
    // still names the removed file.
    MainWindow& again = open();
    EXPECT_TRUE(qobject_cast<FakeDeck*>(again.playlist_controller->player)->source().isEmpty());
}

TEST_F(MainWindowTest, DurationCacheHoldsThePlaylistAndTheClipsFiles) {
    const QString measured = folder.filePath("measured.wav");
    const QString clip = folder.filePath("clip.wav");
    test_support::write_sine_wav(measured, 1.0);
    test_support::write_sine_wav(clip, 2.0);
    const QString cached = folder.filePath("cached.wav");  // not on disk: its cached value stays
    // Filled inside the callback with the cache as it was stored, before the window measured
    // anything.
    std::map<QString, std::int64_t> stored_cache;
    MainWindow& w = open_with([&](AppSettings& s) {
        s.playlist.files = {measured, cached};
        // Three different fates: a length of 0 counts as not measured and is replaced by 1000,
        // 4321 stays because the file cannot be measured, and the entry of a file that neither the
        // playlist nor a clip uses is dropped.
        s.playlist.durations_ms = {{measured, 0}, {cached, 4321}, {folder.filePath("gone.wav"), 999}};
        ScheduledClip shared;
        shared.id = "a";
        shared.time = "08:00";
        shared.file = cached;  // already a playlist file: keeps the playlist's value
        ScheduledClip own;
        own.id = "b";
        own.time = "09:00";
        // This file is in no playlist, so its 2000 ms can only come from measuring the clip
        // itself.
        own.file = clip;
        s.scheduled_clips = {shared, own};
        // The full refresh stores an anchor the combo does not show yet; "now" it shows already.
        s.playlist.start_anchor = "now";
        stored_cache = s.playlist.durations_ms;
    });
    // Planning the coming events adds the lengths of the clips they play (the built-in ones).
    const std::map<QString, std::int64_t>& cache = w.settings.playlist.durations_ms;
    for (const auto& [path, ms] : std::map<QString, std::int64_t>{{measured, 1000}, {cached, 4321}, {clip, 2000}}) {
        // -1 stands for a missing entry, since at() would throw for it. Only these three paths are
        // looked up, not the size of the cache, because the lengths of built-in clips are in it
        // too.
        EXPECT_EQ(cache.count(path) ? cache.at(path) : -1, ms) << path.toStdString();
    }
    EXPECT_FALSE(cache.count(folder.filePath("gone.wav")));
    // Measuring is no reason to save.
    EXPECT_EQ(stored_settings().playlist.durations_ms, stored_cache);
}

TEST_F(MainWindowTest, AFolderThatCannotBeMadeKeepsTheStationOnTheAir) {
    // The window comes up all the same: the journal loses its records, and the hourly chime
    // makes its tones elsewhere.
    for (const char* blocked : {"logs", "system-audio"}) {
        SCOPED_TRACE(blocked);
        // The window of the round before has to be gone before the folder it worked with is
        // removed.
        window.reset();
        const QString path = QDir(data_directory()).filePath(blocked);
        QDir(path).removeRecursively();  // made by the window before
        // A plain file under the folder's name keeps the window from making that folder.
        ASSERT_TRUE(test_support::write_file(path, "not a folder"));
        // A pointer, because a reference could not be declared outside the macro and bound inside
        // it.
        MainWindow* w = nullptr;
        ASSERT_NO_THROW(w = &open());
        EXPECT_TRUE(w->_startup_complete);
        // Has to return quietly in both rounds. With "logs" blocked there is nowhere to write, and
        // the file in the way must keep its contents.
        w->broadcast_log->write("adhan-due", {{"prayer", "fajr"}});
        EXPECT_EQ(test_support::read_file(path), "not a folder");
        // Clears the way again, so that the next round is blocked in one place only.
        QFile::remove(path);
    }
}
