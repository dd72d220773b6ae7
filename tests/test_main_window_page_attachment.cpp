#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/first_paint.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/scheduler.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <utility>

using namespace raravu_rarive;

namespace {

constexpr int ADHAN_PAGE = 6;
constexpr int CITIES_PAGE = 8;
constexpr int SETTINGS_PAGE = 12;
constexpr int FRIDAY_PAGE = 13;

class PageAttachmentTest : public test_support::WindowTest {
protected:
    PageAttachmentTest() { attach_pages = false; }

    // The pages as built, by stack index, taken while the window still holds them back.
    std::vector<QWidget*> built_pages(MainWindow& w) {
        std::vector<QWidget*> pages;
        for (int i = 0; i < w.stack->count(); ++i) {
            const auto held = w._held_pages.find(i);
            pages.push_back(held == w._held_pages.end() ? w.stack->widget(i) : held->second);
        }
        return pages;
    }
};

// A page in its place: inside the stack, every widget of it restyled by the window's sheet,
// polished as the window's show polishes its pages, and in the window's direction unless it
// keeps one of its own.
void expect_in_place(MainWindow& w, int index, QWidget* page, Qt::LayoutDirection direction) {
    SCOPED_TRACE(page->objectName().toStdString());
    EXPECT_EQ(w.stack->widget(index), page);
    EXPECT_EQ(page->parentWidget(), w.stack);
    QList<QWidget*> widgets = page->findChildren<QWidget*>();
    widgets.prepend(page);
    int unstyled = 0;
    int unpolished = 0;
    int turned = 0;
    for (QWidget* widget : widgets) {
        unstyled += widget->style() == QApplication::style();
        // A combo's popup is a window of its own, polished as it opens.
        unpolished += widget->window() == &w && !widget->testAttribute(Qt::WA_WState_Polished);
        turned += !widget->testAttribute(Qt::WA_SetLayoutDirection) && widget->layoutDirection() != direction;
    }
    EXPECT_EQ(unstyled, 0);
    EXPECT_EQ(unpolished, 0);
    EXPECT_EQ(turned, 0);
}

// Where each widget of a page stands: its parent, its place in the parent's layouts and whether
// it is hidden.
struct Place {
    QWidget* parent;
    int slot;
    bool hidden;
    bool operator==(const Place&) const = default;
};

int slot_in(QLayout* layout, QWidget* widget, int& counted) {
    for (int i = 0; i < layout->count(); ++i, ++counted) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) return counted;
        if (item->layout()) {
            if (const int found = slot_in(item->layout(), widget, counted); found >= 0) return found;
        }
    }
    return -1;
}

std::map<QWidget*, Place> places(QWidget* page) {
    std::map<QWidget*, Place> found;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        QWidget* parent = widget->parentWidget();
        int counted = 0;
        const int slot = parent->layout() ? slot_in(parent->layout(), widget, counted) : -1;
        found[widget] = {parent, slot, widget->isHidden()};
    }
    return found;
}

int restyled(QWidget* page) {
    int count = page->style() != QApplication::style();
    for (QWidget* widget : page->findChildren<QWidget*>()) count += widget->style() != QApplication::style();
    return count;
}

// The smallest rectangle holding every pixel in which the two pictures differ by more than a
// level of a channel; empty when they are the same. A gradient filled around other widgets
// than before (the meters that paint what lies beneath them) rounds a level otherwise.
QRect difference(const QImage& a, const QImage& b) {
    QRect changed;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                          std::abs(qAlpha(p) - qAlpha(q))}) > 1)
                changed |= QRect(x, y, 1, 1);
        }
    }
    return changed;
}

}  // namespace

