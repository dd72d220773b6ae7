/*
 * Checks the reference side of the main window: the HTML of the guide and contact documents, the
 * pages that show them, the world-city search and the month print dialog. The document tests call
 * the HTML builders directly and compare markup, so they need no window. The window tests open a
 * MainWindow through the fixture, drive its widgets as a user would, and read back laid-out text,
 * picker data or a printed PDF. Several of them copy the settings file once the window is open and
 * compare it at the end, because searching and printing must not write it. Tests that need a known
 * city index install their own before they refresh the pickers or finish a search.
 */
#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/settings/styles.h"
#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/window/contact_content.h"
#include "raravu_rarive/window/guide_content.h"
#include "raravu_rarive/window/guide_upgrade.h"
#include "support/window_fixtures.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <future>

using namespace raravu_rarive;
using namespace raravu_rarive::test_support;

namespace {

// The match is case-sensitive and literal, so a tag given with its closing bracket, such as
// "<ol>", counts only elements written without attributes.
int occurrences(const QString& text, const QString& part) {
    return int(text.count(part));
}

// The texts of every element `tag` in a fragment, in order.
QStringList elements(const QString& html, const QString& tag) {
    // Each entry is the raw markup between the tags: entities and nested tags stay as written, so
    // expected texts must be spelled as HTML.
    QStringList found;
    // The lazy group stops at the first closing tag, which keeps neighbouring elements apart, and
    // the dot also takes newlines, so an element spread over several lines is still found.
    const QRegularExpression pattern(QStringLiteral("<%1[^>]*>(.*?)</%1>").arg(tag),
                                     QRegularExpression::DotMatchesEverythingOption);
    for (auto match = pattern.globalMatch(html); match.hasNext();) found.append(match.next().captured(1));
    return found;
}

// A file that cannot be opened reads as an empty string, the same as an empty file; callers use
// the result only to compare the settings before and after an action.
QString file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The chapter headings carry their numbers in the text, while the section lists below hold bare
// titles that the test numbers itself. The order is the order in the document, so a moved chapter
// needs the same move here in both languages.
const QStringList CHAPTERS_AR{"1 — البدء للمرة الأولى", "2 — صفحات الصوت والمكسر", "3 — إعداد قائمة التشغيل العادية",
                              "4 — إنشاء البث اليومي الآلي", "5 — الفواصل والجمعة والأذكار والمناسبات",
                              "6 — إعداد الأذانات", "7 — البرامج ذات الموعد المحدد", "8 — مقاطع ما قبل الحدث وما بعده",
                              "9 — مكسر الصوت ووضع LIVE", "10 — المواقيت اليدوية والتاريخ الهجري والساعة",
                              "11 — الألوان وتوسيع مساحة العمل", "12 — اختبار الإعداد قبل الاعتماد",
                              "13 — الاسترداد الذاتي والبث دون مسؤول"};
const QStringList CHAPTERS_EN{"1 — First-time setup", "2 — Audio pages and mixer", "3 — Normal playlist",
                              "4 — Automatic daily broadcast", "5 — Separators, Friday, remembrances and occasions",
                              "6 — Adhan setup", "7 — Scheduled programmes", "8 — Before/after-event clips",
                              "9 — Audio mixer and LIVE takeover", "10 — Manual times, Hijri date and clock",
                              "11 — Colours and workspace width", "12 — Test before relying on the setup",
                              "13 — Self-recovery and unattended broadcast"};
const QStringList SECTIONS_AR{"مؤشرات وضع التشغيل والأزرار", "البدء السريع", "الأقسام المستقلة والأولوية",
                              "منشئ القوائم وتنوّع الاختيار", "فترات البث الأسبوعية", "إضافة البرامج المجدولة ومتابعتها",
                              "الفيدنج واستمرارية الصوت", "الصوت الرئيسي وإلغاء أصوات الحاسبة",
                              "التحكم بالحاسبة والسكون والاستيقاظ", "استعادة المدن والمساعدة"};
const QStringList SECTIONS_EN{"Operating-mode indicators and buttons", "Quick start", "Independent sections and priority",
                              "Playlist generation and variety", "Weekly broadcast windows",
                              "Scheduling and monitoring programmes", "Fades and audio continuity",
                              "Computer volume and muting other sounds", "Computer sleep and wake control",
                              "City recovery and support"};

}  // namespace

// ---- The documents ---------------------------------------------------------------------------

// Only exactly "ar" gives the Arabic documents; other right-to-left languages and "AR" do not.
struct LanguageCase {
    // Passed to the document builders exactly as written, including its letter case.
    QString language;
    // Whether the Arabic, right-to-left text is expected; false means the English one, whatever
    // the language's own script.
    bool arabic;
};
const std::vector<LanguageCase> DOCUMENT_LANGUAGES{{"ar", true}, {"en", false}, {"fa", false}, {"ur", false}, {"AR", false}};

