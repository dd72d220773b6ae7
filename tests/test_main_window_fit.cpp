#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/timeline_rows.h"
#include "raravu_rarive/window/timeline_view.h"

#include "raravu_rarive/settings/mixer.h"

#include "support/widget_images.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <QWidgetItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace raravu_rarive;

namespace {

const QSize SCREENS[] = {QSize(1280, 800), QSize(1920, 1080)};
// The mixer's place in the page stack, after the dashboard and the four player pages.
constexpr int MIXER_PAGE = 5;

void shown_at(MainWindow& w, QSize size) {
    w.resize(size);
    w.show();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
}

// Shows page `index` as its navigation button does, with the console that page gets.
void show_page(MainWindow& w, int index) {
    w._show_page(index);
    QApplication::processEvents();
    // A caption whose text came in during that pass has its new size once the layouts it asked
    // for are done.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
}

class FitTest : public test_support::WindowTest {
protected:
    // Opens the window in Arabic and in English at each size and shows it every page in turn;
    // `check` looks at one page and says how many controls it looked at, at least `least` a size.
    template <class Sizes, class Check>
    void on_every_page(const Sizes& sizes, int least, Check check) {
        for (const char* language : {"ar", "en"}) {
            for (QSize size : sizes) {
                SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()));
                window.reset();
                MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
                shown_at(w, size);
                int checked = 0;
                for (int page = 0; page < w.stack->count(); ++page) {
                    show_page(w, page);
                    checked += check(w, size, page);
                }
                EXPECT_GE(checked, least);
            }
        }
    }
};

// The width the combo's shown choice needs beyond the room its style leaves for it; 0 or less
// when the whole choice is readable without opening the list.
int shortfall(QComboBox* combo, int item) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.currentText = combo->itemText(item);
    option.currentIcon = combo->itemIcon(item);
    option.iconSize = combo->iconSize();
    option.subControls = QStyle::SC_All;
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // The label leaves a pixel on each side of its text, and an icon its width and a gap.
    int needed = combo->fontMetrics().horizontalAdvance(option.currentText) + 2;
    if (!option.currentIcon.isNull()) needed += option.iconSize.width() + 4;
    return needed - field.width();
}

QString describe(QComboBox* combo) {
    QString name = combo->objectName();
    for (QWidget* up = combo->parentWidget(); name.isEmpty() && up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty()) name = "in " + up->objectName();
    }
    return QString("%1 \"%2\"").arg(name, combo->currentText());
}

// The part of `widget` that its ancestors leave in view, in the window's coordinates.
QRect part_in_view(QWidget* widget) {
    QRect seen(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        seen &= QRect(up->mapTo(widget->window(), QPoint(0, 0)), up->size());
    }
    return seen;
}

// The columns within `area` where `shown` differs from `blank`: where a text has ink.
std::pair<int, int> ink_columns(const QImage& shown, const QImage& blank, const QRect& area) {
    int first = area.right() + 1;
    int last = area.left() - 1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (shown.pixel(x, y) == blank.pixel(x, y)) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return {first, last};
}

// The columns where a combo box's shown choice has ink: the pixels that change when it shows
// nothing, within its edit field.
std::pair<int, int> ink_columns(QComboBox* combo, const QRect& field) {
    const QImage shown = combo->grab().toImage();
    const int index = combo->currentIndex();
    {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(-1);
    }
    const QImage blank = combo->grab().toImage();
    {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    }
    return ink_columns(shown, blank, field);
}

// The columns where a label's or a line edit's text has ink, against the widget emptied.
template <typename TextWidget>
std::pair<int, int> text_ink_columns(TextWidget* widget) {
    const QImage shown = widget->grab().toImage();
    const QString text = widget->text();
    widget->setText(QString());
    const QImage blank = widget->grab().toImage();
    widget->setText(text);
    return ink_columns(shown, blank, blank.rect());
}

// Whether ink from `first` to `last` starts within a few pixels of the reading start of a
// `width` pixels wide widget, in the given direction.
bool at_reading_start(std::pair<int, int> ink, int width, bool rtl, int slack) {
    const auto [first, last] = ink;
    if (first > last) return false;
    return rtl ? last >= width - 1 - slack && first > 0 : first <= slack && last < width - 1;
}

}  // namespace

