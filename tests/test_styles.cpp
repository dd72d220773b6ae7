/*
 * Checks the composed application style sheet twice: first as text, then as applied to real
 * widgets. The text tests rebuild the expected sheet from the base sheets, the theme palettes and
 * the generated prayer block, and compare it with what theme_stylesheet returns. The widget tests
 * fill a window with the object names and dynamic properties that the selectors address, apply a
 * sheet, and read back palette colours, rendered pixels and Qt's own warnings. Two of them feed in
 * a deliberately damaged sheet, to show that the warning recorder and the arrow probe do report a
 * failure. The widget tests need a running QApplication.
 */
#include "raravu_rarive/settings/styles.h"

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/settings/resources.h"
#include "support/widget_images.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace raravu_rarive;

namespace {

// The known theme names. "teal" is left out on purpose: tests add it where they want an unknown
// name that falls back to emerald.
const QStringList THEMES{"emerald", "blue", "burgundy", "violet", "graphite"};
// The order matters: the palette test compares entry i with the first colour of swap i in each
// theme's palette.
const QStringList BASE_COLOURS{"#073c32", "#0c4b3e", "#1f6455", "#14584a", "#0e5748", "#176c59",
                               "#083e34", "#0b493c", "#16806a", "#19806a", "#173d34"};

// Cuts the generated prayer block off the end by length, so it fits only sheets built with the
// default gradients. The line break before the block stays in the result.
QString swapped_part(const QString& sheet) { return sheet.left(sheet.size() - prayer_gradient_stylesheet().size()); }

// Rewrites the default table in the form a caller passes in: an object from prayer key to a
// two-element array of start and end colour. Tests change single entries of it.
Json default_gradients() {
    Json map = Json::object();
    for (const auto& [key, pair] : DEFAULT_PRAYER_GRADIENTS) {
        map[ustr(key)] = Json::array({ustr(pair.first), ustr(pair.second)});
    }
    return map;
}

// Each prayer yields three lines in a fixed order: card background, card label colour, hero
// background. Prayer n therefore starts at index 3n, which the index checks below rely on.
QStringList generated_lines(const Json& gradients) {
    return prayer_gradient_stylesheet(gradients).split('\n');
}

// The label-colour line of one prayer in the generated block.
QString label_line(const Json& gradients, const QString& prayer) {
    // The prefix runs on to " QLabel", so the background line of the same prayer does not match.
    // Without a match the result is an empty string, and a contains check on it fails.
    for (const QString& line : generated_lines(gradients)) {
        if (line.startsWith(QStringLiteral("QFrame#PrayerCard[prayerKey=\"%1\"] QLabel").arg(prayer))) return line;
    }
    return {};
}

// Pads to two hex digits and uses the same pair for all three channels: level 10 gives #0a0a0a,
// level 255 gives #ffffff. The level must lie in 0 to 255 to stay a six-digit colour.
QString grey(int level) { return QStringLiteral("#%1%1%1").arg(level, 2, 16, QLatin1Char('0')); }

}  // namespace

// ---- Composition of the text ------------------------------------------------------------

TEST(ThemeStylesheet, EmeraldAndUnknownThemesKeepTheBaseColours) {
    const QString emerald = theme_stylesheet("emerald", "/a.svg");
    // An unknown name gives the same sheet as emerald instead of an error.
    EXPECT_EQ(theme_stylesheet("teal", "/a.svg"), emerald);
    EXPECT_EQ(theme_stylesheet("Blue", "/a.svg"), emerald);  // names are exact
    // Full equality pins three things at once: the order of the two base sheets, the arrow path
    // put in for the placeholder, and a single line break before the generated block.
    EXPECT_EQ(swapped_part(emerald), QString(EMERALD_QSS + WORKFLOW_QSS).replace("__COMBO_ARROW__", "/a.svg") + "\n");
}

TEST(ThemeStylesheet, EachThemeSwapsEveryOccurrenceOfItsElevenColours) {
    // Emerald has no swaps, so its sheet serves as the untouched base text from which the other
    // themes are derived.
    const QString base = swapped_part(theme_stylesheet("emerald"));
    // Every base colour but the unused fourth appears in the base sheets; the fourth never does.
    for (const QString& colour : BASE_COLOURS) {
        EXPECT_EQ(base.contains(colour), colour != "#14584a") << colour.toStdString();
    }
    for (const auto& [theme, swaps] : THEME_PALETTES) {
        SCOPED_TRACE(theme.toStdString());
        // Emerald's palette is an empty list; each other theme must list a replacement for all
        // eleven base colours, the unused one included.
        ASSERT_EQ(swaps.size(), theme == "emerald" ? 0u : 11u);
        QString expected = base;
        // The swaps run one after another over the same text, so a replacement equal to a later
        // base colour would be replaced again. The order of the list is thus part of the expected
        // result.
        for (std::size_t i = 0; i < swaps.size(); ++i) {
            EXPECT_EQ(swaps[i].first, BASE_COLOURS[int(i)]);
            expected.replace(swaps[i].first, swaps[i].second);
        }
        const QString themed = swapped_part(theme_stylesheet(theme));
        EXPECT_EQ(themed, expected);
        // Equality alone would not notice a palette that brings a base colour back in as a
        // replacement, so the themed text is searched for all eleven as well.
        if (theme != "emerald") {
            for (const QString& colour : BASE_COLOURS) EXPECT_FALSE(themed.contains(colour)) << colour.toStdString();
        }
    }
    // Literal spot checks that do not go through the palette table: a wrong entry there would
    // change the expected and the actual text alike in the loop above.
    const QString blue = theme_stylesheet("blue");
    EXPECT_TRUE(blue.contains("QLabel#PageTitle {\n    color: #123a63;"));
    EXPECT_TRUE(blue.contains("QToolTip {\n    color: #ffffff;\n    background: #173f65;"));
}