// The first paint comes before the other pages are built, anything is wired or the broadcast
// starts; what it shows is what the completed start shows, in either direction.
TEST_F(PageAttachmentTest, TheFirstPaintShowsTheScreenOfTheCompletedStart) {
    complete_start = false;
    // Standing still, so that the clock and the countdown cannot move between the two looks.
    ManualClock clock(DateTime::from_wall(QDate(2026, 3, 10), QTime(10, 30), QTimeZone::utc()));
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        MainWindow& w = open_with(
            [language](AppSettings& s) {
                s.language = language;
                s.playlist.volume = 35;
                s.playlist.shuffle = true;
                s.audio.scheduled_volume = 70;
                s.clock_display.use_24_hour = false;
            },
            clock);
        EXPECT_EQ(w.playlist_list, nullptr);
        EXPECT_FALSE(w.scheduler->timer->isActive());

        QImage first;
        QImage completed;
        // Watching after the window does, it is told first: it looks, then completes the start
        // itself, before any timer or worker of the started window can change the screen.
        after_first_paint(&w, [&] {
            EXPECT_EQ(w.playlist_list, nullptr);
            first = w.grab().toImage();
            w.complete_start();
            QCoreApplication::sendPostedEvents();
            completed = w.grab().toImage();
        });
        // The window's own size, wider than the test display.
        w.resize(1450, 820);
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !completed.isNull(); }, 10000));
        EXPECT_TRUE(w.scheduler->timer->isActive());
        EXPECT_EQ(difference(first, completed), QRect());
        window.reset();
    }
}

// A window that starts hidden, in the tray, starts its broadcast all the same.
TEST_F(PageAttachmentTest, AHiddenWindowCompletesItsStartFromTheEventLoop) {
    complete_start = false;
    MainWindow& w = open();
    EXPECT_FALSE(w.scheduler->timer->isActive());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.scheduler->timer->isActive());
    EXPECT_NE(w.playlist_list, nullptr);
    EXPECT_TRUE(w._pages_held());
}

// The window opens with the page shown alone inside it; the others wait under stand-ins of
// their names and join in their places, as if they had been there from the start, whatever
// the language did meanwhile.
TEST_F(PageAttachmentTest, HeldPagesJoinInTheirPlacesStyledAndInTheWindowsDirection) {
    struct Case {
        const char* name;
        const char* switch_to;  // a language and the blue theme chosen while the pages are held, or none
        Qt::LayoutDirection direction;
        const char* language;
        const char* guide_title;
    };
    for (const Case& c : {Case{"Arabic", nullptr, Qt::RightToLeft, "ar", "دليل التشغيل المحدّث — DAZARO"},
                          Case{"switched to English meanwhile", "en", Qt::LeftToRight, "en",
                               "DAZARO — Updated operating guide"}}) {
        SCOPED_TRACE(c.name);
        MainWindow& w = open();
        ASSERT_TRUE(w._pages_held());
        const std::vector<QWidget*> pages = built_pages(w);
        ASSERT_EQ(pages.size(), 16u);
        EXPECT_EQ(w._held_pages.size(), 15u);
        EXPECT_EQ(w.stack->currentWidget(), pages[0]);
        QStringList names;
        for (int i = 0; i < w.stack->count(); ++i) {
            names << w.stack->widget(i)->objectName();
            if (i > 0) {
                EXPECT_FALSE(w.isAncestorOf(pages[i])) << i;
            }
        }
        EXPECT_EQ(w.timezone_input->count(), 0);
        if (c.switch_to) {
            select_by_data(w.language_combo, QString::fromLatin1(c.switch_to));
            select_by_data(w.theme_combo, QStringLiteral("blue"));
        }

        w.show();
        const QSize shown_size = w.size();
        w._attach_all_pages();
        EXPECT_FALSE(w._pages_held());
        ASSERT_EQ(w.stack->count(), 16);
        for (int i = 0; i < w.stack->count(); ++i) {
            EXPECT_EQ(w.stack->widget(i)->objectName(), names[i]);
            expect_in_place(w, i, pages[i], c.direction);
        }
        EXPECT_EQ(w.stack->currentIndex(), 0);
        EXPECT_EQ(w.size(), shown_size);
        // What the construction's passes did to the held pages is there.
        EXPECT_GT(w.timezone_input->count(), 300);
        EXPECT_TRUE(w.morning_folder_contents->alternatingRowColors());
        QStringList captions;
        for (QFormLayout* form : pages[SETTINGS_PAGE]->findChildren<QFormLayout*>()) {
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(w.audio_quarantine_path))) captions << label->text();
        }
        EXPECT_EQ(captions, QStringList{raravu_rarive::tr(c.language, "quarantine_folder")});
        EXPECT_TRUE(w.guide_browser->toPlainText().contains(QString::fromUtf8(c.guide_title)));
        EXPECT_TRUE(w.contact_browser->toPlainText().contains(QStringLiteral("4.1.1")));
        EXPECT_EQ(w.contact_browser->toHtml().contains(QStringLiteral("#1f5f93")), c.switch_to != nullptr);
        window.reset();
    }
}