// Every choice shown on every page reads whole, in both directions and on a small and a large
// screen: an elided return rule or Adhan policy leaves the operator guessing what runs.
TEST_F(FitTest, NoComboBoxOnAnyPageCutsItsChoice) {
    on_every_page(SCREENS, 30, [](MainWindow& w, QSize size, int page) {
        EXPECT_LE(w.width(), size.width()) << "page " << page;
        int checked = 0;
        for (QComboBox* combo : w.findChildren<QComboBox*>()) {
            if (!combo->isVisible() || combo->currentText().isEmpty()) continue;
            ++checked;
            EXPECT_LE(shortfall(combo, combo->currentIndex()), 0)
                << "page " << page << ": " << describe(combo).toStdString() << " in " << combo->width() << " px";
        }
        return checked;
    });
}

// Every choice of the mixer page's lists reads whole, not only the one shown, also after the
// language changes under a window already shown: a list sized for the texts it had at its first
// showing would elide the other language's longer ones.
TEST_F(FitTest, EveryChoiceOfTheMixerReadsWholeAfterALanguageChange) {
    for (QSize size : SCREENS) {
        for (const char* language : {"ar", "en"}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()));
            window.reset();
            MainWindow& w = open_with([&](AppSettings& s) {
                s.language = QString::fromLatin1(language) == "ar" ? "en" : "ar";
                MixerPreset preset;
                preset.name = "Friday sermon, studio two";
                preset.buses = s.mixer.buses;
                s.mixer.presets = {preset};
            });
            shown_at(w, size);
            show_page(w, MIXER_PAGE);
            w.language_combo->setCurrentIndex(w.language_combo->findData(QString::fromLatin1(language)));
            show_page(w, MIXER_PAGE);
            ASSERT_EQ(w.settings.language, language);
            for (QComboBox* combo : {w.live_return_combo, w.live_adhan_policy_combo, w.studio_skin_combo,
                                     w.mixer_preset_combo, w.mixer_processor_bus_combo}) {
                ASSERT_TRUE(combo->isVisible());
                for (int item = 0; item < combo->count(); ++item) {
                    EXPECT_LE(shortfall(combo, item), 0) << combo->itemText(item).toStdString() << " in "
                                                         << combo->width() << " px";
                }
            }
        }
    }
}

// On the smallest screen, with the sidebar shown, no page asks more width than it gets: its
// rows wrap or stack instead of scrolling sideways, where a cut-off box or key would hide.
TEST_F(FitTest, NoPageScrollsSidewaysOnTheSmallestScreen) {
    const QSize smallest[] = {QSize(1024, 600)};
    on_every_page(smallest, 14, [](MainWindow& w, QSize size, int page) {
        EXPECT_TRUE(w.sidebar->isVisible());
        EXPECT_LE(w.width(), size.width());
        QList<QScrollArea*> areas = w.stack->currentWidget()->findChildren<QScrollArea*>();
        if (auto* area = qobject_cast<QScrollArea*>(w.stack->currentWidget())) areas << area;
        int checked = 0;
        for (QScrollArea* area : areas) {
            if (!area->isVisible()) continue;
            ++checked;
            EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width())
                << "page " << page << " " << w.nav_buttons[page]->property("nav_key").toString().toStdString();
        }
        return checked;
    });
}

// A city name of 300 characters neither widens the window past the screen nor hides the console's
// lamps; the header and the console elide or wrap what does not fit.
TEST_F(FitTest, AVeryLongCityNameLeavesTheWindowWithinTheScreen) {
    const QString long_name = QString(300, QLatin1Char('W'));
    for (const char* language : {"ar", "en"}) {
        for (QSize size : {QSize(1024, 600), QSize(1280, 800), QSize(1920, 1080)}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()));
            window.reset();
            MainWindow& w = open_with([&](AppSettings& s) {
                s.language = language;
                s.location.name_ar = s.location.name_en = long_name;
                s.location.country_ar = s.location.country_en = long_name;
            });
            shown_at(w, size);
            show_page(w, 0);
            EXPECT_LE(w.width(), size.width());
            EXPECT_LE(w.header_city->mapTo(&w, QPoint(w.header_city->width(), 0)).x(), w.width());
            EXPECT_GE(w.header_city->mapTo(&w, QPoint(0, 0)).x(), 0);
            EXPECT_TRUE(w.auto_mode_led->isVisibleTo(&w));
            EXPECT_TRUE(w.manual_mode_led->isVisibleTo(&w));
        }
    }
}

