#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/scheduled_clip_coordinator.h"
#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/prayer_calculator.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/audio_row_delegate.h"
#include "support/widget_images.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::colour_near;

namespace {

using ConsoleTest = test_support::WindowTest;

DateTime utc(int year, int month, int day, int hour, int minute, int second = 0) {
    return DateTime::from_wall(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// Where a widget stands in the window, for comparing places in either direction.
QRect place(QWidget* widget, MainWindow& w) {
    return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size());
}

void lay_out(MainWindow& w, QSize size) {
    w.resize(size);
    w.show();
    QApplication::processEvents();
    QApplication::processEvents();
}

}  // namespace

// ---- Construction --------------------------------------------------------------------------

TEST_F(ConsoleTest, BuildersMakeEveryMemberWithItsNameSizeAndFirstContent) {
    MainWindow& w = open();
    struct Member {
        const char* name;
        QWidget* widget;
        const char* object_name;
        QString text;
    };
    auto text_of = [](QWidget* widget) {
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
        return QString();
    };
    const Member members[]{
        {"stereo_screw_left", w.stereo_screw_left, "ConsoleScrew", "●"},
        {"stereo_screw_right", w.stereo_screw_right, "ConsoleScrew", "●"},
        {"stereo_brand", w.stereo_brand, "StereoBrand", "DAZARO"},
        {"stereo_brand_subtitle", w.stereo_brand_subtitle, "StereoBrandSubtitle", "STEREO  •  HI-FI"},
        {"gregorian_date_label", w.gregorian_date_label, "ReceiverDate", nullptr},
        {"hijri_date_label", w.hijri_date_label, "ReceiverDate", nullptr},
        {"live_quick_button", w.live_quick_button, "LiveButton", "LIVE"},
        {"now_track", w.now_track, "NowPlaying", ""},
        {"prev_button", w.prev_button, "DeckTransportKey", "⏮"},
        {"play_button", w.play_button, "DeckTransportKey", "▶"},
        {"stop_button", w.stop_button, "DeckTransportKey", "■"},
        {"next_button", w.next_button, "DeckTransportKey", "⏭"},
        {"mini_dashboard_button", w.mini_dashboard_button, "MiniDashboardButton", "⌂"},
        {"current_time", w.current_time, "TimeReadout", "00:00"},
        {"total_time", w.total_time, "TimeReadout", "00:00"},
        {"scheduled_caption", w.scheduled_caption, "ScheduledCaption", nullptr},
        {"scheduled_track", w.scheduled_track, "ScheduledNowPlaying", ""},
        {"scheduled_play_button", w.scheduled_play_button, "EventTransportKey", "▶"},
        {"scheduled_stop_button", w.scheduled_stop_button, "EventTransportKey", "■"},
        {"scheduled_current_time", w.scheduled_current_time.get(), "TimeReadout", "00:00"},
        {"scheduled_total_time", w.scheduled_total_time.get(), "TimeReadout", "00:00"},
        {"hero_card", w.hero_card, "HeroCard", ""},
        {"hero_caption", w.hero_caption, "HeroCaption", nullptr},
        {"hero_remaining", w.hero_remaining, "HeroCaption", nullptr},
        {"hero_prayer", w.hero_prayer, "HeroPrayer", nullptr},
        {"hero_master_meter_caption", w.hero_master_meter_caption, "HeroMeterCaption", nullptr},
        {"today_title", w.today_title, "SectionTitle", nullptr},
        // The header takes the notice over under a name of its own.
        {"calculation_note", w.calculation_note, "HeaderNotice", nullptr},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        ASSERT_NE(m.widget, nullptr);
        EXPECT_EQ(m.widget->objectName(), m.object_name);
        if (!m.text.isNull()) {
            EXPECT_EQ(text_of(m.widget), m.text);
        }
    }
    EXPECT_EQ(w.clock_panel->objectName(), "HeroCard");
    EXPECT_EQ(w.clock_panel->property("panelRole").toString(), "stereoConsole");
    EXPECT_EQ(w.persistent_player_bar->objectName(), "Card");
    EXPECT_EQ(w.persistent_player_bar->property("panelRole").toString(), "persistentPlayer");
    EXPECT_EQ(w.scheduled_player_bar->objectName(), "EventDeck");
    EXPECT_EQ(w.scheduled_player_bar->property("panelRole").toString(), "scheduledPlayer");
    EXPECT_EQ(w.clock_panel->minimumHeight(), 102);
    EXPECT_EQ(w.clock_panel->maximumHeight(), 108);
    EXPECT_EQ(w.scheduled_player_bar->minimumHeight(), 44);
    EXPECT_EQ(w.scheduled_player_bar->maximumHeight(), 48);
    EXPECT_EQ(w.large_clock->width(), 256);
    EXPECT_FALSE(w.live_quick_button->isCheckable());
    EXPECT_FALSE(w.live_quick_button->property("liveActive").toBool());
    EXPECT_EQ(w.live_quick_button->size(), QSize(78, 44));
    EXPECT_EQ(w.play_button->size(), QSize(46, 32));
    EXPECT_EQ(w.scheduled_play_button->size(), QSize(38, 28));
    EXPECT_EQ(w.master_volume_knob->caption, "MASTER");
    EXPECT_EQ(w.scheduled_volume_knob->caption, "EVENT");
    EXPECT_EQ(w.header_stereo_meter->minimumSize(), QSize(298, 72));
    EXPECT_EQ(w.header_stereo_meter->maximumHeight(), 74);
    EXPECT_EQ(w.scheduled_track->minimumWidth(), 220);

    // The dashboard is page 0; the hero card and each prayer card carry a shadow, drawn beneath
    // the card rather than as its graphics effect, through which its meter would repaint.
    EXPECT_EQ(w.stack->widget(0)->objectName(), "DashboardPage");
    EXPECT_EQ(w.hero_card->graphicsEffect(), nullptr);
    auto* hero_shadow = w.hero_card->findChild<QGraphicsDropShadowEffect*>();
    ASSERT_NE(hero_shadow, nullptr);
    EXPECT_EQ(hero_shadow->blurRadius(), 28);
    EXPECT_EQ(hero_shadow->offset(), QPointF(0, 6));
    EXPECT_EQ(w.clock_panel->graphicsEffect(), nullptr);

    // The repeat list holds its three modes; the policy and volume controls sit in no bar.
    ASSERT_EQ(w.repeat_combo->count(), 3);
    EXPECT_EQ(w.repeat_combo->itemData(0).toString(), "all");
    EXPECT_EQ(w.repeat_combo->itemData(1).toString(), "one");
    EXPECT_EQ(w.repeat_combo->itemData(2).toString(), "off");
    EXPECT_EQ(w.volume_slider->parentWidget(), nullptr);
    EXPECT_EQ(w.scheduled_volume_slider->parentWidget(), nullptr);
    EXPECT_EQ(w.seek_slider->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(w.seek_slider->maximum(), 0);
}

TEST_F(ConsoleTest, RefreshGivesKnobsSlidersAndPolicyTheSavedValues) {
    MainWindow& w = open_with([](AppSettings& s) {
        s.playlist.volume = 37;
        s.playlist.shuffle = true;
        s.playlist.repeat_mode = "sometimes";
        s.audio.scheduled_volume = 64;
        s.daily_broadcast.enabled = true;
    });
    EXPECT_EQ(w.volume_slider->value(), 37);
    EXPECT_EQ(w.master_volume_knob->value(), 37);
    EXPECT_EQ(w.scheduled_volume_slider->value(), 64);
    EXPECT_EQ(w.scheduled_volume_knob->value(), 64);
    EXPECT_TRUE(w.shuffle_check->isChecked());
    // A repeat mode the list does not hold selects its first item.
    EXPECT_EQ(w.repeat_combo->currentIndex(), 0);
    EXPECT_TRUE(w.auto_mode_led->active());
    EXPECT_FALSE(w.manual_mode_led->active());
}

TEST_F(ConsoleTest, TextsFollowTheLanguage) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    EXPECT_EQ(w.now_caption->text(), "Now playing");
    EXPECT_EQ(w.scheduled_caption->text(), "Scheduled player");
    EXPECT_EQ(w.hero_caption->text(), "Next prayer");
    EXPECT_EQ(w.hero_remaining->text(), "Time remaining");
    EXPECT_EQ(w.today_title->text(), "Today's prayer times");
    EXPECT_EQ(w.hero_master_meter->toolTip(), "MASTER output level");
    EXPECT_EQ(w.header_stereo_meter->accessibleName(), "MASTER output spectrum");
    EXPECT_EQ(w.now_track->_idle_text, "Nothing is playing");
    EXPECT_EQ(w.scheduled_track->_idle_text, "EVENT • No scheduled audio is playing");
    EXPECT_EQ(w.repeat_combo->itemText(1), "Repeat current track");
    EXPECT_EQ(w.prayer_name_labels.at("maghrib")->text(), "Maghrib");
    EXPECT_EQ(w.mini_dashboard_button->toolTip(), "Return to dashboard");

    // A change of language keeps the repeat choice and runs no repeat handler.
    w.repeat_combo->setCurrentIndex(2);
    QSignalSpy repeat_changes(w.repeat_combo.get(), &QComboBox::currentIndexChanged);
    w.settings.language = "ar";
    w.apply_language();
    EXPECT_EQ(w.repeat_combo->currentIndex(), 2);
    EXPECT_EQ(repeat_changes.count(), 0);
    EXPECT_EQ(w.now_caption->text(), raravu_rarive::tr("ar", "now_playing"));
    EXPECT_EQ(w.prayer_name_labels.at("fajr")->text(), raravu_rarive::tr("ar", "fajr"));
    EXPECT_EQ(w.resume_note->text(), raravu_rarive::tr("ar", "resume_note"));
}

// ---- Right to left -------------------------------------------------------------------------

TEST_F(ConsoleTest, ConsoleAndDashboardMirrorExceptTheLampStripAndTheSliders) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        lay_out(w, QSize(1450, 820));  // the window's first size, with room for the brand plate
        const bool rtl = QString(language) == "ar";
        const bool brand_left_of_live = place(w.stereo_brand, w).x() < place(w.live_quick_button, w).x();
        EXPECT_EQ(brand_left_of_live, !rtl);
        EXPECT_EQ(place(w.stereo_screw_left, w).x() < place(w.stereo_screw_right, w).x(), !rtl);
        // The red automatic lamp stays left of the green manual lamp.
        EXPECT_LT(place(w.auto_mode_led, w).x(), place(w.manual_mode_led, w).x());
        EXPECT_EQ(w.now_track->layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(w.scheduled_track->layoutDirection(), Qt::LeftToRight);
        // Fajr is in the leading column: top right in Arabic, top left in English.
        const QRect fajr = place(w.prayer_cards.at("fajr"), w);
        const QRect sunrise = place(w.prayer_cards.at("sunrise"), w);
        const QRect isha = place(w.prayer_cards.at("isha"), w);
        EXPECT_EQ(fajr.y(), sunrise.y());
        EXPECT_EQ(fajr.x() > sunrise.x(), rtl);
        EXPECT_GT(isha.y(), fajr.y());
        EXPECT_EQ(isha.x() == sunrise.x(), true);
        // In each card the name leads and the time follows.
        const QRect name = place(w.prayer_name_labels.at("dhuhr"), w);
        const QRect time = place(w.prayer_time_labels.at("dhuhr"), w);
        EXPECT_EQ(name.x() > time.x(), rtl);
        // Only the meter module grows.
        EXPECT_EQ(w.stereo_brand->parentWidget()->width(), 170);
        EXPECT_EQ(w.large_clock->parentWidget()->parentWidget()->width(), 270);  // the clock's module
        EXPECT_GE(w.header_stereo_meter->width(), 298);
    }
}