// Opening a page before its turn puts it in place at once; the rest stay held until theirs.
TEST_F(PageAttachmentTest, OpeningAHeldPageShowsItAtOnce) {
    MainWindow& w = open_with([](AppSettings& s) { s.language = "en"; });
    const std::vector<QWidget*> pages = built_pages(w);
    w.show();
    // The editors shared by the section pages come from the general page, still held.
    ASSERT_FALSE(w.isAncestorOf(w.scheduled_editor));

    w.nav_buttons[FRIDAY_PAGE]->click();
    EXPECT_EQ(w.stack->currentWidget(), w.friday_page);
    expect_in_place(w, FRIDAY_PAGE, w.friday_page, Qt::LeftToRight);
    EXPECT_TRUE(w.friday_page->isAncestorOf(w.scheduled_editor));
    EXPECT_TRUE(w.scheduled_editor->isVisible());
    EXPECT_TRUE(w.nav_buttons[FRIDAY_PAGE]->isChecked());
    EXPECT_EQ(w.page_title->text(), raravu_rarive::tr("en", "friday_page"));

    w._show_page(CITIES_PAGE);
    EXPECT_TRUE(w.stack->currentWidget()->isVisible());
    expect_in_place(w, CITIES_PAGE, pages[CITIES_PAGE], Qt::LeftToRight);
    EXPECT_GT(w.timezone_input->count(), 300);
    EXPECT_FALSE(w.isAncestorOf(pages[SETTINGS_PAGE]));
    EXPECT_TRUE(w._pages_held());
}

// Pages join a shown window without repainting the page shown (a page built apart, as its
// stand-in, lies where the shown page is until the stack places it), and fill the stack once
// they are shown themselves.
TEST_F(PageAttachmentTest, APageThatJoinsRepaintsNothingOfThePageShown) {
    MainWindow& w = open();
    struct PaintsWithin : QObject {
        QWidget* page = nullptr;
        int paints = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && (watched == page || page->isAncestorOf(qobject_cast<QWidget*>(watched))))
                ++paints;
            return false;
        }
    } shown;
    bool joined = false;
    // Right after the first paint, before the event loop joins any page itself.
    after_first_paint(&w, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        shown.page = w.stack->currentWidget();
        qApp->installEventFilter(&shown);
        // The pages before the cities page, which asks the stack for more height.
        for (int index = 1; index < CITIES_PAGE; ++index) w._attach_page(index);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        qApp->removeEventFilter(&shown);
        joined = true;
    });
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined; }, 10000));
    EXPECT_EQ(shown.paints, 0);
    w._show_page(ADHAN_PAGE);
    EXPECT_EQ(w.stack->currentWidget()->geometry(), w.stack->rect());
}

// Once the window has painted, the event loop puts every page in place without being asked.
TEST_F(PageAttachmentTest, AfterTheFirstPaintEveryPageComesInPlace) {
    MainWindow& w = open();
    const std::vector<QWidget*> pages = built_pages(w);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w._pages_held());  // nothing happens before the window paints
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w._pages_held(); }, 10000));
    for (int i = 0; i < w.stack->count(); ++i) expect_in_place(w, i, pages[i], Qt::RightToLeft);
    EXPECT_EQ(w.stack->currentIndex(), 0);
}

// A large page joins the window over several passes of the event loop, a bounded part of it
// restyled at each, and every widget ends where it was built, as shown or hidden as it was.
namespace {

// The built widgets of `page`, each with its widget children in their order.
std::map<QWidget*, QList<QWidget*>> child_orders(QWidget* page, const std::map<QWidget*, Place>& built) {
    std::map<QWidget*, QList<QWidget*>> orders;
    QList<QWidget*> parents{page};
    for (const auto& [widget, place] : built) parents.append(widget);
    for (QWidget* parent : parents) {
        QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        children.removeIf([&built](QWidget* child) { return !built.contains(child); });
        orders[parent] = children;
    }
    return orders;
}

}  // namespace