// Names as long as an operator can make them (a city, an occasion and a section of 300
// characters, files with names near the file system's limit in a folder path of Arabic and Latin
// folders) leave every page within the smallest screen and the smallest window, in both
// languages.
TEST_F(FitTest, LongNamesLeaveEveryPageWithinTheSmallestScreen) {
    const QString long_name = QString(300, QChar(0x0645));
    const QString content = folder.filePath(QStringLiteral("محتوى الإذاعة/Station content/أذان الفجر"));
    ASSERT_TRUE(QDir().mkpath(content));
    // 250 bytes: Arabic letters take two each.
    for (const QString& name : {QString(60, QChar(0x0639)) + QString(120, QLatin1Char('a')) + ".mp3",
                                QString(240, QLatin1Char('b')) + ".mp3"}) {
        QFile file(content + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.size();
    }
    // The smallest screen, and the smallest window the program allows on a larger one.
    for (const auto& [language, size] : {std::pair{"ar", QSize(1024, 600)}, std::pair{"en", QSize(1024, 600)},
                                         std::pair{"ar", QSize(980, 680)}, std::pair{"en", QSize(980, 680)}}) {
        SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()));
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) {
            s.language = language;
            s.location.name_ar = s.location.name_en = long_name;
            s.daily_broadcast.content_folders = {content};
            s.daily_broadcast.friday_folders = {content};
            s.daily_broadcast.last_source_name = long_name;
            OccasionProgram occasion;
            occasion.id = "long";
            occasion.name = long_name;
            occasion.start_date = "2000-01-01";
            occasion.end_date = "2099-12-31";
            occasion.folders = {content};
            s.daily_broadcast.occasions = {occasion};
            s.audio.adhan_folders["fajr"] = content;
        });
        shown_at(w, size);
        for (int page = 0; page < w.stack->count(); ++page) {
            show_page(w, page);
            EXPECT_LE(w.width(), size.width());
            QList<QScrollArea*> areas = w.stack->currentWidget()->findChildren<QScrollArea*>();
            if (auto* area = qobject_cast<QScrollArea*>(w.stack->currentWidget())) areas << area;
            for (QScrollArea* area : areas) {
                if (!area->isVisible()) continue;
                EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width())
                    << "page " << w.nav_buttons[page]->property("nav_key").toString().toStdString();
            }
        }
    }
}

// On a screen smaller than the window's own size (the test display's 800x800), the window opens
// inside the screen's available area, frame and all, and so does its sidebar on either side.
TEST_F(FitTest, TheWindowOpensInsideASmallScreen) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        w.show();
        QApplication::processEvents();
        const QRect available = w.screen()->availableGeometry();
        ASSERT_LT(available.width(), 1450);
        EXPECT_TRUE(available.contains(w.frameGeometry())) << w.frameGeometry().width() << "x"
                                                           << w.frameGeometry().height();
        const QRect sidebar(w.sidebar->mapToGlobal(QPoint(0, 0)), w.sidebar->size());
        EXPECT_TRUE(available.contains(sidebar));
        EXPECT_TRUE(w.sidebar->isVisible());
    }
}

// Every closed combo box shows its choice where its reading starts, at the right in Arabic and
// at the left in English, away from the arrow: the language box and the plain lists as well as
// those that elide.
TEST_F(FitTest, EveryComboBoxSetsItsChoiceAtTheReadingStart) {
    const QSize screen[] = {QSize(1280, 800)};
    on_every_page(screen, 30, [](MainWindow& w, QSize, int) {
        const bool rtl = w.settings.language == "ar";
        int checked = 0;
        for (QComboBox* combo : w.findChildren<QComboBox*>()) {
            if (!combo->isVisible() || combo->isEditable() || combo->currentText().isEmpty()) continue;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.subControls = QStyle::SC_All;
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            const auto [first, last] = ink_columns(combo, field);
            EXPECT_LE(first, last) << describe(combo).toStdString();
            if (first > last) continue;
            // Within a few pixels of the field's leading edge.
            if (rtl) EXPECT_GE(last, field.right() - 6) << describe(combo).toStdString();
            else EXPECT_LE(first, field.left() + 6) << describe(combo).toStdString();
            ++checked;
        }
        return checked;
    });
}