// Every quoted text of the console and dashboard fits its label at both window sizes in both
// directions, with the longest values the clock and the countdown can show.
TEST_F(ConsoleTest, NoLabelTextIsWiderThanItsRoom) {
    ManualClock clock(utc(2026, 12, 16, 23, 58, 58));
    for (const char* language : {"ar", "en"}) {
        for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()));
            window.reset();
            MainWindow& w = open_with(
                [&](AppSettings& s) {
                    s.language = language;
                    s.hijri_display.mode = "manual";  // the longest Hijri line, with its badge
                    s.hijri_display.manual_month = 12;
                },
                clock);
            w._update_clock();
            w._update_countdown("maghrib", utc(2026, 12, 17, 14, 0), 86399);
            lay_out(w, size);
            QList<QLabel*> labels = w.clock_panel->findChildren<QLabel*>();
            labels += w.persistent_player_bar->findChildren<QLabel*>();
            labels += w.scheduled_player_bar->findChildren<QLabel*>();
            labels += w.stack->widget(0)->findChildren<QLabel*>();
            int checked = 0;
            for (QLabel* label : labels) {
                if (!label->isVisibleTo(&w) || label->wordWrap() || label->text().isEmpty()) continue;
                if (qobject_cast<MetallicBrand*>(label)) continue;  // scales its word to its size
                ++checked;
                const int needed = label->fontMetrics().horizontalAdvance(label->text());
                EXPECT_LE(needed, label->contentsRect().width())
                    << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
            }
            EXPECT_GE(checked, 20);
        }
    }
}