// Pins the frame of the guide, then its heading lists in full, so an added, dropped or reordered
// heading fails, not just a changed one.
TEST(GuideDocument, LanguageDirectionHeadingsAndBlocks) {
    for (const LanguageCase& c : DOCUMENT_LANGUAGES) {
        SCOPED_TRACE(c.language.toStdString());
        const QString html = guide_html(c.language);
        // The document begins with a newline before the doctype, and the comparison includes it.
        EXPECT_TRUE(html.startsWith(QStringLiteral("\n<!doctype html>\n<html dir=\"") + (c.arabic ? "rtl" : "ltr") +
                                    "\">"));
        EXPECT_TRUE(html.endsWith(QStringLiteral("</body></html>\n")));
        EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        EXPECT_TRUE(html.contains(QStringLiteral("text-align:") + (c.arabic ? "right;" : "left;")));
        EXPECT_FALSE(html.contains(QStringLiteral("<title>")));
        // The tag is left open so that a script element with attributes would be caught as well.
        EXPECT_FALSE(html.contains(QStringLiteral("<script")));

        // Three h1 titles: the updated block's, its closing window reference, the static guide's.
        const QStringList titles_ar{"دليل التشغيل المحدّث — DAZARO", "مرجع النوافذ وبقية الخيارات",
                                    "دليل دازارو في مواقيت الصلاة وإدارة البثّ الصوتي الآلي"};
        // The ampersand is written as an entity here because the helper returns markup, not
        // decoded text.
        const QStringList titles_en{"DAZARO — Updated operating guide", "Window reference and remaining options",
                                    "DAZARO Rodiri Duver &amp; Automated Audio Broadcasting Guide"};
        EXPECT_EQ(elements(html, "h1"), c.arabic ? titles_ar : titles_en);
        QStringList headings;
        const QStringList& sections = c.arabic ? SECTIONS_AR : SECTIONS_EN;
        // Numbering runs 1 to 10 over the updated sections and then starts again at 1 with the
        // chapters, so English has both "1 — Operating-mode indicators and buttons" and "1 —
        // First-time setup".
        for (int i = 0; i < sections.size(); ++i) headings.append(QStringLiteral("%1 — %2").arg(i + 1).arg(sections[i]));
        headings += c.arabic ? CHAPTERS_AR : CHAPTERS_EN;
        // One comparison covers the number, order and wording of all 23 headings: 10 sections
        // followed by 13 chapters.
        EXPECT_EQ(elements(html, "h2"), headings);
        EXPECT_EQ(elements(html, "h3"),
                  QStringList{c.arabic ? "ما معنى «تكرار القائمة كلها» و«ترتيب عشوائي»؟"
                                       : "What do “Repeat entire list” and “Shuffle” mean?"});
        EXPECT_TRUE(html.contains(c.arabic ? "<p class=\"lead\">خطوات عملية وأمثلة، ثم شرح بقية نوافذ البرنامج بالتفصيل أدناه.</p>"
                                           : "<p class=\"lead\">Practical steps and examples, followed by detailed reference "
                                             "for the remaining windows below.</p>"));
        EXPECT_TRUE(html.contains(c.arabic ? "دورة عملية خطوة بخطوة لإعداد مواقيت الصلاة وتشغيل البث الصوتي والأذانات والبرامج المجدولة."
                                           : "A practical step-by-step course for prayer times, audio broadcasting, "
                                             "Adhan and scheduled programmes."));
        // The box counts are for the whole document and the same in both languages, so a box added
        // to one translation alone fails here.
        EXPECT_EQ(occurrences(html, "<div class=\"important\">"), 4);
        EXPECT_EQ(occurrences(html, "<div class=\"tip\">"), 1);
        EXPECT_TRUE(html.contains(c.arabic ? "<b>استخدام المدينة</b>" : "<b>Use city</b>"));
        EXPECT_TRUE(html.contains(c.arabic ? "<b>إنشاء قائمة تشغيل جديدة الآن</b>" : "<b>Create a new playlist now</b>"));
        EXPECT_TRUE(html.contains(c.arabic ? "<b>بث إذاعي متوازن وآمن</b>" : "<b>Balanced safe broadcast</b>"));
        EXPECT_TRUE(html.contains(c.arabic ? "<b>الضبط الذكي لمستوى الصوت</b>" : "<b>Smart volume control</b>"));
    }
}

// Compares the shape of the two static fragments rather than their wording: both translations must
// have the same lists, of the same kind, with the same number of points.
TEST(GuideDocument, StaticChaptersHoldTheirListsAndBoxes) {
    // (list tag, items) of each chapter in order; chapter 3's sub-list follows its ordered list.
    const std::vector<std::pair<QString, int>> lists{{"ol", 5}, {"ul", 6}, {"ol", 5}, {"ul", 4}, {"ol", 7}, {"ul", 6},
                                                     {"ol", 8}, {"ol", 5}, {"ol", 7}, {"ul", 5}, {"ul", 6}, {"ol", 4},
                                                     {"ul", 4}};
    for (const QString& fragment : {GUIDE_ARABIC, GUIDE_ENGLISH}) {
        EXPECT_TRUE(fragment.startsWith(QLatin1Char('\n')));
        // The back-reference makes the closing tag match the opening one, so an ordered list
        // cannot end at the close of a bulleted one.
        const QRegularExpression list(QStringLiteral("<(ol|ul)>(.*?)</\\1>"), QRegularExpression::DotMatchesEverythingOption);
        std::vector<std::pair<QString, int>> found;
        for (auto match = list.globalMatch(fragment); match.hasNext();) {
            const auto m = match.next();
            // Keeps the tag beside the item count, so turning a numbered list into a bulleted one
            // fails even if the points stay the same.
            found.emplace_back(m.captured(1), occurrences(m.captured(2), "<li>"));
        }
        // There are 13 lists for 13 chapters, but not one each: chapter 3 gives two, ("ol", 5) and
        // ("ul", 4), and chapter 8 is a paragraph without a list.
        EXPECT_EQ(found, lists);
        EXPECT_EQ(elements(fragment, "p").size(), 2);  // the lead and chapter 8
    }
}