// An open list shows its current row, the one under the pointer as it opens, in a colour its
// text reads on (WCAG's 4.5:1 for text), in every list of the window and in both directions.
TEST_F(FitTest, TheCurrentRowOfEveryOpenListReads) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        shown_at(w, QSize(1280, 800));
        int checked = 0;
        for (QComboBox* combo : w.findChildren<QComboBox*>()) {
            if (combo->count() == 0) continue;
            if (combo->currentIndex() < 0) combo->setCurrentIndex(0);
            combo->showPopup();
            QApplication::processEvents();
            QAbstractItemView* list = combo->view();
            const QImage image = list->viewport()->grab().toImage();
            const QRect row = list->visualRect(list->currentIndex()) & image.rect();
            EXPECT_GE(test_support::strongest_contrast(image, row.adjusted(1, 1, -1, -1)), 4.5)
                << describe(combo).toStdString();
            combo->hidePopup();
            ++checked;
        }
        EXPECT_GE(checked, 30);
    }
}

// A status message, a bilingual heading that starts with an Arabic word and an occasion's
// bilingual name that starts with a Latin one all stand where the window's reading starts,
// whatever their first letter: at the right in Arabic and Persian, at the left in English. The
// name follows a switch of language too.
TEST_F(FitTest, MessagesHeadingsAndNamesStandAtTheReadingStart) {
    const QString applied =
        QStringLiteral("تم تطبيق الإعدادات؛ الاستيقاظ مشروط بدعم الجهاز / Applied; wake depends on hardware support");
    const QStringList headings{QStringLiteral("السكون / Sleep"), QStringLiteral("الاستيقاظ / Wake"),
                               QStringLiteral("المواد الرئيسية / Main content"), QStringLiteral("الفواصل / Separators"),
                               applied};
    for (const char* language : {"ar", "fa", "en"}) {
        SCOPED_TRACE(language);
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        shown_at(w, QSize(1280, 800));
        const bool rtl = QString::fromLatin1(language) != "en";

        // A message of blanks keeps the bar in view and paints no ink.
        w.statusBar()->showMessage(QStringLiteral("        "));
        QApplication::processEvents();
        const QImage blank = w.statusBar()->grab().toImage();
        w.statusBar()->showMessage(QStringLiteral("Saved"));
        QApplication::processEvents();
        const QImage shown = w.statusBar()->grab().toImage();
        EXPECT_TRUE(at_reading_start(ink_columns(shown, blank, shown.rect()), shown.width(), rtl, 16));
        // A message in another script keeps its own punctuation at its end: the last columns
        // of "Saved." hold the low full stop, not the tall "d".
        w.statusBar()->showMessage(QStringLiteral("Saved."));
        QApplication::processEvents();
        const QImage stopped = w.statusBar()->grab().toImage();
        const int end = ink_columns(stopped, blank, stopped.rect()).second;
        const auto [top, bottom] = ink_columns(stopped.transformed(QTransform().rotate(90)),
                                               blank.transformed(QTransform().rotate(90)),
                                               QRect(0, end - 1, stopped.height(), 2));
        EXPECT_LE(bottom - top, 5) << "the last ink stands " << bottom - top + 1 << " pixels high";
        w.statusBar()->clearMessage();

        // What applying the power settings reports.
        w.computer_status->setText(applied);
        QSet<QString> seen;
        int name_page = -1;
        for (int page = 0; page < w.stack->count(); ++page) {
            show_page(w, page);
            for (QLabel* label : w.findChildren<QLabel*>()) {
                if (!label->isVisible() || !headings.contains(label->text())) continue;
                EXPECT_TRUE(at_reading_start(text_ink_columns(label), label->width(), rtl, 4))
                    << label->text().toStdString();
                seen << label->text();
            }
            if (w.occasion_name_combo->isVisible()) name_page = page;
        }
        EXPECT_EQ(seen.size(), headings.size()) << QStringList(seen.values()).join(", ").toStdString();

        ASSERT_GE(name_page, 0);
        show_page(w, name_page);
        QLineEdit* name = w.occasion_name_combo->lineEdit();
        ASSERT_TRUE(name->text().startsWith(QStringLiteral("Ramadan")));
        EXPECT_TRUE(at_reading_start(text_ink_columns(name), name->width(), rtl, 8));
        // To the other direction and back.
        for (const char* then : {rtl ? "en" : "ar", language}) {
            w.language_combo->setCurrentIndex(w.language_combo->findData(QString::fromLatin1(then)));
            show_page(w, name_page);
            EXPECT_TRUE(at_reading_start(text_ink_columns(name), name->width(), QString::fromLatin1(then) != "en", 8))
                << then;
        }
    }
}