TEST(ThemeStylesheet, SheetsHoldOnlySixDigitLowerCaseColours) {
    // Takes the whole word after the hash, so a colour with too many digits is caught at full
    // length and not cut to a valid six.
    const QRegularExpression hash_word("#(\\w+)");
    const QRegularExpression hex_only("^[0-9a-fA-F]+$");
    // Rejects short forms such as #fff and upper-case digits. The swaps search for exact
    // lower-case text, so a base colour written in another way would be left unthemed.
    const QRegularExpression proper("^[0-9a-f]{6}$");
    int colours = 0;
    for (const QString& theme : THEMES) {
        auto it = hash_word.globalMatch(theme_stylesheet(theme));
        while (it.hasNext()) {
            const QString word = it.next().captured(1);
            // A word counts as a colour when it consists of hex digits alone. An object name made
            // up only of the letters a to f would therefore be taken for a colour and reported.
            if (!hex_only.match(word).hasMatch()) continue;  // an object name such as #Card
            ++colours;
            EXPECT_TRUE(proper.match(word).hasMatch()) << theme.toStdString() << ": #" << word.toStdString();
        }
    }
    // Guards against a pass without any matches. Over five themes it means more than 200 colours
    // per sheet on average.
    EXPECT_GT(colours, 1000);
}

TEST(ThemeStylesheet, ComboArrowGoesIntoTheDownArrowUrlWithForwardSlashes) {
    // The doubled backslashes are single ones in the string, as in a Windows path. In a style
    // sheet a backslash starts an escape, so the path has to arrive with forward slashes.
    const QString sheet = theme_stylesheet("violet", "C:\\Program Files\\DAZARO\\assets\\chevron_down.svg");
    EXPECT_TRUE(sheet.contains("image: url(\"C:/Program Files/DAZARO/assets/chevron_down.svg\");"));
    EXPECT_FALSE(sheet.contains("__COMBO_ARROW__"));
    // Searches the whole sheet, so no backslash may remain in the base sheets either.
    EXPECT_FALSE(sheet.contains('\\'));
    // Without a path the placeholder still has to go, leaving an empty url.
    EXPECT_TRUE(theme_stylesheet("violet").contains("image: url(\"\");"));
}

TEST(ThemeStylesheet, GeneratedBlockFollowsAfterOneLineBreakAndIsNeverSwapped) {
    Json gradients = default_gradients();
    // Both colours are ones the palettes replace, so running the swaps over the finished sheet,
    // block included, would change this card and break the endsWith check below.
    gradients["dhuhr"] = Json::array({"#0e5748", "#073c32"});  // base colours of every palette
    const QString block = prayer_gradient_stylesheet(gradients);
    for (const QString& theme : THEMES) {
        const QString sheet = theme_stylesheet(theme, "", gradients);
        // Together the two checks demand exactly one line break: the first fails with none, the
        // second with two.
        ASSERT_TRUE(sheet.endsWith("\n" + block));
        EXPECT_FALSE(sheet.endsWith("\n\n" + block));
    }
    EXPECT_TRUE(block.contains("QFrame#PrayerCard[prayerKey=\"dhuhr\"] { background:"
                               "qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #0e5748,stop:1 #073c32); }"));
    EXPECT_TRUE(theme_stylesheet("blue", "", gradients).endsWith(block));
}

// ---- Generated prayer rules ---------------------------------------------------------------

TEST(PrayerGradients, DefaultsGiveEighteenLinesInPrayerOrder) {
    // No argument, an empty object and the defaults spelled out must all give the same text.
    const QString block = prayer_gradient_stylesheet();
    EXPECT_EQ(prayer_gradient_stylesheet(Json::object()), block);
    EXPECT_EQ(prayer_gradient_stylesheet(default_gradients()), block);
    // With a closing line break, split would return a nineteenth, empty entry and the count below
    // would fail.
    EXPECT_FALSE(block.endsWith('\n'));
    const QStringList lines = block.split('\n');
    ASSERT_EQ(lines.size(), 18);
    // The card gradient runs diagonally (x2:1,y2:1), while the hero gradient of the same prayer
    // runs straight across (x2:1,y2:0) with the same two colours.
    EXPECT_EQ(lines[0], "QFrame#PrayerCard[prayerKey=\"fajr\"] { background:"
                        "qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #596775,stop:1 #e18a49); }");
    EXPECT_EQ(lines[1], "QFrame#PrayerCard[prayerKey=\"fajr\"] QLabel { color:#ffffff; }");
    EXPECT_EQ(lines[2], "QFrame#HeroCard[nextPrayer=\"fajr\"] { background:"
                        "qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #596775,stop:1 #e18a49); }");
    EXPECT_EQ(lines[4], "QFrame#PrayerCard[prayerKey=\"sunrise\"] QLabel { color:#3d2814; }");
    EXPECT_EQ(lines[5], "QFrame#HeroCard[nextPrayer=\"sunrise\"] { background:"
                        "qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #e56f28,stop:1 #f6d65f); }");
    EXPECT_EQ(lines[17], "QFrame#HeroCard[nextPrayer=\"isha\"] { background:"
                         "qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #b66234,stop:1 #10131c); }");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i * 3 + 1].contains("#3d2814"), PRAYER_KEYS[i] == "sunrise") << i;
        EXPECT_TRUE(lines[i * 3].contains("\"" + PRAYER_KEYS[i] + "\"")) << i;
    }
}

TEST(PrayerGradients, ShortListsAndStrayKeysFallBackToTheDefaults) {
    Json gradients = Json::object();
    // A list of one sets the start colour only; the end colour comes from fajr's default, giving
    // #112233 to #e18a49.
    gradients["fajr"] = Json::array({"#112233"});
    gradients["asr"] = Json::array();
    // The third colour is ignored. The closing bracket in the check below shows that the gradient
    // ends after the second stop.
    gradients["isha"] = Json::array({"#101010", "#202020", "#ffffff"});
    // A key that is not one of the prayers adds no rule and raises no error.
    gradients["friday"] = Json::array({"#ffffff", "#ffffff"});
    const QStringList lines = generated_lines(gradients);
    EXPECT_TRUE(lines[0].contains("stop:0 #112233,stop:1 #e18a49"));
    // Asr is the fourth prayer, so its card line is 3 * 3 = 9; isha, the sixth, has its card line
    // at 15.
    EXPECT_EQ(lines[9], generated_lines(Json())[9]);  // asr
    EXPECT_TRUE(lines[15].contains("stop:0 #101010,stop:1 #202020)"));
    EXPECT_FALSE(prayer_gradient_stylesheet(gradients).contains("friday"));
    // A whole entry missing keeps that prayer's defaults too.
    EXPECT_EQ(lines[6], generated_lines(Json())[6]);  // dhuhr
}

