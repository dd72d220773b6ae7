#include "raravu_rarive/window/clock_customiser.h"
#include "raravu_rarive/window/level_meter.h"
#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/prayer_card_customiser.h"
#include "raravu_rarive/window/print_dialog.h"

#include "support/window_fixtures.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace raravu_rarive;

namespace {

class AccessTest : public test_support::WindowTest {
protected:
    // A new window in `language`, shown at a laptop's size.
    MainWindow& shown_in(const char* language) {
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        w.resize(1280, 800);
        w.show();
        QApplication::processEvents();
        return w;
    }
};

bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ProgressBar:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
        return true;
    default:
        return false;
    }
}

// The control's class and the names of its ancestors, the nearest first.
QString place(QObject* object) {
    QStringList path{QString::fromLatin1(object->metaObject()->className())};
    for (QObject* up = object; up; up = up->parent()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith("qt_")) path << up->objectName();
    }
    return path.join(" < ");
}

// The controls that paint their reading themselves: a meter, a progress strip or a lamp.
bool painted_reading(const QObject* object) {
    for (const char* kind : {"raravu_rarive::SegmentedChannelMeter", "raravu_rarive::MasterLevelMeter",
                             "raravu_rarive::StereoNeedleMeter", "raravu_rarive::SpectrumMeter",
                             "raravu_rarive::ProgressTrackDisplay", "raravu_rarive::ModeLED"}) {
        if (object && object->inherits(kind)) return true;
    }
    return false;
}

// The shown controls under `node` that a screen reader would announce without a name, and
// the painted ones it could not read.
void unnamed(QAccessibleInterface* node, std::multiset<std::string>& found, int& seen) {
    if (!node || node->state().invisible) return;
    const bool reading = painted_reading(node->object());
    if (interactive(node->role()) || reading) {
        ++seen;
        if (node->text(QAccessible::Name).trimmed().isEmpty()) found.insert(place(node->object()).toStdString());
        // A bar or a lamp tells its reading.
        if (reading && (!node->valueInterface() || !node->valueInterface()->currentValue().isValid())) {
            found.insert("no value: " + place(node->object()).toStdString());
        }
    }
    for (int i = 0; i < node->childCount(); ++i) unnamed(node->child(i), found, seen);
}

int nav_index(MainWindow& w, const char* page) {
    for (int i = 0; i < w.stack->count(); ++i) {
        if (w.stack->widget(i)->objectName() == QLatin1String(page)) return i;
    }
    ADD_FAILURE() << "no page " << page;
    return 0;
}

}  // namespace

// A screen reader finds a name for every key, list, text field, spin box, time field, slider,
// fader, knob, meter, lamp and progress strip it can reach, on every page, in Arabic and in English, and a reading for each
// meter, lamp and strip: one without a name is read as a bare role.
TEST_F(AccessTest, EveryShownControlHasAName) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        MainWindow& w = shown_in(language);
        std::multiset<std::string> found;
        int seen = 0;
        for (int page = 0; page < w.stack->count(); ++page) {
            w._show_page(page);
            QApplication::processEvents();
            unnamed(QAccessible::queryAccessibleInterface(&w), found, seen);
        }
        EXPECT_GT(seen, 300);
        // The strip reads the seconds played of the whole, as it stands at the question.
        w.now_track->set_progress(61'000, 120'000);
        QAccessibleValueInterface* strip = QAccessible::queryAccessibleInterface(w.now_track)->valueInterface();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->currentValue().toInt(), 61);
        EXPECT_EQ(strip->maximumValue().toInt(), 120);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(w.now_track)->text(QAccessible::Name), w.t("now_playing"));
        for (auto it = found.begin(); it != found.end(); it = found.upper_bound(*it)) {
            ADD_FAILURE() << found.count(*it) << " x " << *it;
        }
    }
}

// The window's own dialogs name their controls too: the month print dialog (its two year boxes
// after one caption) and the clock and prayer card customisers (the font box's typing part).
TEST_F(AccessTest, TheWindowsDialogsNameEveryControl) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        MainWindow& w = shown_in(language);
        PrintDialogInputs inputs;
        inputs.language = w.language();
        inputs.prayer_names = QStringList{"Fajr", "Sunrise", "Dhuhr", "Asr", "Maghrib", "Isha"};
        inputs.city = w._location_text();
        inputs.month_builder = [&w](const QString& mode, int year, int month) {
            return w._build_print_month_rows(mode, year, month);
        };
        ZizareVurudPrintDialog print(inputs, &w);
        ClockCustomiser clock(w);
        PrayerCardCustomiser card(w, "fajr");
        std::multiset<std::string> found;
        int seen = 0;
        for (QWidget* dialog : std::initializer_list<QWidget*>{&print, &clock, &card}) {
            dialog->show();
            QApplication::processEvents();
            unnamed(QAccessible::queryAccessibleInterface(dialog), found, seen);
            dialog->hide();
        }
        EXPECT_GT(seen, 20);
        for (const std::string& place : found) ADD_FAILURE() << place;
    }
}