// The ink of a list's first row showing `text`, cut to its bounding box: the pixels that differ
// from the row shown empty.
QImage row_ink(QListWidget* list, const QString& text) {
    if (list->count() == 0) list->addItem(text);
    QListWidgetItem* row = list->item(0);
    const auto grab_with = [&](const QString& shown_text) {
        row->setText(shown_text);
        QApplication::processEvents();
        return list->viewport()->grab().toImage();
    };
    const QImage blank = grab_with(QString());
    const QImage shown = grab_with(text);
    const QRect area = list->visualItemRect(row) & shown.rect();
    const auto [first, last] = ink_columns(shown, blank, area);
    QImage ink(std::max(0, last - first + 1), area.height(), QImage::Format_Mono);
    ink.fill(0);
    for (int x = first; x <= last; ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (shown.pixel(x, y) != blank.pixel(x, y)) ink.setPixel(x - first, y - area.top(), 1);
        }
    }
    return ink;
}

// A path in a field reads from left to right whatever the script of its first folder, and
// stands at the window's reading start: at the right in Arabic, at the left in English.
TEST_F(FitTest, PathFieldsReadFromLeftToRightAtTheReadingStart) {
    const QString path = QStringLiteral("/محتوى الإذاعة/Station content/أذان");
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        shown_at(w, QSize(1280, 800));
        for (QLineEdit* field : {w.morning_folder_input, w.adhan_folder_inputs.at("fajr"),
                                 w.adhan_before_source_inputs.at("asr")}) {
            field->setText(path);
            field->setCursorPosition(0);
            const int start = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
            field->setCursorPosition(path.size());
            const int end = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
            EXPECT_LT(start, end) << "the path's start stands left of its end";
            const Qt::Alignment side = QStyle::visualAlignment(Qt::LeftToRight, field->alignment());
            EXPECT_EQ(side & (Qt::AlignLeft | Qt::AlignRight), QString(language) == "ar" ? Qt::AlignRight : Qt::AlignLeft);
        }
    }
}

// A folder in a list reads as it is written in every direction: an Arabic list shows the path
// with its leading "/" first, as an English one does, only set at the right.
TEST_F(FitTest, FolderPathsKeepTheirOrderInARightToLeftList) {
    const QString path = QStringLiteral("/tmp/محتوى/content");
    QImage seen[2];
    int which = 0;
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        shown_at(w, QSize(1280, 800));
        for (int page = 0; page < w.stack->count() && !w.profile_sources->isVisible(); ++page) show_page(w, page);
        ASSERT_TRUE(w.profile_sources->isVisible());
        seen[which++] = row_ink(w.profile_sources, path);
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    // The same glyphs in the same order; their edges may fall a pixel apart at another offset.
    int ink = 0;
    int apart = 0;
    for (int x = 0; x < seen[0].width(); ++x) {
        for (int y = 0; y < seen[0].height(); ++y) {
            ink += seen[0].pixelIndex(x, y);
            apart += seen[0].pixelIndex(x, y) != seen[1].pixelIndex(x, y) ? 1 : 0;
        }
    }
    EXPECT_LT(apart, ink / 10) << ink;
}

// Each column title of the timeline stands at its column's reading start, over the figures
// below it: at the right in Arabic, at the left in English, and again so after a switch.
TEST_F(FitTest, TimelineTitlesStandOverTheirColumns) {
    MainWindow& w = open_with([&](AppSettings& s) { s.language = "ar"; });
    shown_at(w, QSize(1280, 800));
    for (int page = 0; page < w.stack->count() && !w.timeline_tree->isVisible(); ++page) show_page(w, page);
    ASSERT_TRUE(w.timeline_tree->isVisible());
    for (const char* language : {"ar", "en", "ar"}) {
        SCOPED_TRACE(language);
        w.language_combo->setCurrentIndex(w.language_combo->findData(QString::fromLatin1(language)));
        QApplication::processEvents();
        QHeaderView* header = w.timeline_tree->header();
        const bool rtl = QString::fromLatin1(language) == "ar";
        for (int column = 0; column < header->count(); ++column) {
            QStringList titles;
            for (int i = 0; i < header->count(); ++i) titles << w.timeline_rows->headerData(i, Qt::Horizontal).toString();
            const QString title = titles[column];
            const QImage shown = header->grab().toImage();
            QStringList blanked = titles;
            blanked[column] = QString();
            w.timeline_rows->set_headings(blanked);
            const QImage blank = header->grab().toImage();
            w.timeline_rows->set_headings(titles);
            const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
            auto [first, last] = ink_columns(shown, blank, section);
            EXPECT_TRUE(at_reading_start({first - section.left(), last - section.left()}, section.width(), rtl, 16))
                << title.toStdString() << " at " << first << "-" << last << " of " << section.left() << "+" << section.width();
        }
    }
}