// Uses colours that differ from the defaults, so that counting them shows how far each argument
// reaches into the style sheet.
TEST(GuideDocument, ColoursGoIntoTheirRulesOnly) {
    const QString plain = guide_html(QStringLiteral("en"));
    EXPECT_TRUE(plain.contains(QStringLiteral("h1{color:#0e5748;")));
    EXPECT_TRUE(plain.contains(QStringLiteral("border-bottom:2px solid #b88930;")));
    const QString blue = guide_html(QStringLiteral("en"), QStringLiteral("#1f5f93"), QStringLiteral("#abcdef"));
    // Three uses in the entire document; the two rules checked below account for the h2 text and
    // the edge of the important box.
    EXPECT_EQ(occurrences(blue, "#1f5f93"), 3);
    EXPECT_TRUE(blue.contains(QStringLiteral("h2{color:#1f5f93;font-size:21px;border-bottom:2px solid #abcdef;")));
    EXPECT_TRUE(blue.contains(QStringLiteral(".important{background:#edf7f2;border-inline-start:5px solid #1f5f93;")));
    // The second colour is used once, for the line under the h2 headings, and must not leak into
    // other rules.
    EXPECT_EQ(occurrences(blue, "#abcdef"), 1);
    // Body text and background are fixed: the rule must read the same although both colours were
    // replaced.
    EXPECT_TRUE(blue.contains(QStringLiteral(
        "body{font-family: 'Segoe UI', 'Noto Sans Arabic', Arial;color:#20332c;line-height:1.75;text-align:left;"
        "margin:18px 28px;background:#ffffff;}")));
}

// Looks at the section data first and then at the fragment built from it, so a failure shows
// whether the texts or the assembly changed.
TEST(GuideUpgrade, SectionsItemsLinksAndEscaping) {
    std::vector<int> counts;
    int items = 0;
    for (const GuideSection& section : SECTIONS) {
        counts.push_back(int(section.items.size()));
        items += int(section.items.size());
        for (const auto& [ar, en] : section.items) {
            for (const QString& text : {ar, en}) {
                // None of the texts holds a character that HTML would need escaped, so each one
                // reads the same in the data and in the markup. A new point with an ampersand or a
                // straight quote fails here; typographic quotes pass.
                EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[&<>\"']")))) << qPrintable(text);
                EXPECT_FALSE(text.isEmpty());
            }
        }
    }
    // Points per section in order; they add up to the 39 checked next (2+3+5+5+5+5+4+3+4+3).
    // Adding a point means changing its entry here and the total.
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 5, 5, 5, 5, 4, 3, 4, 3}));
    EXPECT_EQ(items, 39);

    const QString ar = upgrade_guide(QStringLiteral("ar"));
    const QString en = upgrade_guide(QStringLiteral("en"));
    // Comparing whole fragments shows that any code other than "ar" tried here gets the complete
    // English text, not a mixture.
    EXPECT_EQ(upgrade_guide(QStringLiteral("AR")), en);
    EXPECT_EQ(upgrade_guide(QStringLiteral("ur")), en);
    for (const QString& fragment : {ar, en}) {
        EXPECT_EQ(occurrences(fragment, "<h1>"), 2);
        // The fragment ends with a rule and a bare title, which serves as the heading for the
        // static guide that follows it in the full document.
        EXPECT_TRUE(fragment.contains(QRegularExpression(QStringLiteral("<hr><h1>[^<]*</h1>$"))));
        // One ordered list per section, matching the ten entries of the counts above.
        EXPECT_EQ(occurrences(fragment, "<ol>"), 10);
        EXPECT_FALSE(fragment.contains(QLatin1Char('\n')));
    }
    // A single arg call fills both places marked %1, the link target and the visible address, so
    // the two cannot differ in the expected text.
    const QString links = QStringLiteral("<p><a href=\"https://dazaro.example\">dazaro.example</a><br>"
                                         "<a href=\"mailto:%1\">%1</a></p>")
                              .arg(QString::fromLatin1(CONTACT_EMAIL));
    EXPECT_TRUE(ar.contains(links));
    EXPECT_TRUE(en.contains(links));
    EXPECT_TRUE(en.startsWith(QStringLiteral("<h1>DAZARO — Updated operating guide</h1><p class=\"lead\">")));
    EXPECT_TRUE(en.contains(QStringLiteral("<h2>10 — City recovery and support</h2><ol><li>")));
}