// The modules' fixed widths need more than a 1280-pixel screen leaves beside the sidebar: the
// legend and the screw heads step aside there, and on a smaller screen the needle meter too,
// rather than the modules lying over one another or running past the window; the plate keeps
// the mode lamps, the console's one sign that the playlist runs by itself, under the brand word
// whose first and last letters the user guide names them by.
TEST_F(ConsoleTest, ConsoleModulesNeverOverlapAndTheBrandStepsAsideWhenShortButNotTheLamps) {
    struct Case {
        QSize size;
        bool sidebar;
        bool full;
        bool meter;
    };
    for (const char* language : {"ar", "en"}) {
        for (const Case& c : {Case{QSize(1024, 600), true, false, false}, Case{QSize(1280, 800), true, false, true},
                              Case{QSize(1366, 768), true, false, true}, Case{QSize(1280, 800), false, true, true},
                              Case{QSize(1920, 1080), true, true, true}}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(c.size.width()) + (c.sidebar ? "" : " no sidebar"));
            window.reset();
            MainWindow& w = open_with([&](AppSettings& s) {
                s.language = language;
                s.sidebar_collapsed = !c.sidebar;
            });
            lay_out(w, c.size);
            EXPECT_TRUE(w.stereo_brand->isVisibleTo(&w));
            EXPECT_EQ(w.stereo_brand_subtitle->isVisibleTo(&w), c.full);
            EXPECT_EQ(w.stereo_screw_left->isVisibleTo(&w), c.full);
            EXPECT_EQ(w.header_stereo_meter->isVisibleTo(&w), c.meter);
            const QRect plate = place(w.stereo_brand->parentWidget(), w);
            const QRect automatic = place(w.auto_mode_led, w);
            const QRect manual = place(w.manual_mode_led, w);
            for (QWidget* lamp : {static_cast<QWidget*>(w.auto_mode_led), static_cast<QWidget*>(w.manual_mode_led)}) {
                EXPECT_TRUE(lamp->isVisibleTo(&w));
                EXPECT_TRUE(plate.contains(place(lamp, w))) << lamp->metaObject()->className();
            }
            // The lamps stand under the brand word's first and last letters, red first, as the
            // guide says, and the word is drawn at least half as wide as its 152 pixels on the
            // whole faceplate.
            const QRect word = place(w.stereo_brand, w);
            EXPECT_GE(word.width(), 76);
            EXPECT_LT(automatic.right(), manual.left());
            EXPECT_LT(automatic.center().x(), word.left() + word.width() / 4);
            EXPECT_GT(manual.center().x(), word.right() - word.width() / 4);
            EXPECT_GT(automatic.top(), word.top());
            QList<QRect> modules;
            for (QWidget* child : w.clock_panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->isVisibleTo(&w)) modules.append(child->geometry());
            }
            // Brand plate, clock, meter, two knobs and the LIVE key, and the screw heads when wide.
            ASSERT_EQ(modules.size(), c.full ? 8 : c.meter ? 6 : 5);
            for (int i = 0; i < modules.size(); ++i) {
                EXPECT_TRUE(w.clock_panel->rect().contains(modules[i])) << i;
                for (int j = i + 1; j < modules.size(); ++j) EXPECT_FALSE(modules[i].intersects(modules[j])) << i << " " << j;
            }
            EXPECT_LE(w.width(), c.size.width());
            EXPECT_TRUE(w.rect().contains(place(w.clock_panel, w)));
        }
    }
}

// ---- Clock, dates, times and the countdown -------------------------------------------------