// The key that has the keyboard's focus shows it plainly, in the sidebar and on the console:
// most of its frame changes colour, in either direction.
TEST_F(FitTest, TheFocusedKeyShowsItsFrame) {
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        window.reset();
        MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
        shown_at(w, QSize(1280, 800));
        show_page(w, 0);
        w.activateWindow();
        for (QPushButton* key : {w.nav_buttons[3], w.nav_buttons[0], w.play_button, w.scheduled_play_button}) {
            SCOPED_TRACE(key->objectName().toStdString());
            ASSERT_TRUE(key->isVisible());
            w.stack->setFocus();
            QApplication::processEvents();
            const QImage plain = key->grab().toImage();
            key->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ASSERT_TRUE(key->hasFocus());
            const QImage focused = key->grab().toImage();
            // The frame: the outer two pixels all round, past the rounded corners.
            int frame = 0;
            int changed = 0;
            for (int x = 12; x < plain.width() - 12; ++x) {
                for (int y : {0, 1, plain.height() - 2, plain.height() - 1}) {
                    ++frame;
                    changed += plain.pixel(x, y) != focused.pixel(x, y) ? 1 : 0;
                }
            }
            EXPECT_GE(changed, frame / 2) << changed << " of " << frame;
        }
    }
}

// A status message comes and goes; the bar that showed it goes with it, and on a laptop screen
// every prayer card of the dashboard stays wholly in view, the last row too. A shorter window
// scrolls to each card instead of cutting it off.
TEST_F(FitTest, EveryPrayerCardStaysInViewAfterAStatusMessage) {
    struct Screen {
        QSize size;
        bool all_in_view;
    };
    for (const char* language : {"ar", "en"}) {
        for (const Screen& screen : {Screen{QSize(1280, 800), true}, Screen{QSize(1920, 1080), true},
                                     Screen{QSize(1366, 768), false}, Screen{QSize(1024, 600), false}}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(screen.size.height()));
            window.reset();
            MainWindow& w = open_with([&](AppSettings& s) { s.language = language; });
            shown_at(w, screen.size);
            show_page(w, 0);
            w.statusBar()->showMessage(QStringLiteral("message"));
            QApplication::processEvents();
            EXPECT_TRUE(w.statusBar()->isVisible());
            w.statusBar()->clearMessage();
            show_page(w, 0);
            EXPECT_FALSE(w.statusBar()->isVisible());
            auto* area = w.stack->widget(0)->findChild<QScrollArea*>();
            ASSERT_NE(area, nullptr);
            for (const auto& [key, card] : w.prayer_cards) {
                if (!screen.all_in_view) area->ensureWidgetVisible(card, 0, 0);
                EXPECT_EQ(part_in_view(card).size(), card->size()) << key.toStdString();
            }
        }
    }
}

// On a small screen every page fits or scrolls: no key, field or list on any page is pressed
// below the least height its layout grants it, where it would lie over its neighbours.
TEST_F(FitTest, NoPageSqueezesItsControlsOnASmallScreen) {
    const QSize small_screens[] = {QSize(1024, 600), QSize(1366, 768)};
    on_every_page(small_screens, 100, [](MainWindow& w, QSize, int page) {
        int checked = 0;
        for (QWidget* control : w.stack->currentWidget()->findChildren<QWidget*>()) {
            // A spin box's or combo box's own text field is laid out by its box.
            QWidget* box = control->parentWidget();
            if (!control->isVisible() || qobject_cast<QAbstractSpinBox*>(box) || qobject_cast<QComboBox*>(box) ||
                !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                  qobject_cast<QLineEdit*>(control)))
                continue;
            ++checked;
            EXPECT_GE(control->height(), QWidgetItem(control).minimumSize().height())
                << "page " << page << ": " << control->metaObject()->className() << " "
                << control->objectName().toStdString();
        }
        return checked;
    });
}