// Runs the contact page through the same language cases as the guide, then checks where the
// theme's colours land.
TEST(ContactDocument, LanguageTextsLinksAndColours) {
    for (const LanguageCase& c : DOCUMENT_LANGUAGES) {
        SCOPED_TRACE(c.language.toStdString());
        // The version is passed in by the caller and must come back next to the translated label
        // further down.
        const QString html = contact_html(c.language, QStringLiteral("4.1.1"));
        EXPECT_TRUE(html.startsWith(QStringLiteral("\n    <html dir=\"") + (c.arabic ? "rtl" : "ltr") +
                                    "\"><head><style>"));
        EXPECT_TRUE(html.endsWith(QStringLiteral("</body></html>\n    ")));
        EXPECT_EQ(elements(html, "h1"), QStringList{c.arabic ? "اتصل بنا والحقوق" : "Contact and usage rights"});
        EXPECT_TRUE(html.contains(c.arabic ? "<p>نسعد باستقبال الملاحظات، واقتراحات التطوير، وبلاغات الأعطال.</p>"
                                           : "<p>We welcome feedback, development suggestions, and bug reports.</p>"));
        const QStringList headings = elements(html, "h2");
        // Stops the test before the indexing below would reach past the end of a shorter list.
        ASSERT_EQ(headings.size(), 3);
        EXPECT_EQ(headings[0], c.arabic ? "البريد الإلكتروني" : "Email");
        EXPECT_FALSE(headings[1].isEmpty());  // the rights title
        EXPECT_EQ(headings[2], c.arabic ? "تنبيهات مهمة" : "Important notices");
        EXPECT_EQ(occurrences(html, "<a href="), 2);
        // The support label holds both languages side by side and is the same in every document
        // language.
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://dazaro.example\">dazaro.example</a><br>"
                                                 "Support / الدعم: <a href=\"mailto:%1\">%1</a>")
                                      .arg(QString::fromLatin1(CONTACT_EMAIL))));
        const QStringList numbered = elements(html, "ol");
        ASSERT_EQ(numbered.size(), 1);
        EXPECT_EQ(occurrences(numbered[0], "<li>"), 5);
        const QStringList bulleted = elements(html, "ul");
        ASSERT_EQ(bulleted.size(), 1);
        EXPECT_EQ(occurrences(bulleted[0], "<li>"), 3);
        // Counting the points is not enough: a missing translation could leave an empty one, so
        // each must hold some text.
        for (const QString& item : elements(html, "li")) EXPECT_FALSE(item.trimmed().isEmpty());
        EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"version\">") + (c.arabic ? "الإصدار" : "Version") +
                                  " 4.1.1</span><br>"));
        EXPECT_TRUE(html.contains(c.arabic ? "DAZARO Rodiri Duver & Automated" : "DAZARO Rodiri Duver & Automated"));
    }

    const QString plain = contact_html(QStringLiteral("en"), QStringLiteral("4.1.1"));
    // Without colour arguments the page falls back to the default green accent and gold, the same
    // pair the guide uses.
    EXPECT_TRUE(plain.contains(QStringLiteral(".hero{background:#0e5748;color:white;")));
    EXPECT_TRUE(plain.contains(QStringLiteral("a{color:#b88930;font-size:19px;font-weight:700;text-decoration:none;}")));
    // Takes the colours from the theme lookup instead of writing them out, so this also covers the
    // way from a theme's key to the page.
    const auto [accent, gold] = theme_guide_colours(QStringLiteral("blue"));
    EXPECT_EQ(accent, QStringLiteral("#1f5f93"));
    const QString blue = contact_html(QStringLiteral("en"), QStringLiteral("4.1.1"), accent, gold);
    EXPECT_TRUE(blue.contains(QStringLiteral(".hero{background:#1f5f93;")));
    EXPECT_TRUE(blue.contains(QStringLiteral("h2{color:#1f5f93;")));
    // The blue theme changes the accent but keeps the gold, so the version still shows #b88930
    // where the heading has turned blue.
    EXPECT_TRUE(blue.contains(QStringLiteral(".version{color:#b88930;")));
}

// ---- The pages in the window --------------------------------------------------------------

class ReferencePagesTest : public WindowTest {};

// Pins the names, types and places of the widgets, which the later tests and the style sheet's
// selectors depend on.
TEST_F(ReferencePagesTest, MembersOfTheGuideContactAndSearch) {
    MainWindow& w = open();
    struct Member {
        QWidget* widget;
        // The exact class name, not a base class: a subclass that declares Q_OBJECT would report
        // its own name and fail the comparison.
        const char* kind;
        // Both browsers carry the same object name, and therefore take the same style rules; an
        // empty string means that no name was set.
        QString object_name;
    };
    for (const Member& m : {Member{w.guide_browser, "QTextBrowser", "GuideBrowser"},
                            Member{w.contact_browser, "QTextBrowser", "GuideBrowser"},
                            Member{w.copy_contact_button, "QPushButton", "PrimaryButton"},
                            Member{w.city_search_input, "QLineEdit", ""},
                            Member{w.city_search_status, "QLabel", "CardCaption"},
                            Member{w.city_search_results, "QListWidget", ""}}) {
        ASSERT_NE(m.widget, nullptr) << m.kind;
        EXPECT_STREQ(m.widget->metaObject()->className(), m.kind);
        EXPECT_EQ(m.widget->objectName(), m.object_name) << m.kind;
    }
    // Only the contact page hands its links to the system's browser or mail program; the guide
    // must not.
    EXPECT_FALSE(w.guide_browser->openExternalLinks());
    EXPECT_TRUE(w.contact_browser->openExternalLinks());
    // The page numbers in the stack are fixed: 10 is the guide, 11 the contact page. Inserting a
    // page before them shifts both.
    EXPECT_EQ(w.stack->widget(10), w.guide_browser);  // the browser is the page
    QWidget* contact = w.stack->widget(11);
    EXPECT_EQ(contact->objectName(), QStringLiteral("contact"));
    auto* layout = qobject_cast<QVBoxLayout*>(contact->layout());
    // The cast gives null for any other kind of layout, and the lines below dereference it.
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->itemAt(0)->widget(), w.contact_browser);
    // The browser takes all spare height, and the copy button under it keeps its own.
    EXPECT_EQ(layout->stretch(0), 1);
    EXPECT_EQ(layout->itemAt(1)->widget(), w.copy_contact_button);
    EXPECT_EQ(layout->itemAt(1)->alignment(), Qt::AlignRight);
    EXPECT_EQ(w.copy_contact_button->text(), QStringLiteral("نسخ البريد الإلكتروني"));

    // The search sits in the picker card above the pickers, empty until the operator types.
    EXPECT_TRUE(w.city_search_input->text().isEmpty());
    EXPECT_EQ(w.city_search_input->placeholderText(), tr("ar", "search_world_cities"));
    EXPECT_EQ(w.city_search_results->count(), 0);
    // Sharing a parent with the country picker is what places the search in the same card.
    EXPECT_EQ(w.city_search_input->parentWidget(), w.country_choice_combo->parentWidget());
}