TEST(PrayerGradients, LabelTextTurnsDarkFromAverageLuminanceZeroPointFortyThree) {
    // Sets maghrib alone and returns its label rule, so each check depends only on the two colours
    // passed in.
    auto pair = [](const QString& a, const QString& b) {
        Json gradients = Json::object();
        gradients["maghrib"] = Json::array({ustr(a), ustr(b)});
        return label_line(gradients, "maghrib");
    };
    // White has luminance 1 and black 0, so the average is 0.5, above 0.43, and the text turns
    // dark.
    EXPECT_TRUE(pair("#ffffff", "#000000").contains("#3d2814"));  // average 0.5
    EXPECT_TRUE(pair("#ffffff", "#ffffff").contains("#3d2814"));
    EXPECT_TRUE(pair("#000000", "#101010").contains("#ffffff"));

    // The grey pairs closest to the threshold on either side.
    double below = 0, at_or_above = 1;
    std::pair<int, int> below_pair, above_pair;
    for (int a = 0; a < 256; ++a) {
        // Starting b at a is enough, because the average is the same with the two colours
        // exchanged. That leaves 256 * 257 / 2 = 32896 pairs.
        for (int b = a; b < 256; ++b) {
            const double average = (_colour_luminance(grey(a)) + _colour_luminance(grey(b))) / 2;
            // The comma makes both assignments the body of the if, so the stored average and its
            // pair change together. An average of exactly 0.43 belongs to the dark-text side.
            if (average >= 0.43 && average < at_or_above) at_or_above = average, above_pair = {a, b};
            if (average < 0.43 && average > below) below = average, below_pair = {a, b};
        }
    }
    // The two pairs must lie within 0.001 of each other. With a wider gap the checks below would
    // still pass for a threshold clearly off 0.43.
    ASSERT_LT(at_or_above - below, 1e-3);
    EXPECT_TRUE(pair(grey(above_pair.first), grey(above_pair.second)).contains("#3d2814"));
    EXPECT_TRUE(pair(grey(below_pair.first), grey(below_pair.second)).contains("#ffffff"));
}

TEST(PrayerGradients, UnreadableColoursFailTheComposition) {
    // The cases are one digit short, a colour name, a letter outside hex, a number in place of
    // text, and empty text. The bad value stands first in some and second in others, so both
    // places are checked.
    for (const Json& bad : {Json::array({"#12345", "#000000"}), Json::array({"#000000", "red"}),
                            Json::array({"#00000g", "#000000"}), Json::array({12, "#000000"}),
                            Json::array({"", "#000000"})}) {
        Json gradients = Json::object();
        gradients["asr"] = bad;
        EXPECT_THROW(prayer_gradient_stylesheet(gradients), ValueError) << bad.dump();
        // The error has to come out through the full composition too, rather than yield a sheet
        // with the prayer left out.
        EXPECT_THROW(theme_stylesheet("blue", "", gradients), ValueError) << bad.dump();
    }
    Json not_a_list = Json::object();
    // A string where a list belongs is an error of shape and not of colour, hence the other
    // exception type.
    not_a_list["asr"] = "#000000";
    EXPECT_THROW(prayer_gradient_stylesheet(not_a_list), TypeError);
}

TEST(PrayerGradients, RelativeLuminance) {
    EXPECT_DOUBLE_EQ(_colour_luminance("#000000"), 0.0);
    EXPECT_DOUBLE_EQ(_colour_luminance("#ffffff"), 1.0);
    // Colours passed in may use upper-case digits, unlike the ones written in the sheets.
    EXPECT_DOUBLE_EQ(_colour_luminance("#FFFFFF"), 1.0);
    // Pure red and pure green return the bare channel weights. White at 1.0 then leaves 0.0722 for
    // blue.
    EXPECT_NEAR(_colour_luminance("#ff0000"), 0.2126, 1e-12);
    EXPECT_NEAR(_colour_luminance("#00ff00"), 0.7152, 1e-12);
    EXPECT_NEAR(_colour_luminance("#808080"), 0.21586, 1e-5);      // above the linear knee
    // 10 / 255 is about 0.0392, small enough for the linear part of the sRGB curve, so the
    // expected value is that number divided by 12.92, about 0.003.
    EXPECT_NEAR(_colour_luminance("#0a0a0a"), 10 / 255.0 / 12.92, 1e-12);  // below it
    // The defaults: sunrise about 0.48, the others between about 0.07 and 0.24.
    for (const auto& [key, colours] : DEFAULT_PRAYER_GRADIENTS) {
        // This ties the defaults to the label rule: sunrise at about 0.48 is over 0.43 and gets
        // dark text, while the others stay under 0.25 and get white.
        const double average = (_colour_luminance(colours.first) + _colour_luminance(colours.second)) / 2;
        if (key == "sunrise") {
            EXPECT_NEAR(average, 0.48, 0.01);
        } else {
            EXPECT_GT(average, 0.06) << key.toStdString();
            EXPECT_LT(average, 0.25) << key.toStdString();
        }
    }
    // Three digits, a missing hash, seven digits, letters outside hex and empty text: only a hash
    // with exactly six hex digits is read.
    for (const char* bad : {"#fff", "ffffff", "#fffffff", "#gggggg", ""}) {
        EXPECT_THROW(_colour_luminance(bad), ValueError) << bad;
    }
}

TEST(ThemeGuideColours, PrimaryFollowsTheThemeAndAccentNever) {
    // The unknown "teal" and the empty name both fall back to emerald's primary colour. The accent
    // is the same in each case.
    const std::vector<std::pair<QString, QString>> cases{
        {"emerald", "#0e5748"}, {"blue", "#1f5f93"},  {"burgundy", "#7b3349"},
        {"violet", "#5c4987"},  {"graphite", "#4b5d64"}, {"teal", "#0e5748"}, {"", "#0e5748"},
    };
    for (const auto& [theme, primary] : cases) {
        EXPECT_EQ(theme_guide_colours(theme), std::make_pair(primary, QString("#b88930"))) << theme.toStdString();
    }
}