TEST_F(ConsoleTest, ClockAndDatesInTheCityZone) {
    ManualClock clock(utc(2026, 12, 16, 13, 5, 9));  // 16:05:09 in Heet (UTC+3)
    struct Case {
        bool use_24_hour;
        bool arabic_digits;
        const char* clock;
    };
    const Case cases[]{
        {true, false, "16:05:09"},
        {false, false, "04:05:09 PM"},
        {true, true, "١٦:٠٥:٠٩"},
    };
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; }, clock);
    for (const Case& c : cases) {
        w.settings.clock_display.use_24_hour = c.use_24_hour;
        w.settings.clock_display.arabic_digits = c.arabic_digits;
        w._update_clock();
        EXPECT_EQ(w.large_clock->text(), QString::fromUtf8(c.clock));
    }
    EXPECT_EQ(w.gregorian_date_label->text(), QString("Gregorian date: \u2066") + "2026-12-16" + QChar(0x2069));
    EXPECT_EQ(w.hijri_date_label->text(), "Hijri date: " + gregorian_to_hijri(QDate(2026, 12, 16)).format("en"));
    // The manual mode adds its badge. A line longer than the clock module (the longest month
    // with the badge, in English) is elided, and its tool tip holds it whole.
    w.settings.hijri_display.mode = "manual";
    w.settings.hijri_display.manual_month = 12;
    w._update_clock();
    const QString shown = w.hijri_date_label->text();
    EXPECT_TRUE(w.hijri_date_label->toolTip().endsWith("1 Dhu al-Hijjah 1448 AH — manual"));
    EXPECT_TRUE(shown.startsWith("Hijri date: 1 Dhu al-Hijjah")) << shown.toStdString();
    EXPECT_LE(w.hijri_date_label->fontMetrics().horizontalAdvance(shown), 254);
    w.settings.hijri_display.mode = "automatic";
    w._update_clock();
    EXPECT_TRUE(w.hijri_date_label->toolTip().isEmpty());
    // Midnight of the 12-hour clock reads 12.
    clock.set(utc(2026, 12, 16, 21, 0, 0));
    w.settings.clock_display.use_24_hour = false;
    w.settings.clock_display.arabic_digits = false;
    w._update_clock();
    EXPECT_EQ(w.large_clock->text(), "12:00:00 AM");
}

TEST_F(ConsoleTest, EffectiveHijriDateByMode) {
    ManualClock clock(utc(2026, 12, 16, 9, 0));
    MainWindow& w = open({}, clock);
    const QDate today(2026, 12, 16);
    HijriDisplayConfig& display = w.settings.hijri_display;
    display.adjustment_days = 2;
    EXPECT_EQ(w._effective_hijri_date(today), gregorian_to_hijri(today));
    display.mode = "adjustment";
    EXPECT_EQ(w._effective_hijri_date(today), gregorian_to_hijri(today.addDays(2)));
    display.mode = "Manual";  // compared exactly: acts as automatic
    EXPECT_EQ(w._effective_hijri_date(today), gregorian_to_hijri(today));
    display.mode = "manual";
    display.manual_year = 1448;
    display.manual_month = 1;
    display.manual_day = 25;
    display.manual_anchor_gregorian = today.addDays(-10).toString(Qt::ISODate);
    EXPECT_EQ(w._effective_hijri_date(today), (HijriDate{1448, 2, 5}));
    // An unreadable anchor is the city's today.
    display.manual_anchor_gregorian = "soon";
    EXPECT_EQ(w._effective_hijri_date(today), (HijriDate{1448, 1, 25}));
    EXPECT_EQ(w._effective_hijri_date(today.addDays(5)), (HijriDate{1448, 1, 30}));
}

TEST_F(ConsoleTest, PrayerTimesAndCountdownMarkTheNextPrayerOnce) {
    MainWindow& w = open();
    ZizareVurud times;
    times.times["fajr"] = utc(2026, 12, 16, 5, 7);
    times.times["isha"] = utc(2026, 12, 16, 18, 26);
    emit w.scheduler->times_changed(times);
    EXPECT_EQ(w.prayer_time_labels.at("fajr")->text(), "05:07");
    EXPECT_EQ(w.prayer_time_labels.at("isha")->text(), "18:26");

    struct Case {
        int remaining;
        const char* text;
    };
    for (const Case& c : {Case{0, "00:00:00"}, Case{59, "00:00:59"}, Case{45296, "12:34:56"},
                          Case{90061, "25:01:01"}, Case{360000, "100:00:00"}}) {
        emit w.scheduler->countdown_changed("asr", utc(2026, 12, 16, 14, 44), c.remaining);
        EXPECT_EQ(w.hero_countdown->text(), c.text);
    }
    EXPECT_EQ(w.hero_prayer->text(), raravu_rarive::tr("ar", "asr"));
    for (const QString& key : PRAYER_KEYS)
        EXPECT_EQ(w.prayer_cards.at(key)->property("activePrayer").toBool(), key == "asr") << key.toStdString();
    EXPECT_EQ(w.hero_card->property("nextPrayer").toString(), "asr");
    // Default gradients are dark: the badge takes the light text.
    EXPECT_TRUE(w.hero_countdown->styleSheet().startsWith("color:#fff7d6; background:rgba(4,18,15,155); "
                                                          "border:2px solid #f0d16f;border-radius:10px;"));

    // The same key again writes no property and leaves the badge alone.
    w.hero_countdown->setStyleSheet("marker");
    w.prayer_cards.at("asr")->setProperty("activePrayer", false);
    emit w.scheduler->countdown_changed("asr", utc(2026, 12, 16, 14, 44), 10);
    EXPECT_EQ(w.hero_countdown->styleSheet(), "marker");
    EXPECT_FALSE(w.prayer_cards.at("asr")->property("activePrayer").toBool());

    // A light pair gives the dark text.
    w.settings.prayer_card_display.gradients["maghrib"] = {"#ffffff", "#ffffff"};
    emit w.scheduler->countdown_changed("maghrib", utc(2026, 12, 16, 17, 2), 10);
    EXPECT_TRUE(w.hero_countdown->styleSheet().startsWith("color:#102a24; background:rgba(255,255,255,185);"));
}

namespace {

struct LayoutRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

}  // namespace