// Reads the documents back from the browsers, so it covers what the window loads, not just what
// the builders return.
TEST_F(ReferencePagesTest, DocumentsFollowTheLanguageAndTheTheme) {
    MainWindow& w = open();
    EXPECT_TRUE(w.guide_browser->toPlainText().contains(QStringLiteral("دليل التشغيل المحدّث — DAZARO")));
    EXPECT_TRUE(w.contact_browser->toPlainText().contains(QStringLiteral("الإصدار 4.1.1")));
    // Every paragraph of the Arabic guide stands at the right, as its style sheet says.
    for (QTextBlock block = w.guide_browser->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty()) continue;
        // The absolute flag matters in right-to-left text: without it Qt mirrors AlignRight to the
        // left side. The mask drops any vertical flags before the comparison.
        EXPECT_EQ(block.blockFormat().alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute),
                  Qt::AlignRight | Qt::AlignAbsolute)
            << qPrintable(block.text());
    }

    // French has no document of its own, so both pages must fall back to English. The setting
    // alone changes nothing on screen; apply_language rebuilds the pages.
    w.settings.language = QStringLiteral("fr");
    w.apply_language();
    EXPECT_TRUE(w.guide_browser->toPlainText().contains(QStringLiteral("DAZARO — Updated operating guide")));
    EXPECT_TRUE(w.contact_browser->toPlainText().contains(QStringLiteral("Version 4.1.1")));

    // Searches from the first block on every call, because refilling the document replaces its
    // blocks. If the heading is missing the result is an empty string, which fails the comparison
    // instead of passing unnoticed.
    const auto heading_colour = [&] {
        for (QTextBlock block = w.guide_browser->document()->begin(); block.isValid(); block = block.next()) {
            if (block.text() == QStringLiteral("DAZARO — Updated operating guide"))
                return block.charFormat().foreground().color().name();
        }
        return QString();
    };
    EXPECT_EQ(heading_colour(), QStringLiteral("#0e5748"));
    // The theme is given directly and the settings stay as they are; going back to emerald shows
    // that no colour of the earlier fill remains.
    w._fill_reference_documents(QStringLiteral("blue"));
    EXPECT_EQ(heading_colour(), QStringLiteral("#1f5f93"));
    w._fill_reference_documents(QStringLiteral("emerald"));
    EXPECT_EQ(heading_colour(), QStringLiteral("#0e5748"));
}

// A point of the guide whose text wraps reads as one point: its lines stand closer together
// than its last line stands to the next point's first.
TEST_F(ReferencePagesTest, AWrappedPointOfTheGuideReadsAsOnePoint) {
    MainWindow& w = open();
    QTextDocument* guide = w.guide_browser->document();
    // A narrow width, so that enough points wrap for the comparison to mean something.
    guide->setTextWidth(420);
    int checked = 0;
    for (QTextBlock block = guide->begin(); block.isValid() && block.next().isValid(); block = block.next()) {
        const QTextBlock next = block.next();
        // Takes only a point with at least two lines that is followed by another point of the same
        // list; the last point of a list has no such neighbour and is passed over.
        if (!block.textList() || block.textList() != next.textList() || block.layout()->lineCount() < 2) continue;
        const QTextLayout* lines = block.layout();
        // The step from the first line to the second inside one point, measured from top to top.
        const double within = lines->lineAt(1).y() - lines->lineAt(0).y();
        const QRectF here = guide->documentLayout()->blockBoundingRect(block);
        const QRectF there = guide->documentLayout()->blockBoundingRect(next);
        // A line's position is relative to its own block, so the block's top is added to compare
        // lines of different blocks.
        const double last_line = here.top() + lines->lineAt(lines->lineCount() - 1).y();
        const double between = there.top() + next.layout()->lineAt(0).y() - last_line;
        EXPECT_LT(within + 4, between) << qPrintable(block.text());
        ++checked;
    }
    // Guards against an empty pass: if the guide stopped using lists or nothing wrapped, the loop
    // would compare nothing.
    EXPECT_GE(checked, 5);
}