// ---- Applying the sheet to the window's widgets ---------------------------------------------

namespace {

// A window holding every object name and property the sheets address.
class StyledWindow {
public:
    // Widgets are created with a parent or handed to a layout or container that adopts them, so
    // deleting the window frees the whole tree.
    StyledWindow() : window_(std::make_unique<QMainWindow>()) {
        auto* root = new QWidget;
        root->setObjectName("Root");
        window_->setCentralWidget(root);
        auto* layout = new QHBoxLayout(root);

        auto* sidebar = named<QWidget>(root, "Sidebar");
        layout->addWidget(sidebar);
        auto* side = new QVBoxLayout(sidebar);
        side->addWidget(named<QLabel>(sidebar, "BrandArabic", "دازارو"));
        side->addWidget(named<QLabel>(sidebar, "BrandEnglish", "DAZARO"));
        side->addWidget(named<QPushButton>(sidebar, "SidebarToggle", "☰"));
        auto* scroll = named<QScrollArea>(sidebar, "NavigationScroll");
        side->addWidget(scroll);
        auto* nav = new QWidget;
        auto* nav_layout = new QVBoxLayout(nav);
        // The tone is both the button's text and its navTone property, the value the sheet selects
        // on. Being checkable lets the checked state be reached later.
        for (const char* tone : {"dashboard", "playing_now_page", "playlist_builder_page", "remembrances_page",
                                 "programs_page", "mixer_page", "adhan", "calculator", "print", "cities",
                                 "commands", "guide", "contact", "settings", "friday_page", "occasions_page",
                                 "broadcast_windows_page"}) {
            auto* button = named<QPushButton>(nav, "NavButton", tone);
            button->setCheckable(true);
            button->setProperty("navTone", tone);
            nav_layout->addWidget(button);
            nav_buttons.append(button);
        }
        // The column gets its layout and buttons before it is handed over, as QScrollArea
        // requires; a layout added after setWidget may leave the content invisible.
        scroll->setWidget(nav);
        scroll->setWidgetResizable(true);

        auto* page = new QWidget;
        layout->addWidget(page, 1);
        // Must be set before the build calls, because add puts widgets into this column unless it
        // is given another layout.
        content_ = new QVBoxLayout(page);
        build_header(page);
        build_cards(page);
        build_console(page);
        build_controls(page);
        build_inputs(page);
    }

    QMainWindow* window() const { return window_.get(); }

    // Builds nothing itself: all names and properties have been set by the constructor. Call this
    // before reading any colour, since the palettes carry the sheet's colours only after
    // polishing.
    void apply(const QString& sheet) {
        window_->setStyleSheet(sheet);
        window_->resize(1400, 2400);
        window_->show();
        // Attribute selectors are resolved when a widget is polished, so each one is unpolished
        // and polished again to match its rules against its present properties.
        for (QWidget* widget : window_->findChildren<QWidget*>()) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
            widget->ensurePolished();
        }
        QApplication::processEvents();
        // The image is thrown away. Drawing into it makes the widgets paint, so complaints that
        // arise only while painting are also raised before apply returns.
        QImage image(window_->size(), QImage::Format_ARGB32);
        window_->render(&image);
    }

    // Several names occur more than once in this window, and a search by name cannot say which one
    // is meant. Widgets that must be told apart are kept in the fields below instead.
    template <typename W = QWidget>
    W* find(const QString& name) const { return window_->findChild<W*>(name); }

    // Reads the colour from the palette, where Qt's style sheet engine puts it on polishing, so no
    // pixel of anti-aliased text has to be judged.
    QColor text_colour(QWidget* widget) const { return widget->palette().color(widget->foregroundRole()); }