// A part that leaves the page and comes back takes its old turn among its siblings: put back
// at the end of them, the page's first combo box was no longer the one it was built with.
TEST_F(PageAttachmentTest, ALargePageJoinsInPartsThatKeepTheirPlaces) {
    MainWindow& w = open();
    QWidget* page = built_pages(w)[ADHAN_PAGE];
    const std::map<QWidget*, Place> built = places(page);
    const auto built_children = child_orders(page, built);
    ASSERT_GT(built.size(), 120u);
    w.show();
    int steps = 0;
    int largest_step = 0;
    while (w.stack->widget(ADHAN_PAGE) != page || w._held_pieces.count(ADHAN_PAGE) > 0) {
        const int before = w.stack->widget(ADHAN_PAGE) == page ? restyled(page) : 0;
        w._attach_next_page();
        if (w.stack->widget(ADHAN_PAGE) != page) continue;
        ++steps;
        largest_step = std::max(largest_step, restyled(page) - before);
    }
    EXPECT_GT(steps, 2);
    EXPECT_LE(largest_step, 60);
    expect_in_place(w, ADHAN_PAGE, page, Qt::RightToLeft);
    // The style brings widgets of its own (the combo boxes' lists); the built ones are compared.
    std::map<QWidget*, Place> joined = places(page);
    std::erase_if(joined, [&built](const auto& entry) { return !built.contains(entry.first); });
    EXPECT_EQ(joined, built);
    EXPECT_TRUE(child_orders(page, built) == built_children);
}

namespace {

// Notes how many pages are built at every step of the start after the first paint, checking
// that nothing is wired or ticking meanwhile, until the start has completed; `meanwhile` runs
// once, from the event loop, when some pages are built and some are not. The probe is a timer
// like the steps themselves: it comes between two of them when they leave the loop in between.
std::set<std::size_t> watch_start(MainWindow& w, std::function<void()> meanwhile = {}) {
    std::set<std::size_t> built_counts;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (w._start_completed) return;
        built_counts.insert(w._held_pages.size());
        EXPECT_EQ(w.studio_timer, nullptr);
        EXPECT_FALSE(w.scheduler->timer->isActive());
        if (meanwhile && w._held_pages.size() >= 4) std::exchange(meanwhile, {})();
    });
    probe.start(1);
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w._start_completed; }, 30000));
    return built_counts;
}

}  // namespace

// After the first paint the pages are built one at a time, the event loop turning in between;
// the start completes in one go once every page is built, wired and its timers running.
TEST_F(PageAttachmentTest, AfterTheFirstPaintThePagesAreBuiltOverPassesOfTheEventLoop) {
    complete_start = false;
    MainWindow& w = open();
    const std::set<std::size_t> built_counts = watch_start(w);
    EXPECT_GT(built_counts.size(), 5u);
    EXPECT_EQ(w._held_pages.size(), 15u);
    EXPECT_NE(w.playlist_list, nullptr);
    EXPECT_TRUE(w.studio_timer->isActive());
    EXPECT_TRUE(w.scheduler->timer->isActive());
    // The city index, built meanwhile, fills the pickers whether it ends before the start or after.
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w._pages_held() && w.world_city_index.ready(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.city_count_label->text().isEmpty());
}

// The operator's input while the start goes on completes it at once, before the input is
// handled: a page not built yet opens in place, a language chosen is kept.
TEST_F(PageAttachmentTest, InputDuringTheStartCompletesItFirst) {
    complete_start = false;
    MainWindow& opened = open_with([](AppSettings& s) { s.language = "en"; });
    watch_start(opened, [&opened] { opened.nav_buttons[FRIDAY_PAGE]->click(); });
    EXPECT_EQ(opened.stack->currentWidget(), opened.friday_page);
    expect_in_place(opened, FRIDAY_PAGE, opened.friday_page, Qt::LeftToRight);
    EXPECT_TRUE(opened.friday_page->isAncestorOf(opened.scheduled_editor));

    MainWindow& w = open_with([](AppSettings& s) { s.language = "ar"; });
    QString chosen;
    watch_start(w, [&] {
        QTest::keyClick(w.language_combo, Qt::Key_Down);
        chosen = w.language_combo->currentData().toString();
    });
    EXPECT_NE(chosen, QStringLiteral("ar"));
    EXPECT_EQ(w.language(), chosen);
    EXPECT_EQ(w.language_combo->currentData().toString(), chosen);
}