// The contact page's title and introduction stand inside their coloured band, clear of its
// edges at both reading ends, and the band keeps its colour behind them, in both directions.
TEST_F(ReferencePagesTest, TheContactBandHoldsItsTextClearOfItsEdges) {
    MainWindow& w = open();
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        w.settings.language = QString::fromLatin1(language);
        w.apply_language();
        QTextDocument* contact = w.contact_browser->document();
        // A fixed width makes the layout, and so the distances below, independent of the window's
        // size.
        contact->setTextWidth(640);
        int texts = 0;
        for (QTextBlock block = contact->begin(); block.isValid() && texts < 2; block = block.next()) {
            if (block.text().trimmed().isEmpty()) continue;
            // The first two texts of the page: the title and the introduction.
            QTextFrame* band = QTextCursor(block).currentFrame();
            ASSERT_NE(band, contact->rootFrame()) << qPrintable(block.text());
            EXPECT_EQ(band->frameFormat().background().color().name(), QStringLiteral("#0e5748"));
            const QRectF edges = contact->documentLayout()->frameBoundingRect(band);
            const QRectF place = contact->documentLayout()->blockBoundingRect(block);
            // The rectangle of the text itself, not the full line width, moved from the block's
            // own coordinates into the document's. Only then can it be compared with the frame's
            // edges.
            const QRectF text = block.layout()->lineAt(0).naturalTextRect().translated(place.topLeft());
            EXPECT_GE(text.left() - edges.left(), 20) << qPrintable(block.text());
            EXPECT_GE(edges.right() - text.right(), 20) << qPrintable(block.text());
            // The title, being the first text, needs 20 units above it; the introduction stands
            // below the title and merely has to lie inside the band.
            EXPECT_GE(text.top() - edges.top(), texts == 0 ? 20 : 0) << qPrintable(block.text());
            ++texts;
        }
        // Shows that both texts were found and measured, since the loop also ends quietly when the
        // document runs out.
        EXPECT_EQ(texts, 2);
    }
}

// ---- The city search ----------------------------------------------------------------------

TEST_F(ReferencePagesTest, SearchAsYouTypeInBothScriptsAndBadInput) {
    // No field is left to match by chance: name, country and coordinates are invented, so finding
    // it would mean the search had mixed in the stored city.
    Location atlantis;  // the stored city, which the index does not hold
    atlantis.name_en = QStringLiteral("Atlantis");
    atlantis.name_ar = QStringLiteral("أطلانطس");
    atlantis.country_en = QStringLiteral("Nowhere");
    atlantis.latitude = -40.5;
    atlantis.longitude = -30.25;
    atlantis.timezone = QStringLiteral("Etc/UTC");
    atlantis.custom = true;
    MainWindow& w = open_with([&](AppSettings& s) { s.location = atlantis; });
    (void)w.world_city_index.get();
    const QString stored = file_bytes(settings_path());

    struct Case {
        QString typed;
        QString first;  // the first result's English name; empty for no result
    };
    // Covers either script, part of a name, upper case and both names together, then input that
    // must find nothing: an overlong text, control characters alone or inside a name, the stored
    // but unindexed city, and a word that matches no place.
    for (const Case& c : {Case{"بغداد", "Baghdad"}, Case{"bagh", "Baghdad"}, Case{"BAGHDAD", "Baghdad"},
                          Case{"Baghdad بغداد", "Baghdad"}, Case{"مكة", "Makkah"},
                          Case{QString(1000, QLatin1Char('a')), ""}, Case{QStringLiteral("\t\x01\n\x7f"), ""},
                          Case{QStringLiteral("bag\x01hdad"), ""}, Case{"Atlantis", ""}, Case{"zzqx", ""}}) {
        // Cut to 40 characters so that the query of 1000 letters does not flood the failure
        // message.
        SCOPED_TRACE(c.typed.left(40).toStdString());
        w.city_search_input->setText(c.typed);
        if (c.first.isEmpty()) {
            EXPECT_EQ(w.city_search_results->count(), 0);
        } else {
            ASSERT_GE(w.city_search_results->count(), 1);
            // The comma after the name rules out a longer name that merely begins the same way.
            EXPECT_TRUE(w.city_search_results->item(0)->text().startsWith(c.first + QStringLiteral(", ")));
            EXPECT_TRUE(w.city_search_results->item(0)->text().contains(QStringLiteral(" — ")));
        }
        if (!c.typed.trimmed().isEmpty()) {
            // The status gives the size of the index and the number of rows shown, and it does so
            // for a search without results too, with 0 shown.
            EXPECT_EQ(w.city_search_status->text(),
                      tr("ar", "world_city_results",
                         {{"total", QString::number(w.world_city_index->count())},
                          {"shown", w.city_search_results->count()}}));
        }
    }
    // A search that matches many cities shows a bounded list.
    w.city_search_input->setText(QStringLiteral("a"));
    // At most 50 rows may appear however many cities match; the lower limit of 5 keeps an empty
    // list from passing.
    EXPECT_LE(w.city_search_results->count(), 50);
    EXPECT_GE(w.city_search_results->count(), 5);
    // An emptied field returns to the initial state, with neither rows nor status, instead of
    // reporting zero results.
    w.city_search_input->clear();
    EXPECT_EQ(w.city_search_results->count(), 0);
    EXPECT_TRUE(w.city_search_status->text().isEmpty());

    // Searching and choosing results never writes the settings nor moves the location.
    w.city_search_input->setText(QStringLiteral("bagh"));
    w.city_search_results->setCurrentRow(0);
    EXPECT_EQ(w.settings.location, atlantis);
    EXPECT_EQ(file_bytes(settings_path()), stored);
}