// The count-down changes every second, and a label's new text invalidates its layout whatever
// its size: the dashboard is laid out again only when the badge's size changes.
TEST_F(ConsoleTest, TheCountdownsSecondsLayOutNothingAboveIt) {
    MainWindow& w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    emit w.scheduler->countdown_changed("asr", utc(2026, 12, 16, 14, 44), 3600);
    QCoreApplication::processEvents();
    LayoutRequests requests;
    w.hero_card->installEventFilter(&requests);
    for (int remaining = 3599; remaining > 3590; --remaining) {
        emit w.scheduler->countdown_changed("asr", utc(2026, 12, 16, 14, 44), remaining);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(w.hero_countdown->text(), "00:59:51");

    w.hero_countdown->setStyleSheet("font-size: 60px;");
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_GT(requests.count, 0) << "a larger badge must still lay the card out";
    EXPECT_EQ(w.hero_countdown->size(), w.hero_countdown->parentWidget()->size());
    w.hero_card->removeEventFilter(&requests);
}

// A city day without some of its times (far north in midsummer with no high-latitude rule, no
// Fajr) shows the others and leaves no time of the day before on the cards, counts down to the
// prayers that come, and the journal keeps the reason; so it does for a failed run of the
// scheduler's tick.
TEST_F(ConsoleTest, ADayWithoutSomeTimesShowsTheOthersAndNoStaleOnes) {
    const QTimeZone oslo("Europe/Oslo");
    ManualClock clock(DateTime::from_wall(QDate(2025, 6, 21), QTime(9, 0), oslo));
    MainWindow& w = open_with([](AppSettings&) {}, clock);
    ASSERT_NE(w.prayer_time_labels.at("fajr")->text(), "--:--");

    w.settings.location.latitude = 69.6492;
    w.settings.location.longitude = 18.9553;
    w.settings.location.timezone = "Europe/Oslo";
    w.settings.calculation.method = CalculationMethod::EGYPT;
    w.settings.calculation.high_latitude_rule = HighLatitudeRule::NONE;
    w.scheduler->set_calculator(std::make_unique<PrayerCalculator>(w.settings.location, w.settings.calculation));
    EXPECT_EQ(w.prayer_time_labels.at("fajr")->text(), "--:--");
    const DateTime dhuhr = w.scheduler->today->times.at("dhuhr");
    EXPECT_EQ(w.prayer_time_labels.at("dhuhr")->text(), dhuhr.time().toString("HH:mm"));
    EXPECT_TRUE(w.prayer_cards.at("dhuhr")->property("activePrayer").toBool());
    EXPECT_FALSE(w.prayer_cards.at("fajr")->property("activePrayer").toBool());
    EXPECT_NE(w.hero_countdown->text(), "00:00:00");
    EXPECT_EQ(journal_events().count("calculation-failed"), 2);  // the Fajr of the day and of the next

    // A failed run of the scheduler's tick is kept in the journal as well.
    emit w.scheduler->tick_failed("broken");
    EXPECT_EQ(journal().back()["event"], "scheduler-tick-failed");
    EXPECT_EQ(journal().back()["reason"], "broken");
}

// The clock's and the count-down's new second repaints the two labels alone: painted over their
// parents, each second painted the console, the hero card and the window's gradient beneath them.
TEST_F(ConsoleTest, TheClockAndTheCountDownRepaintWithoutWhatLiesBeneathThem) {
    ManualClock clock(utc(2026, 12, 16, 13, 5, 9));
    MainWindow& w = open_with([](AppSettings&) {}, clock);
    lay_out(w, QSize(1450, 820));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The scheduler's own count-down keeps still; the test's are of the same digits, 00:59:50 and
    // 00:59:05, since a text of another width lays the card out anew, as it should.
    w.scheduler->stop();
    const QString next = w._highlighted_prayer;
    const auto tick = [&](int second) {
        clock.set(utc(2026, 12, 16, 13, 5, second));
        w._update_clock();
        w._show_countdown(next, second % 2 ? 3590 : 3545);
        QApplication::processEvents();
    };
    // The first seconds show the dates and give the card the prayer's colours; the pictures
    // beneath the labels are drawn after them.
    for (int second = 10; second < 15; ++second) {
        tick(second);
        QTest::qWait(20);
    }
    ASSERT_TRUE(w.large_clock->testAttribute(Qt::WA_OpaquePaintEvent) && w.hero_countdown->testAttribute(Qt::WA_OpaquePaintEvent));
    // Nor does a new text of the same size lay out the module or the card that holds it.
    struct Events : QObject {
        QEvent::Type type;
        int count = 0;
        explicit Events(QEvent::Type counted) : type(counted) {}
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == type;
            return false;
        }
    } beneath(QEvent::Paint), labels(QEvent::Paint), layouts(QEvent::LayoutRequest);
    QWidget* clock_module = w.large_clock->parentWidget()->parentWidget();
    for (QWidget* parent : {static_cast<QWidget*>(&w), clock_module, w.hero_countdown->parentWidget()})
        parent->installEventFilter(&beneath);
    for (QWidget* holder : {clock_module, w.hero_countdown->parentWidget()->parentWidget()}) holder->installEventFilter(&layouts);
    w.large_clock->installEventFilter(&labels);
    w.hero_countdown->installEventFilter(&labels);
    for (int second = 15; second < 18; ++second) {
        tick(second);
        const int painted = 2 * (second - 14);
        EXPECT_TRUE(QTest::qWaitFor([&] { return labels.count >= painted; }, 2000)) << "the labels did not repaint";
    }
    EXPECT_EQ(beneath.count, 0);
    EXPECT_EQ(layouts.count, 0);
}

// ---- The decks follow their players --------------------------------------------------------