    // The colour at the centre of a widget drawn alone.
    static QColor centre_colour(QWidget* widget) {
        // Children and text are drawn as well, so the centre must be free of them when the
        // background is wanted. The transparent fill gives the image defined pixels where nothing
        // is painted.
        QImage image(widget->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        widget->render(&image);
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // These pointers do not own their widgets and are valid only as long as this object lives.
    QList<QPushButton*> nav_buttons;
    // Two labels share the name NowPlaying: this one sits in a player inside the non-compact
    // console shell, the next one directly on the page.
    QLabel* shell_now_playing = nullptr;
    QLabel* plain_now_playing = nullptr;
    QLabel* plain_clock = nullptr;
    QLabel* module_clock = nullptr;
    QLabel* live_idle = nullptr;
    QLabel* live_active = nullptr;
    QLabel* live_waiting = nullptr;
    // The readout in the player card that combines the night_studio skin with the scheduledPlayer
    // role.
    QLabel* night_label = nullptr;
    QFrame* policy_on = nullptr;
    QFrame* policy_off = nullptr;
    QFrame* fajr_card = nullptr;
    std::map<QString, QLabel*> prayer_labels;
    // Keyed by the powerState value; the empty key is the label on which the property is not set
    // at all.
    std::map<QString, QLabel*> power_labels;

private:
    // W needs a constructor that takes just the parent. The text is set only for labels and
    // buttons; for a type without setText, such as QFrame, the compile-time branch is dropped and
    // the text ignored.
    template <typename W>
    static W* named(QWidget* parent, const QString& name, const QString& text = QString()) {
        W* widget = new W(parent);
        widget->setObjectName(name);
        if constexpr (std::is_base_of_v<QLabel, W> || std::is_base_of_v<QAbstractButton, W>) {
            widget->setText(text);
        }
        return widget;
    }

    // Without a layout the widget goes into the page's column; a nested widget needs its
    // container's layout passed in.
    template <typename W>
    W* add(QWidget* parent, const QString& name, const QString& text = QString(), QLayout* into = nullptr) {
        W* widget = named<W>(parent, name, text);
        (into ? into : content_)->addWidget(widget);
        return widget;
    }

    // Each frame gets a vertical layout, so callers can use layout() at once. The minimum size
    // keeps an empty frame large enough for its centre pixel to be sampled.
    QFrame* frame(QWidget* parent, const QString& name, QLayout* into = nullptr) {
        auto* widget = add<QFrame>(parent, name, QString(), into);
        new QVBoxLayout(widget);
        widget->setMinimumSize(160, 60);
        return widget;
    }

    void build_header(QWidget* page) {
        auto* header = frame(page, "CompactHeader");
        header->layout()->addWidget(named<QPushButton>(header, "HeaderCity", "Heet"));
        header->layout()->addWidget(named<QLabel>(header, "HeaderNotice", "notice"));
        add<QLabel>(page, "PageTitle", "Title");
        add<QLabel>(page, "PageSubtitle", "Subtitle");
        add<QLabel>(page, "WorkflowNotice", "Workflow notice");
        // One TopClock goes into the module and another straight onto the page, so a rule for the
        // name alone can be told from one that depends on the surrounding module.
        auto* clock_module = frame(page, "ReceiverClockModule");
        module_clock = named<QLabel>(clock_module, "TopClock", "12:00");
        clock_module->layout()->addWidget(module_clock);
        plain_clock = add<QLabel>(page, "TopClock", "12:00");
        frame(page, "ReceiverMeterModule");
        for (const char* name : {"ReceiverDate", "ConsoleScrew", "CardCaption", "PrayerName", "PrayerTime",
                                 "SectionTitle", "PrayerFolderTitle", "ResultCompact", "ScheduledCaption",
                                 "ScheduledNowPlaying", "TimeReadout", "Result", "Note", "StereoBrand",
                                 "StereoBrandSubtitle"}) {
            add<QLabel>(page, name, name);
        }
        plain_now_playing = add<QLabel>(page, "NowPlaying", "track");
    }

    void build_cards(QWidget* page) {
        auto* card = frame(page, "Card");
        card->layout()->addWidget(named<QLabel>(card, "CardCaption", "caption"));
        auto* hero = frame(page, "HeroCard");
        // Selects the generated hero rule for asr; the second HeroCard below carries a panelRole
        // instead and no next prayer.
        hero->setProperty("nextPrayer", "asr");
        for (const char* name : {"HeroCaption", "HeroPrayer", "HeroCountdown", "HeroMeterCaption"}) {
            hero->layout()->addWidget(named<QLabel>(hero, name, name));
        }
        frame(page, "HeroCard")->setProperty("panelRole", "stereoConsole");
        for (const QString& key : PRAYER_KEYS) {
            auto* prayer = frame(page, "PrayerCard");
            prayer->setProperty("prayerKey", key);
            // The property is the text "true", the form an attribute selector compares with. The
            // other cards do not carry it.
            if (key == "dhuhr") prayer->setProperty("activePrayer", "true");
            if (key == "fajr") fajr_card = prayer;
            auto* name = named<QLabel>(prayer, "PrayerName", key);
            prayer->layout()->addWidget(name);
            prayer->layout()->addWidget(named<QLabel>(prayer, "PrayerTime", "05:00"));
            prayer_labels[key] = name;
        }
        // Three skins times two roles give six player cards, so each pairing of the two properties
        // occurs once.
        for (const char* skin : {"broadcast_gold", "night_studio", "classic_console"}) {
            for (const char* role : {"persistentPlayer", "scheduledPlayer"}) {
                auto* player = frame(page, "Card");
                player->setProperty("panelRole", role);
                player->setProperty("studioSkin", skin);
                auto* label = named<QLabel>(player, "TimeReadout", "00:00");
                player->layout()->addWidget(label);
                if (QString(skin) == "night_studio" && QString(role) == "scheduledPlayer") night_label = label;
            }
        }
    }

    void build_console(QWidget* page) {
        // Builds the console twice, the second time with compactConsole set. The first shell lacks
        // the property altogether instead of holding "false".
        for (const bool compact : {false, true}) {
            auto* shell = frame(page, "ReceiverConsoleShell");
            if (compact) shell->setProperty("compactConsole", "true");
            // Passing the shell's layout nests the frame in the shell. With the default it would
            // land in the page's column, outside the rules for the shell's descendants.
            auto* stereo = frame(shell, "HeroCard", shell->layout());
            stereo->setProperty("panelRole", "stereoConsole");
            auto* brand = frame(shell, "ReceiverBrandModule", shell->layout());
            brand->layout()->addWidget(named<QLabel>(brand, "StereoBrand", "DAZARO"));
            brand->layout()->addWidget(named<QLabel>(brand, "StereoBrandSubtitle", "STEREO"));
            auto* player = frame(shell, "Card", shell->layout());
            player->setProperty("panelRole", "persistentPlayer");
            auto* now = named<QLabel>(player, "NowPlaying", "track");
            player->layout()->addWidget(now);
            if (!compact) shell_now_playing = now;
            player->layout()->addWidget(named<QPushButton>(player, "DeckTransportKey", "▶"));
            player->layout()->addWidget(named<QPushButton>(player, "MiniDashboardButton", "⌂"));
            auto* deck = frame(shell, "EventDeck", shell->layout());
            deck->layout()->addWidget(named<QLabel>(deck, "ScheduledCaption", "next"));
            deck->layout()->addWidget(named<QLabel>(deck, "ScheduledNowPlaying", "clip"));
            deck->layout()->addWidget(named<QPushButton>(deck, "EventTransportKey", "■"));
            shell->layout()->addWidget(named<QPushButton>(shell, "ConsoleTransportKey", "⏭"));
        }
    }

    void build_controls(QWidget* page) {
        // The transport keys and the MiniDashboardButton also occur inside the console shells;
        // here they stand directly on the page, where only rules without a console ancestor reach
        // them.
        for (const char* name : {"Secondary", "Danger", "GenerateNowButton", "PlayerButton", "PlayButton",
                                 "MiniPlayerButton", "ConsoleTransportKey", "DeckTransportKey",
                                 "MiniDashboardButton", "EventTransportKey"}) {
            add<QPushButton>(page, name, "x");
        }
        add<QPushButton>(page, "", "plain")->setEnabled(false);
        // Three roles times three names give nine buttons, so rules for the role meet rules for
        // the object name on the same widget.
        for (const char* role : {"add", "edit", "remove"}) {
            for (const char* name : {"", "Secondary", "Danger"}) {
                add<QPushButton>(page, name, role)->setProperty("actionRole", role);
            }
        }
        for (const char* name : {"LiveButton", "LiveTakeoverButton", "LiveStatus"}) {
            // State 0 is idle, 1 active, 2 active with the pulse on, and 3 waiting.
            for (int state = 0; state < 4; ++state) {
                // The cast gives both branches a common type; a label pointer and a button pointer
                // have none of their own.
                QWidget* widget = QString(name) == "LiveStatus" ? static_cast<QWidget*>(add<QLabel>(page, name, "live"))
                                                                : add<QPushButton>(page, name, "live");
                if (state >= 1) widget->setProperty("liveActive", "true");
                if (state == 2) widget->setProperty("pulseOn", "true");
                // State 3 has just received liveActive from the check for 1 and above. Setting an
                // invalid QVariant removes the dynamic property, so only liveWaiting remains.
                if (state == 3) widget->setProperty("liveActive", QVariant()), widget->setProperty("liveWaiting", "true");
                if (QString(name) == "LiveStatus") {
                    auto* label = static_cast<QLabel*>(widget);
                    if (state == 0) live_idle = label;
                    if (state == 1) live_active = label;
                    if (state == 3) live_waiting = label;
                }
            }
        }
        auto* channel = frame(page, "MixerChannel");
        channel->layout()->addWidget(named<QLabel>(channel, "MixerChannelTitle", "Adhan"));
        channel->layout()->addWidget(named<QLabel>(channel, "MixerGain", "0.0 dB"));
        auto* meter = named<QProgressBar>(channel, "MixerMeter");
        meter->setOrientation(Qt::Vertical);
        // A value above zero gives the bar a filled part to draw, so the rule for that part is
        // used when painting.
        meter->setValue(60);
        channel->layout()->addWidget(meter);
        for (const char* name : {"MixerMute", "MixerSolo"}) {
            auto* button = named<QPushButton>(channel, name, name);
            button->setCheckable(true);
            // Shown checked, so the render in apply goes through the checked look of these two
            // keys.
            button->setChecked(true);
            channel->layout()->addWidget(button);
        }
        // The bars differ only in dailyActive, which the first one lacks, so any difference in
        // colour comes from that property.
        policy_off = frame(page, "PlaylistPolicyBar");
        policy_on = frame(page, "PlaylistPolicyBar");
        policy_on->setProperty("dailyActive", "true");
        for (const char* state : {"enabled", "disabled"}) {
            add<QCheckBox>(page, "", state)->setProperty("automationState", state);
        }
        for (const char* state : {"", "scheduled", "executing"}) {
            // The text is the state itself; the property is set only when the state is not empty,
            // leaving one label in the plain look.
            auto* label = add<QLabel>(page, "PowerStatus", state);
            if (*state) label->setProperty("powerState", state);
            power_labels[state] = label;
        }
    }

    // Most of these have an empty object name, so rules by widget type apply to them. Lists, table
    // and tree get a few rows, so that items and headers are painted as well.
    void build_inputs(QWidget* page) {
        add<QLineEdit>(page, "");
        add<QPlainTextEdit>(page, "");
        auto* combo = add<QComboBox>(page, "");
        combo->addItems({"one", "two"});
        add<QSpinBox>(page, "");
        add<QDoubleSpinBox>(page, "");
        add<QDateEdit>(page, "");
        add<QTimeEdit>(page, "");
        add<QDateTimeEdit>(page, "");
        auto* list = add<QListWidget>(page, "");
        list->addItems({"a", "b"});
        list->setAlternatingRowColors(true);
        auto* table = add<QTableWidget>(page, "");
        table->setColumnCount(2);
        table->setRowCount(2);
        table->setHorizontalHeaderLabels({"A", "B"});
        auto* tree = add<QTreeWidget>(page, "");
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"row"}));
        auto* slider = add<QSlider>(page, "");
        slider->setOrientation(Qt::Horizontal);
        slider->setValue(40);
        add<QTextBrowser>(page, "GuideBrowser")->setHtml("<h1>Guide</h1>");
        auto* group = add<QGroupBox>(page, "");
        group->setTitle("Group");
        auto* area = add<QScrollArea>(page, "");
        // The scroll area takes ownership of the label.
        area->setWidget(new QLabel("inside"));
        add<QCheckBox>(page, "", "plain check");
    }

    // The root of the widget tree; resetting it deletes the widgets behind the pointers above.
    std::unique_ptr<QMainWindow> window_;
    QVBoxLayout* content_ = nullptr;
};