// A city chosen from an older index and since dropped from it: the pickers fall back to their first
// entries without choosing it, and the stored location stays as it is, on screen and on disk.
TEST_F(ReferencePagesTest, AStoredCityTheIndexNoLongerHoldsStaysTheLocationAndIsNotWritten) {
    Location gone;
    gone.name_en = QStringLiteral("Old Town");
    gone.name_ar = QStringLiteral("البلدة القديمة");
    gone.country_en = QStringLiteral("Iraq");
    gone.country_ar = QStringLiteral("العراق");
    gone.latitude = 33.1;
    gone.longitude = 44.2;
    gone.timezone = QStringLiteral("Asia/Baghdad");
    MainWindow& w = open_with([&](AppSettings& s) { s.location = gone; });
    // Taken after the window is open, so anything written while opening is not mistaken for a
    // write by the steps below.
    const QString stored = file_bytes(settings_path());
    // An index with two countries and no city records of its own; the stored city's country is
    // among them, but the city is not.
    w.world_city_index = std::make_unique<WorldCityIndex>(
        std::vector<BilingualPlace>{{"IQ", "Iraq", "العراق"}, {"SA", "Saudi Arabia", "السعودية"}}, std::vector<CityRecord>{});
    // Makes sure of the situation under test: if the index could place the city, the pickers would
    // have no reason to fall back.
    ASSERT_FALSE(w.world_city_index->codes_for_location(gone).has_value());
    w._refresh_cities();  // as the end of the index's build does
    EXPECT_EQ(w.country_choice_combo->count(), 2);
    EXPECT_EQ(w.country_choice_combo->currentIndex(), 0);
    ASSERT_GT(w.city_choice_combo->count(), 0);
    // The city shown in the picker must be another one, which proves the fallback took place while
    // the location, checked below, did not follow it.
    EXPECT_NE(MainWindow::_city_row_location(w.city_choice_combo->currentData())->name_en, gone.name_en);
    EXPECT_FALSE(w.city_count_label->text().isEmpty());
    EXPECT_TRUE(w._location_text().contains(QStringLiteral("البلدة القديمة")));
    // A change of language rebuilds the page's texts and is a second chance for the fallback entry
    // to replace the stored city; it must not.
    w.settings.language = QStringLiteral("en");
    w.apply_language();
    EXPECT_EQ(w.settings.location, gone);
    EXPECT_EQ(file_bytes(settings_path()), stored);
}

// Follows one result from the search list to the country, region and city pickers, then repeats
// the choice with pickers that cannot follow.
TEST_F(ReferencePagesTest, ChoosingAResultMovesTheThreePickersToThatCity) {
    MainWindow& w = open();
    // The record list is empty, yet the search below must find exactly one Baghdad, so the index
    // holds cities besides the records passed in.
    w.world_city_index = std::make_unique<WorldCityIndex>(
        std::vector<BilingualPlace>{{"IQ", "Iraq", "العراق"}, {"SA", "Saudi Arabia", "السعودية"}}, std::vector<CityRecord>{});
    const WorldCityIndex& index = w.world_city_index.get();
    w.city_search_input->setText(QStringLiteral("بغداد"));
    ASSERT_EQ(w.city_search_results->count(), 1);
    const Location baghdad = index.search(QStringLiteral("بغداد")).front();
    // The expected country and region codes come from the index itself, so the test does not
    // depend on how regions are coded.
    const auto codes = index.codes_for_location(baghdad);
    ASSERT_TRUE(codes.has_value());

    w._refresh_cities();  // the pickers as the window fills them, on the stored city
    // Moves the country away from Iraq first; otherwise the pickers could already stand on Baghdad
    // and the choice would prove nothing. The assertion after it confirms the move.
    w.country_choice_combo->setCurrentIndex(w.country_choice_combo->findData(QStringLiteral("SA")));
    ASSERT_NE(w.country_choice_combo->currentData().toString(), codes->first);
    w.city_search_results->setCurrentRow(0);
    EXPECT_EQ(w.country_choice_combo->currentData().toString(), codes->first);
    EXPECT_EQ(w.region_choice_combo->currentData().toString(), codes->second);
    EXPECT_EQ(MainWindow::_city_row_location(w.city_choice_combo->currentData())->name_en, QStringLiteral("Baghdad"));

    // Pickers that do not hold the place are left as they are.
    {
        // Emptying the pickers would send change signals that let the window react and fill them
        // again; blocked, they stay in the state the test needs.
        const QSignalBlocker country(w.country_choice_combo);
        const QSignalBlocker region(w.region_choice_combo);
        for (QComboBox* combo : {w.country_choice_combo, w.region_choice_combo, w.city_choice_combo}) combo->clear();
        w.country_choice_combo->addItem(QStringLiteral("Custom"), QStringLiteral("__CUSTOM__"));
    }
    // Row 0 is already current, and selecting it again would send no signal. Going through -1
    // makes the second choice a real change.
    w.city_search_results->setCurrentRow(-1);
    w.city_search_results->setCurrentRow(0);
    // The single entry stays selected and the region picker stays empty: a place that is not found
    // must neither clear nor refill them.
    EXPECT_EQ(w.country_choice_combo->currentIndex(), 0);
    EXPECT_EQ(w.region_choice_combo->count(), 0);
}