TEST_F(ConsoleTest, MainDeckShowsTrackProgressTimesAndKey) {
    MainWindow& w = open();
    PlaylistController& player = *w.playlist_controller;
    emit player.track_changed(0, "/music/dawn.mp3");
    EXPECT_EQ(w.now_track->_title, "01  •  dawn.mp3");
    EXPECT_EQ(w.now_track->toolTip(), "/music/dawn.mp3");
    emit player.track_changed(99, "/music/night.mp3");
    EXPECT_EQ(w.now_track->_title, "100  •  night.mp3");

    QSignalSpy seeks(w.seek_slider, &QSlider::valueChanged);
    emit player.position_changed(61000, 185000);
    EXPECT_EQ(w.seek_slider->maximum(), 185000);
    EXPECT_EQ(w.seek_slider->value(), 61000);
    EXPECT_EQ(seeks.count(), 0);
    EXPECT_EQ(w.now_track->_position, 61000);
    EXPECT_EQ(w.now_track->_duration, 185000);
    EXPECT_EQ(w.current_time->text(), "−02:04");
    EXPECT_EQ(w.total_time->text(), "03:05");
    // A position past the end never shows a negative remainder.
    emit player.position_changed(190000, 185000);
    EXPECT_EQ(w.current_time->text(), "−00:00");

    emit player.playback_changed(true);
    EXPECT_EQ(w.play_button->text(), "⏸");
    emit player.playback_changed(false);
    EXPECT_EQ(w.play_button->text(), "▶");
}

// The never-shown slider and times follow the reports once a second, as their figures change:
// the remaining time may turn over while the position stays within its second.
TEST_F(ConsoleTest, TheDeckTimesFollowTheSecondsOfPositionAndRemainder) {
    MainWindow& w = open();
    struct Report {
        qint64 position, duration;
        int slider;
        const char* remaining;
    };
    const std::vector<Report> reports = {
        {61000, 185500, 61000, "−02:04"}, {61400, 185500, 61000, "−02:04"},  // within both seconds
        {61600, 185500, 61600, "−02:03"},                                     // the remainder turned over
        {61900, 185500, 61600, "−02:03"}, {62000, 185500, 62000, "−02:03"},  // the position turned over
        {62000, 190000, 62000, "−02:08"},                                     // another length
        {1500, 190000, 1500, "−03:08"},                                       // a seek back
    };
    for (const Report& r : reports) {
        emit w.playlist_controller->position_changed(r.position, r.duration);
        EXPECT_EQ(w.seek_slider->value(), r.slider) << r.position;
        EXPECT_EQ(w.current_time->text(), QString::fromUtf8(r.remaining)) << r.position;
        EXPECT_EQ(w.now_track->_position, r.position) << "the track display follows every report";
    }
}

// Hidden in the tray the decks' displays and the clock wait, and shown again they tell the last
// reports and the time; a streak of audio errors still ends on play that nobody sees.
TEST_F(ConsoleTest, HiddenInTheTrayTheDecksShowTheLastReportsWhenShownAgain) {
    ManualClock clock(utc(2026, 12, 16, 13, 5, 9));  // 16:05:09 in Heet (UTC+3)
    MainWindow& w = open_with([](AppSettings& s) { s.clock_display.arabic_digits = false; }, clock);
    w.show();
    w._update_clock();
    EXPECT_EQ(w.large_clock->text(), "16:05:09");
    w.hide();
    clock.set(utc(2026, 12, 16, 13, 5, 10));
    w._update_clock();
    EXPECT_EQ(w.large_clock->text(), "16:05:09");
    clock.set(utc(2026, 12, 16, 13, 5, 11));
    w._consecutive_audio_errors = 2;
    emit w.playlist_controller->position_changed(61000, 185000);
    emit w.scheduled_coordinator->position_changed(5000, 65000);
    EXPECT_EQ(w._consecutive_audio_errors, 0);
    EXPECT_EQ(w.current_time->text(), "00:00");
    emit w.playlist_controller->position_changed(64000, 185000);
    w.show();
    EXPECT_EQ(w.large_clock->text(), "16:05:11");
    EXPECT_EQ(w.current_time->text(), "−02:01");
    EXPECT_EQ(w.seek_slider->value(), 64000);
    EXPECT_EQ(w.now_track->_position, 64000);
    EXPECT_EQ(w.scheduled_current_time->text(), "−01:00");

    // A clip that ends while the window is hidden leaves its deck idle, whatever it last reported.
    w.hide();
    emit w.scheduled_coordinator->position_changed(64000, 65000);
    w._clear_scheduled_state();
    w.show();
    EXPECT_EQ(w.scheduled_track->_duration, 0);
    EXPECT_EQ(w.scheduled_current_time->text(), "−01:00");
}

TEST_F(ConsoleTest, EventDeckShowsClipProgressAndFallsIdleAtTheEnd) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    ScheduledClipCoordinator& clips = *w.scheduled_coordinator;
    emit clips.clip_started("/clips/news.mp3");
    EXPECT_EQ(w.scheduled_track->_title, "EVENT • news.mp3");
    EXPECT_EQ(w.scheduled_track->toolTip(), "/clips/news.mp3");
    QSignalSpy seeks(w.scheduled_seek_slider.get(), &QSlider::valueChanged);
    emit clips.position_changed(5000, 65000);
    EXPECT_EQ(w.scheduled_seek_slider->value(), 5000);
    EXPECT_EQ(seeks.count(), 0);
    EXPECT_EQ(w.scheduled_current_time->text(), "−01:00");
    EXPECT_EQ(w.scheduled_total_time->text(), "01:05");
    emit clips.playback_changed(true);
    EXPECT_EQ(w.scheduled_play_button->text(), "⏸");
    w._clear_scheduled_state();
    EXPECT_EQ(w.scheduled_track->_idle_text, "EVENT • No scheduled audio is playing");
    EXPECT_TRUE(w.scheduled_track->_title.isEmpty());
    // The five controls outside the bar are never shown.
    lay_out(w, QSize(1280, 800));
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             w.scheduled_current_time.get(), w.scheduled_seek_slider.get(), w.scheduled_total_time.get(),
             w.scheduled_volume_label.get(), w.scheduled_volume_slider.get(), w.volume_slider.get(),
             w.volume_caption.get(), w.persistent_bottom_widget})
        EXPECT_FALSE(hidden->isVisible());
}