// Records what Qt says while a sheet is parsed and applied.
class MessageRecorder {
public:
    // The handler is global to the process and the list is shared, so use one recorder at a time:
    // a second one would empty the first one's list.
    MessageRecorder() { previous_ = qInstallMessageHandler(&MessageRecorder::handle); messages().clear(); }
    // Puts the former handler back, so messages after the recorder's life are reported as before.
    ~MessageRecorder() { qInstallMessageHandler(previous_); }
    // Static because Qt takes a plain function as its handler, which has no object to store
    // messages in.
    static QStringList& messages() {
        static QStringList list;
        return list;
    }
    // Keeps only messages whose lower-cased text hints at style sheets, fonts, properties or
    // gradients, so an unrelated warning from Qt does not fail a test.
    QStringList style_problems() const {
        QStringList found;
        for (const QString& message : messages()) {
            const QString lower = message.toLower();
            if (lower.contains("parse") || lower.contains("style") || lower.contains("qfont") ||
                lower.contains("property") || lower.contains("gradient")) {
                found << message;
            }
        }
        return found;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Debug and info output is dropped and warnings upwards are kept. Nothing is passed on to
        // the former handler, so these messages do not show in the test's output.
        if (type != QtDebugMsg && type != QtInfoMsg) messages() << message;
    }
    QtMessageHandler previous_ = nullptr;
};

QString arrow_path() { return resource_path("assets/chevron_down.svg"); }

}  // namespace