TEST_F(ReferencePagesTest, TypingWhileTheIndexIsBuiltWaitsForTheBuildNotTheOperator) {
    MainWindow& w = open();
    // The test decides when the build may end, which makes the time before and after it repeatable
    // instead of a race.
    std::promise<void> go;
    // A shared future can be copied into the builder's lambda; a plain one can only be moved.
    auto gate = go.get_future().share();
    w.world_city_index.build_after_first_paint(&w, [gate] {
        gate.wait();
        return std::make_unique<WorldCityIndex>(std::vector<BilingualPlace>{}, std::vector<CityRecord>{});
    }, [&w] { w._run_city_search(); });
    // The build is tied to the first paint, so the window has to be shown before it can begin.
    w.show();
    // A few rounds of events let the window paint and the build start. The bound is needed because
    // the index cannot become ready while the gate is closed.
    for (int i = 0; i < 5 && !w.world_city_index.ready(); ++i) QCoreApplication::processEvents();

    w.city_search_input->setText(QStringLiteral("bag"));  // returns at once: the build still waits
    EXPECT_FALSE(w.world_city_index.ready());
    EXPECT_EQ(w.city_search_results->count(), 0);
    // A second text typed before the build ends: the search that runs on completion works from the
    // field's current content.
    w.city_search_input->setText(QStringLiteral("bagh"));

    go.set_value();
    // Waits up to about a second (200 times 5 ms) without handling events, so the completion
    // callback is still queued when the loop ends.
    for (int i = 0; i < 200 && !w.world_city_index.ready(); ++i) QThread::msleep(5);
    ASSERT_TRUE(w.world_city_index.ready());
    // Delivers just the window's queued calls, which runs the callback and with it the waiting
    // search.
    QCoreApplication::sendPostedEvents(&w, QEvent::MetaCall);
    ASSERT_EQ(w.city_search_results->count(), 1);
    EXPECT_TRUE(w.city_search_results->item(0)->text().startsWith(QStringLiteral("Baghdad")));
}

// ---- The month print dialog opened by the window -------------------------------------------

TEST_F(ReferencePagesTest, TheWindowsPrintDialogPrintsTheEditedMonthAndWritesNothing) {
    MainWindow& w = open();
    // Both the file and the settings in memory are recorded, since an edit in the dialog could
    // reach either one.
    const QString stored = file_bytes(settings_path());
    const Json before = w.settings.to_dict();
    PrintDialogInputs inputs;
    inputs.language = w.language();
    inputs.prayer_names = QStringList{"Fajr", "Sunrise", "Dhuhr", "Asr", "Maghrib", "Isha"};
    inputs.city = w._location_text();
    inputs.source = w.t(QStringLiteral("monthly_calculated_times_source"));
    // February 2025 has 28 days, which gives the row count and the last printed date checked at
    // the end.
    inputs.gregorian_year = 2025;
    inputs.gregorian_month = 2;
    inputs.hijri_year = 1446;
    inputs.hijri_month = 9;
    // The dialog gets its rows through this function, so the month comes from the window's own
    // calculation and not from test data.
    inputs.month_builder = [&w](const QString& mode, int year, int month) {
        return w._build_print_month_rows(mode, year, month);
    };
    inputs.hijri_month_names = MONTHS_AR;

    QTemporaryDir output;
    const QString pdf = output.filePath(QStringLiteral("month.pdf"));
    int rows = 0;
    // Queued before the dialog opens, because opening does not return until the dialog is closed;
    // the timer fires inside the dialog's event loop. The captured locals are still alive then, as
    // this function is waiting in the call.
    QTimer::singleShot(0, &w, [&] {
        auto* dialog = w.findChild<ZizareVurudPrintDialog*>();
        // Inside the lambda this leaves only the lambda, not the test. The row count would then
        // stay 0 and fail below.
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isModal() || dialog->isVisible());
        rows = dialog->table->rowCount();
        // Edits a cell as the operator would, with a time unlikely to be calculated, so finding it
        // in the PDF shows that the print uses the table's content.
        dialog->table->item(0, 3)->setText(QStringLiteral("3:33"));
        dialog->city_input->setText(QStringLiteral("مدينة الاختبار"));
        const auto printer = dialog->_printer();
        // Sends the output to a file in the temporary folder, so no real printer is needed.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        dialog->_render(printer.get());
        // Closes the dialog without accepting it, which ends its event loop and lets the call that
        // opened it return.
        dialog->reject();
    });
    w._open_print_dialog(inputs);

    EXPECT_EQ(rows, 28);
    QProcess text;
    // The dash makes pdftotext write to standard output, where the text can be read without a
    // second file. The tool must be installed on the machine running the tests.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // False also when the program could not be started, so a missing tool stops the test here
    // rather than as an absent text below.
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("3:33")));
    // The last day of the month, which shows that the printout reaches its end and is not cut
    // after the first rows.
    EXPECT_TRUE(printed.contains(QStringLiteral("2025-02-28")));
    EXPECT_EQ(w.settings.to_dict(), before);
    EXPECT_EQ(file_bytes(settings_path()), stored);
    // The dialog must be gone once it is closed; otherwise each printing would leave another
    // hidden child on the window.
    EXPECT_EQ(w.findChild<ZizareVurudPrintDialog*>(), nullptr);
}