TEST_F(ConsoleTest, MetersTakeTheStereoLevelsAndDecay) {
    MainWindow& w = open();
    emit w.playlist_controller->volume_leveler->stereo_changed(0.9, 0.4);
    const QImage lit = test_support::render_at(*w.hero_master_meter, QSize(430, 46));
    for (int i = 0; i < 80; ++i) w._decay_mixer_meters();
    const QImage rested = test_support::render_at(*w.hero_master_meter, QSize(430, 46));
    EXPECT_NE(lit, rested);
}

// ---- Shared page pieces --------------------------------------------------------------------

TEST_F(ConsoleTest, ScrollPageAndShadow) {
    MainWindow& w = open();
    auto [first, first_layout] = w._scroll_page();
    auto [second, second_layout] = w._scroll_page();
    std::unique_ptr<QScrollArea> owned_first(first), owned_second(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->widgetResizable());
    EXPECT_EQ(first_layout->parentWidget(), first->widget());
    EXPECT_EQ(first_layout->contentsMargins(), QMargins(2, 2, 8, 8));
    EXPECT_EQ(first_layout->spacing(), 16);
    EXPECT_EQ(second_layout->parentWidget(), second->widget());

    QWidget widget;
    MainWindow::_elevate(&widget, 40, 9);
    MainWindow::_elevate(&widget);
    EXPECT_EQ(widget.findChildren<QGraphicsDropShadowEffect*>().size(), 1);
    auto* shadow = widget.findChild<QGraphicsDropShadowEffect*>();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->blurRadius(), 22);
    EXPECT_EQ(shadow->offset(), QPointF(0, 5));
    EXPECT_EQ(shadow->color(), QColor(15, 42, 34, 62));
}

// ---- The audio row painter -----------------------------------------------------------------

namespace {

struct Row {
    QString text{};
    QVariant state{};
    QVariant progress{};
    QVariant expected{};
    QVariant airtime{};
    int row = 0;
    QStyle::State flags = QStyle::State_Enabled;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// One row painted by the delegate alone into a transparent image of the row's size.
QImage paint_row(const Row& r, QSize size = QSize(600, 50)) {
    QListWidget list;
    MainWindow::_configure_audio_list(&list);
    for (int i = 0; i <= r.row; ++i) list.addItem(QString());
    QListWidgetItem* item = list.item(r.row);
    item->setText(r.text);
    if (r.state.isValid()) item->setData(AUDIO_STATE_ROLE, r.state);
    if (r.progress.isValid()) item->setData(AUDIO_PROGRESS_ROLE, r.progress);
    if (r.expected.isValid()) item->setData(AUDIO_EXPECTED_ROLE, r.expected);
    if (r.airtime.isValid()) item->setData(AUDIO_AIRTIME_ROLE, r.airtime);

    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.palette = list.palette();
    option.palette.setColor(QPalette::Base, QColor("#ffffff"));
    option.palette.setColor(QPalette::AlternateBase, QColor("#eeeeee"));
    option.palette.setColor(QPalette::Text, QColor("#000000"));
    option.state = r.flags;
    option.font = list.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.direction = r.direction;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    list.itemDelegate()->paint(&painter, option, list.model()->index(r.row, 0));
    return image;
}

QColor at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// Columns in which a pixel of `colour` appears, within `tolerance`.
bool colour_in_columns(const QImage& image, int from, int to, QColor colour, int tolerance = 40) {
    for (int x = from; x < to; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (colour_near(image.pixelColor(x, y), colour, tolerance)) return true;
        }
    }
    return false;
}

}  // namespace