// A field that no caption names is named after what stands for it (the caption earlier in its
// row, the box of choices it types into), and the name follows a change of language; a narrow
// window that stacks the row keeps the row's caption.
TEST_F(AccessTest, UncaptionedFieldsAreNamedInTheLanguageOfTheMoment) {
    MainWindow& w = shown_in("ar");
    w.resize(1024, 600);
    auto name_of = [](QWidget* field) { return QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name); };
    const struct {
        const char* page;
        std::function<QWidget*()> field;
        const char* caption;
    } fields[]{
        {"adhan", [&] { return w.adhan_before_source_inputs.at("fajr"); }, "before_adhan_audio"},
        {"adhan", [&] { return w.adhan_after_source_inputs.at("isha"); }, "after_adhan_audio"},
        {"cities", [&] { return w.timezone_input->lineEdit(); }, "timezone"},
    };
    for (const auto& field : fields) {
        SCOPED_TRACE(field.caption);
        // The language changes while the field's page is shown.
        w._show_page(nav_index(w, field.page));
        QApplication::processEvents();
        EXPECT_EQ(name_of(field.field()), w.t(field.caption));
        for (const char* language : {"en", "ar"}) {
            SCOPED_TRACE(language);
            w.language_combo->setCurrentIndex(w.language_combo->findData(QString::fromLatin1(language)));
            EXPECT_EQ(name_of(field.field()), w.t(field.caption));
        }
    }
}

// The needle pair and the spectrum read out where they stand: nothing at rest, more for a
// louder level, the strongest band of a spectrum.
TEST_F(AccessTest, MetersReadOutWhatTheyShow) {
    MainWindow& w = shown_in("en");
    auto reading = [](QWidget* meter) {
        return QAccessible::queryAccessibleInterface(meter)->valueInterface()->currentValue().toDouble();
    };
    StereoNeedleMeter* needles = w.header_stereo_meter;
    EXPECT_EQ(reading(needles), 0.0);
    needles->push_levels(0.05, 0.0);
    const double quiet = reading(needles);
    needles->push_levels(0.0, 0.5);
    EXPECT_GT(quiet, 0.0);
    EXPECT_GT(reading(needles), quiet);
    EXPECT_LE(reading(needles), 100.0);

    SpectrumMeter spectrum(nullptr, 6);
    EXPECT_EQ(reading(&spectrum), 0.0);
    spectrum.push_bands({0.2, 0.7, 0.4});
    EXPECT_DOUBLE_EQ(reading(&spectrum), 70.0);
}

// Tab walks every page in its reading order: row after row from the top, each row from its
// reading start, at the right in Arabic and at the left in English; never back across the page.
TEST_F(AccessTest, TabWalksEveryPageInReadingOrder) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        MainWindow& w = shown_in(language);
        const bool rtl = QString::fromLatin1(language) == "ar";
        int walked = 0;
        for (int page = 0; page < w.stack->count(); ++page) {
            w._show_page(page);
            QApplication::processEvents();
            QWidget* shown = w.stack->currentWidget();
            // The page's controls in the order Tab takes them.
            std::vector<QWidget*> order;
            QWidget* first = nullptr;
            for (QWidget* next = shown->nextInFocusChain(); next && next != shown && order.size() < 2000;
                 next = next->nextInFocusChain()) {
                if (next == first) break;
                if (!shown->isAncestorOf(next) || !next->isVisible() || !(next->focusPolicy() & Qt::TabFocus) ||
                    next->focusProxy()) {
                    continue;
                }
                if (!first) first = next;
                order.push_back(next);
            }
            for (std::size_t i = 1; i < order.size(); ++i) {
                const QRect before(order[i - 1]->mapTo(shown, QPoint(0, 0)), order[i - 1]->size());
                const QRect after(order[i]->mapTo(shown, QPoint(0, 0)), order[i]->size());
                // Back against the reading on the same row, or back up to an earlier row: a jump
                // across the page. A column of controls, then the next column, reads on.
                const bool behind = rtl ? after.left() >= before.right() - 4 : after.right() <= before.left() + 4;
                const bool same_row = after.top() < before.bottom() && before.top() < after.bottom();
                const bool up = after.bottom() <= before.top() + 4;
                EXPECT_FALSE(behind && (same_row || up))
                    << "page " << page << ": " << order[i - 1]->metaObject()->className() << " "
                    << order[i - 1]->objectName().toStdString() << " -> " << order[i]->metaObject()->className() << " "
                    << order[i]->objectName().toStdString() << " at " << after.x() << "," << after.y() << " after "
                    << before.x() << "," << before.y();
                ++walked;
            }
        }
        EXPECT_GT(walked, 200);
    }
}