TEST(ThemeStylesheetApplied, EveryThemeParsesAndPolishesWithoutWarnings) {
    Json custom = default_gradients();
    // White and black average 0.5, so this also applies the dark label colour to a prayer that has
    // white text by default.
    custom["fajr"] = Json::array({"#ffffff", "#000000"});
    // Six names, the unknown one included, times two gradient sets make twelve windows, each built
    // afresh so that no earlier sheet lingers.
    for (const QString& theme : THEMES + QStringList{"teal"}) {
        for (const Json& gradients : {Json(), custom}) {
            SCOPED_TRACE(theme.toStdString());
            StyledWindow styled;
            // Created after the window, so messages from building the widgets are not counted,
            // only those from applying the sheet.
            MessageRecorder recorder;
            styled.apply(theme_stylesheet(theme, arrow_path(), gradients));
            EXPECT_EQ(recorder.style_problems(), QStringList());
        }
    }
}

TEST(ThemeStylesheetApplied, ABrokenSheetIsNoticed) {
    // The recorder really sees the parser's complaint, so a silent pass above means something.
    StyledWindow styled;
    MessageRecorder recorder;
    // The added rule lacks its closing brace.
    styled.apply(theme_stylesheet("emerald", arrow_path()) + "\nQLabel#Broken { color: #ffffff; ");
    EXPECT_FALSE(recorder.style_problems().isEmpty());
}

TEST(ThemeStylesheetApplied, RulesReachTheirWidgetsInOrder) {
    StyledWindow styled;
    styled.apply(theme_stylesheet("emerald", arrow_path()));
    // name() gives the colour as #rrggbb without its alpha, the form the sheets use.
    auto colour = [&](QWidget* widget) { return styled.text_colour(widget).name(); };

    EXPECT_EQ(colour(styled.find<QLabel>("PageTitle")), "#073c32");
    EXPECT_EQ(colour(styled.find<QLabel>("HeaderNotice")), "#593c0a");
    EXPECT_EQ(colour(styled.prayer_labels["sunrise"]), "#3d2814");
    EXPECT_EQ(colour(styled.prayer_labels["fajr"]), "#ffffff");
    // Later sections and more specific selectors win.
    EXPECT_EQ(colour(styled.plain_now_playing), "#0b493c");
    // Same object name as the label above but a different colour, because this one sits inside the
    // console shell. The two clocks below differ in the same way through their module.
    EXPECT_EQ(colour(styled.shell_now_playing), "#9cffbd");
    EXPECT_EQ(colour(styled.plain_clock), "#e2c476");
    EXPECT_EQ(colour(styled.module_clock), "#f4bd49");
    EXPECT_EQ(colour(styled.find<QLabel>("MixerChannelTitle")), "#f1d372");
    EXPECT_EQ(colour(styled.find<QLabel>("StereoBrand")), "#f5cf62");
    // The three LiveStatus labels differ only in their properties: none set, liveActive, and
    // liveWaiting.
    EXPECT_EQ(colour(styled.live_idle), "#342505");
    EXPECT_EQ(colour(styled.live_active), "#ffffff");
    EXPECT_EQ(colour(styled.live_waiting), "#ffffff");
    EXPECT_EQ(colour(styled.night_label), "#d8edf8");
    EXPECT_EQ(colour(styled.power_labels[""]), "#4c5c54");
    EXPECT_EQ(colour(styled.power_labels["scheduled"]), "#0b5d32");
    EXPECT_EQ(colour(styled.power_labels["executing"]), "#7a4b05");

    // Both bars are empty frames, so the centre pixel shows the background alone.
    EXPECT_EQ(StyledWindow::centre_colour(styled.policy_on).name(), "#dff5e7");
    EXPECT_EQ(StyledWindow::centre_colour(styled.policy_off).name(), "#ffe7e7");
    QPushButton* adhan = nullptr;
    for (QPushButton* button : styled.nav_buttons) {
        if (button->property("navTone") == "adhan") adhan = button;
    }
    ASSERT_NE(adhan, nullptr);
    // The text would run through the centre pixel, so it is cleared before the background is
    // sampled.
    adhan->setText("");
    adhan->setChecked(true);
    // Polishing again makes the sheet's rules match the button as it now stands, as apply does for
    // the whole window.
    adhan->style()->unpolish(adhan);
    adhan->style()->polish(adhan);
    EXPECT_EQ(StyledWindow::centre_colour(adhan).name(), "#257c65");
}

// The keys of Qt's dialogs in the window (a message box's among them) show their words without
// the style's icons, which would touch them, whatever the style under the sheet would do.
TEST(ThemeStylesheetApplied, DialogKeysCarryNoIconsToTouchTheirWords) {
    class KeysWithIcons : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override {
            // Asks for icons whatever the platform's style prefers. Without this, a platform that
            // shows none would let the themed case pass without the sheet doing anything.
            if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
            return QProxyStyle::styleHint(hint, option, widget, returned);
        }
    };
    for (const bool themed : {false, true}) {
        SCOPED_TRACE(themed ? "themed" : "bare");
        // setStyle does not take ownership, and locals are destroyed in reverse order, so
        // declaring the style first keeps it alive until the dialog keys are gone.
        KeysWithIcons style;  // outlives the window
        QWidget window;
        if (themed) window.setStyleSheet(theme_stylesheet("emerald", arrow_path()));
        auto* keys = new QDialogButtonBox(&window);
        // Set before the standard buttons, since the icon hint is asked when the box creates them.
        keys->setStyle(&style);
        keys->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        for (QAbstractButton* key : keys->buttons()) {
            // Works in both directions: the bare window must have icons, which proves that the
            // style above takes effect, and the themed one must have none.
            EXPECT_EQ(key->icon().isNull(), themed) << qPrintable(key->text());
        }
    }
}

TEST(ThemeStylesheetApplied, ThemesRecolourAccentsButNotTheOperatorsCardColours) {
    Json gradients = default_gradients();
    // Both ends are the same base colour, so the card is one flat tone and any swap by the blue
    // palette would show at its centre.
    gradients["fajr"] = Json::array({"#0e5748", "#0e5748"});
    StyledWindow styled;
    styled.apply(theme_stylesheet("blue", arrow_path(), gradients));
    EXPECT_EQ(styled.text_colour(styled.find<QLabel>("PageTitle")).name(), "#123a63");
    EXPECT_EQ(styled.text_colour(styled.plain_now_playing).name(), "#184f7d");
    EXPECT_EQ(StyledWindow::centre_colour(styled.fajr_card).name(), "#0e5748");
    // The luminance of #0e5748 is about 0.07, far below 0.43, so the label stays white.
    EXPECT_EQ(styled.text_colour(styled.prayer_labels["fajr"]).name(), "#ffffff");
}