TEST(AudioRowDelegate, FourLooksByStateAndExpectation) {
    struct Case {
        const char* name;
        Row row;
        QColor leading;   // the card's fill near its leading edge
        QColor trailing;  // near its trailing edge
    };
    const Case cases[]{
        {"plain even row", {}, QColor("#ffffff"), QColor("#ffffff")},
        {"plain odd row", {.row = 1}, QColor("#eeeeee"), QColor("#eeeeee")},
        {"hovered", {.flags = QStyle::State_MouseOver}, QColor("#e8f3ee"), QColor("#e8f3ee")},
        {"hovered and selected", {.flags = QStyle::State_MouseOver | QStyle::State_Selected},
         QColor("#d9eae2"), QColor("#d9eae2")},
        {"current", {.state = "current"}, QColor("#0f725f"), QColor("#f0d98b")},
        {"paused", {.state = "paused"}, QColor("#0f725f"), QColor("#f0d98b")},
        {"current and selected", {.state = "current", .flags = QStyle::State_Selected}, QColor("#0f725f"),
         QColor("#f0d98b")},
        {"expected", {.expected = true}, QColor("#ffd7d7"), QColor("#ef9a9a")},
        {"expected next", {.state = "next", .expected = true}, QColor("#ffd7d7"), QColor("#ef9a9a")},
        {"next", {.state = "next"}, QColor("#dbeef8"), QColor("#a8d6e8")},
        {"next and hovered", {.state = "next", .flags = QStyle::State_MouseOver}, QColor("#dbeef8"),
         QColor("#a8d6e8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = paint_row(c.row);
        EXPECT_TRUE(colour_near(at(image, 8, 25), c.leading, 8)) << at(image, 8, 25).name().toStdString();
        EXPECT_TRUE(colour_near(at(image, 591, 25), c.trailing, 8)) << at(image, 591, 25).name().toStdString();
        // The card stands three pixels inside the row: its edge pixels stay empty.
        EXPECT_EQ(at(image, 0, 25).alpha(), 0);
        EXPECT_EQ(at(image, 300, 0).alpha(), 0);
    }
    // The border: gold on the row on air, red and wider when it is also expected; the plain
    // row has none, so the pixel above its card stays empty.
    auto border_at = [](const Row& row, int y) {
        QColor colour = at(paint_row(row), 300, y);
        colour.setAlpha(255);
        return colour;
    };
    EXPECT_TRUE(colour_near(border_at({.state = "current"}, 2), QColor("#8b6a20"), 12));
    EXPECT_TRUE(colour_near(border_at({.state = "current", .expected = true}, 2), QColor("#c62828"), 12));
    EXPECT_TRUE(colour_near(border_at({.state = "current", .expected = true}, 3), QColor("#c62828"), 12));
    EXPECT_TRUE(colour_near(border_at({.expected = true}, 2), QColor("#b71c1c"), 12));
    EXPECT_TRUE(colour_near(border_at({.state = "next"}, 2), QColor("#5794ac"), 12));
    EXPECT_EQ(at(paint_row({}), 300, 2).alpha(), 0);
}

TEST(AudioRowDelegate, ProgressFillsFromTheLeftOnlyOnTheRowOnAir) {
    const QImage none = paint_row({.state = "current"});
    struct Case {
        QVariant progress;
        bool quarter_lit;        // at a quarter of the card
        bool three_quarters_lit; // at three quarters
    };
    for (const Case& c : {Case{QVariant(), false, false}, Case{0.0, false, false}, Case{-0.4, false, false},
                          Case{0.5, true, false}, Case{1.7, true, true}}) {
        SCOPED_TRACE(c.progress.toString().toStdString());
        const QImage image = paint_row({.state = "current", .progress = c.progress});
        EXPECT_EQ(at(image, 150, 25) != at(none, 150, 25), c.quarter_lit);
        EXPECT_EQ(at(image, 450, 25) != at(none, 450, 25), c.three_quarters_lit);
        if (c.quarter_lit) {
            EXPECT_GT(at(image, 150, 25).lightness(), at(none, 150, 25).lightness());
        }
    }
    // Right to left, the fill still grows from the left.
    const QImage rtl = paint_row({.state = "paused", .progress = 0.5, .direction = Qt::RightToLeft});
    EXPECT_NE(at(rtl, 150, 25), at(none, 150, 25));
    EXPECT_EQ(at(rtl, 450, 25), at(none, 450, 25));
    // A progress on a row that is not on air paints nothing.
    EXPECT_EQ(paint_row({.state = "next", .progress = 0.5}), paint_row({.state = "next"}));
}

TEST(AudioRowDelegate, AirTimeChipFromWideRowsOnAndTitleKeepsClear) {
    const QString airtime = "05:37:00  →  05:41:12";
    // The chip's white stands out on the expected look's red gradient, 4 pixels in from its
    // right end (the title's rectangle ends 14 pixels before the row's end).
    for (int width : {387, 388}) {
        SCOPED_TRACE(width);
        const QImage image = paint_row({.expected = true, .airtime = airtime}, QSize(width, 50));
        const int probe = width - 14 - 5;
        const bool chip = colour_near(at(image, probe, 25), QColor(255, 255, 255), 40);
        EXPECT_EQ(chip, width >= 388);
    }
    // Without an air time there is no chip, whatever the width.
    EXPECT_FALSE(colour_near(at(paint_row({.expected = true}, QSize(600, 50)), 581, 25), Qt::white, 40));

    // A 500-character title, mixed Arabic, Latin and digits, is shortened before the chip: no
    // title ink between the title's end and the chip.
    QString title;
    while (title.size() < 500) title += QString::fromUtf8("تلاوة Surah 12 ");
    const QImage image = paint_row({.text = title, .state = "next", .airtime = airtime}, QSize(600, 50));
    QFontMetrics metrics(QListWidget().font());
    const double chip_width = std::min(205.0, std::max(172.0, metrics.horizontalAdvance(airtime) + 24.0));
    const int chip_left = int(585 - chip_width);
    EXPECT_FALSE(colour_in_columns(image, chip_left - 9, chip_left - 1, QColor("#173e50"), 60));
    EXPECT_TRUE(colour_in_columns(image, 14, 60, QColor("#173e50"), 60));
}

TEST(AudioRowDelegate, TitleAlignsToTheLeadingSideAndRowsAreAtLeast50High) {
    const QImage ltr = paint_row({.text = "Surah", .state = "next"});
    const QImage rtl = paint_row({.text = "Surah", .state = "next", .direction = Qt::RightToLeft});
    const QColor ink("#173e50");
    EXPECT_TRUE(colour_in_columns(ltr, 14, 80, ink, 60));
    EXPECT_FALSE(colour_in_columns(ltr, 500, 586, ink, 60));
    EXPECT_TRUE(colour_in_columns(rtl, 500, 586, ink, 60));
    EXPECT_FALSE(colour_in_columns(rtl, 14, 80, ink, 60));

    QListWidget list;
    MainWindow::_configure_audio_list(&list);
    EXPECT_EQ(list.spacing(), 2);
    EXPECT_EQ(list.itemDelegate()->parent(), &list);
    list.addItem("short");
    auto* tall = new QListWidgetItem("tall");
    tall->setSizeHint(QSize(80, 64));
    list.addItem(tall);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    const QSize base = QStyledItemDelegate().sizeHint(option, list.model()->index(0, 0));
    const QSize hint = list.itemDelegate()->sizeHint(option, list.model()->index(0, 0));
    EXPECT_EQ(hint.height(), 50);
    EXPECT_EQ(hint.width(), base.width());
    EXPECT_EQ(list.itemDelegate()->sizeHint(option, list.model()->index(1, 0)), QSize(80, 64));
}