// ---- Arrows of the step buttons, drop-downs and scroll bars ---------------------------------

namespace {

// Spin boxes, time and date edits and scroll bars in every state a page shows them in, on a
// window carrying the sheet; the sidebar's column scrolls on its dark background.
class ArrowWindow {
public:
    // Builds the widgets first, then sets the sheet, shows the window and lets events run, so
    // sizes and scroll ranges are settled before the arrows are probed.
    explicit ArrowWindow(const QString& sheet) {
        auto* root = new QWidget;
        root->setObjectName("Root");
        window_.setCentralWidget(root);
        auto* layout = new QHBoxLayout(root);
        auto* sidebar = new QWidget;
        sidebar->setObjectName("Sidebar");
        sidebar->setFixedWidth(280);
        auto* side = new QVBoxLayout(sidebar);
        auto* navigation = new QScrollArea;
        navigation->setObjectName("NavigationScroll");
        navigation->setWidget(tall_column(true));
        side->addWidget(navigation);
        layout->addWidget(sidebar);

        auto* page = new QWidget;
        auto* fields = new QVBoxLayout(page);
        layout->addWidget(page, 1);
        boxes << new QSpinBox << new QDoubleSpinBox << new QTimeEdit << new QDateEdit << new QDateTimeEdit;
        auto* popup = new QDateEdit;
        // With a calendar popup the date edit shows one drop-down button in place of the two step
        // buttons.
        popup->setCalendarPopup(true);
        auto* disabled = new QSpinBox;
        disabled->setEnabled(false);
        auto* at_top = new QSpinBox;
        // At the top of its range the box cannot step up any further, so its up button is drawn in
        // the off state while the down button stays active.
        at_top->setRange(0, 5);
        at_top->setValue(5);
        auto* read_only = new QTimeEdit;
        read_only->setReadOnly(true);
        boxes << popup << disabled << at_top << read_only;
        // Adding a box to the layout gives it the page as parent; until then the boxes have no
        // owner.
        for (QAbstractSpinBox* box : boxes) fields->addWidget(box);
        auto* area = new QScrollArea;
        // The content is at least 700 by 1200, far larger than 300 by 200, so both scroll bars
        // appear.
        area->setFixedSize(300, 200);
        area->setWidget(tall_column(false));
        fields->addWidget(area);
        fields->addStretch(1);

        window_.setStyleSheet(sheet);
        window_.resize(900, 600);
        window_.show();
        QApplication::processEvents();
        // The sidebar's horizontal bar is left out, because its narrow column is not made to
        // overflow sideways.
        bars = {navigation->verticalScrollBar(), area->verticalScrollBar(), area->horizontalScrollBar()};
    }

    // The QSpinBox added first must stay at the front; the check of the probe at the end reads it
    // there.
    QList<QAbstractSpinBox*> boxes;
    QList<QScrollBar*> bars;

private:
    // The 1200 minimum height forces a vertical bar. The width decides about the horizontal one:
    // 100 is meant to fit the sidebar's 280, while 700 overflows the page's area.
    static QWidget* tall_column(bool narrow) {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        for (int i = 0; i < 30; ++i) layout->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
        column->setMinimumSize(narrow ? 100 : 700, 1200);
        return column;
    }

    QMainWindow window_;
};

// Gives text such as "QSpinBox (disabled): up, down". The three values are put in by one arg call,
// so a percent sign in one of them is not taken for a place marker.
QString described(const QWidget* widget, const QStringList& blank) {
    return QStringLiteral("%1%2: %3")
        .arg(QString::fromLatin1(widget->metaObject()->className()),
             widget->isEnabled() ? QString() : QStringLiteral(" (disabled)"), blank.join(", "));
}

}  // namespace

// A field whose frame the sheet styles is drawn by the sheet alone, its buttons and arrows
// included: what the sheet leaves out shows as blank boxes and a bare scroll track.
TEST(ThemeStylesheetApplied, StepButtonsDropDownsAndScrollBarsShowTheirArrowsInEveryThemeAndDirection) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Set before the window is built, so its widgets are laid out and drawn in this direction
        // from the start.
        test_support::ScopedLayoutDirection scoped(direction);
        for (const QString& theme : THEMES) {
            SCOPED_TRACE((theme + (direction == Qt::RightToLeft ? " rtl" : " ltr")).toStdString());
            ArrowWindow window(theme_stylesheet(theme, arrow_path()));
            // Collects the findings of a whole window, so one failure names each control that
            // lacks an arrow instead of only the first.
            QStringList missing;
            for (QAbstractSpinBox* box : window.boxes) {
                const QStringList blank = test_support::areas_without_arrow(*box);
                if (!blank.isEmpty()) missing << described(box, blank);
            }
            for (QScrollBar* bar : window.bars) {
                // A hidden bar would have nothing to probe, so the test stops here if the content
                // failed to overflow.
                ASSERT_TRUE(bar->isVisible());
                const QStringList blank = test_support::areas_without_arrow(*bar);
                // A scroll bar sits in a small container inside the scroll area, so the area is
                // two parents up. Its name is NavigationScroll for the sidebar and empty for the
                // page's area.
                if (!blank.isEmpty()) missing << described(bar, blank) + QStringLiteral(" of %1").arg(bar->parentWidget()->parentWidget()->objectName());
            }
            EXPECT_TRUE(missing.isEmpty()) << missing.join("; ").toStdString();
        }
    }
}

// The probe itself: a box the sheet leaves blank is found.
TEST(ThemeStylesheetApplied, TheArrowProbeFindsBlankButtons) {
    // The extra rule comes last, and between rules of equal weight the later one wins, so it
    // removes the arrows that the sheet has just set.
    ArrowWindow window(theme_stylesheet("emerald", arrow_path()) +
                       "\nQAbstractSpinBox::up-arrow, QAbstractSpinBox::down-arrow { image: none; border: none; width: 0px; height: 0px; }");
    // The front box is the plain QSpinBox; the probe must report both of its buttons, up before
    // down.
    EXPECT_EQ(test_support::areas_without_arrow(*window.boxes.front()), (QStringList{"up", "down"}));
}
