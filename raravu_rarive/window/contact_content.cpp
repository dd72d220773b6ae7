/*
 * Assembles the contact page as one HTML string from fixed texts in Arabic or English.
 * contact_html() picks a set of texts, builds the style sheet around the two colours and then
 * joins the sections in page order. The lists go through list_items() and the links through
 * contact_links_html(), which is also open to callers outside. Both languages share one page
 * skeleton, so a change to the markup reaches both, while a change of wording has to be made in
 * each set.
 */
#include "raravu_rarive/window/contact_content.h"

#include "raravu_rarive/settings/translations.h"

#include <QStringList>

namespace raravu_rarive {

namespace {

// One language's wording for the whole page. Both sets fill it by position, so a field added or
// moved here must be added or moved in each of them. Two neighbouring QString entries in the wrong
// order would still compile and only show up as misplaced text.
struct ContactTexts {
    // Written as the page's dir attribute, so it must be "rtl" or "ltr".
    QString direction;
    QString title;
    QString intro;
    QString contact_title;
    QString rights_title;
    QString rights_intro;
    // Shown as a numbered list, so the order gives each condition its number; the notices get
    // plain bullets.
    QStringList conditions;
    QString notice_title;
    QStringList notices;
    QString version_label;
    QString footer;
};

const ContactTexts& arabic_texts() {
    // Built on the first call and kept until the program ends, which is why a reference can be
    // returned. Adjacent literals without a comma between them join into one string: a long entry
    // may run over several lines, but a comma lost between two list items would merge them into
    // one.
    static const ContactTexts texts{
        "rtl",
        "اتصل بنا والحقوق",
        "نسعد باستقبال الملاحظات، واقتراحات التطوير، وبلاغات الأعطال.",
        "البريد الإلكتروني",
        "شروط الاستخدام وإعادة التوزيع",
        "يُتاح برنامج DAZARO Rodiri Duver & Automated Audio Broadcasting للمساجد والمراكز الإسلامية والإذاعات "
        "ولكل من يبث مواقيت الصلاة والأذان، وفق الشروط الآتية:",
        {"يجوز تثبيت البرنامج واستخدامه على أي عدد من الحواسيب لبث مواقيت الصلاة والأذان والبرامج المشروعة.",
         "يجوز نقل حزمة التثبيت الأصلية إلى الغير دون مقابل، مع بقاء اسم البرنامج وإصداره وهذه الصفحة كما هي.",
         "لا يجوز بيع البرنامج ولا نسبته إلى غير أصحابه ولا تقديمه باسم آخر، ولا إزالة تنبيهات الحقوق منه.",
         "تُذكر أي نسخة معدّلة بوضوح على أنها معدّلة، ولا تُقدَّم على أنها إصدار رسمي.",
         "المواد الصوتية التي يضيفها المستخدم من تلاوات وأذانات ودروس مسؤوليته، فلا يبث منها إلا ما يحق له "
         "استخدامه."},
        "تنبيهات مهمة",
        {"تُحسب مواقيت الصلاة حسابًا فلكيًا، فقارنها بالجهة الدينية المحلية واستخدم تعديل الدقائق عند الحاجة.",
         "يُقدَّم البرنامج دون ضمان مطلق لاستمرار التشغيل دون انقطاع أو لتوافقه مع كل ملف صوتي، وعلى المستخدم "
         "مراجعة الإعدادات وأوامر الطاقة والأوامر الخارجية قبل تفعيلها.",
         "تبقى المواد المضمّنة المملوكة لجهات أخرى خاضعة لتنبيهات مصادرها وتراخيصها المرفقة بالبرنامج."},
        "الإصدار",
        "© دازارو. جميع الحقوق محفوظة.",
    };
    return texts;
}

// Holds the same entries in the same order as the Arabic set, with five conditions and three
// notices, so that a condition has the same number in both languages.
const ContactTexts& english_texts() {
    static const ContactTexts texts{
        "ltr",
        "Contact and usage rights",
        "We welcome feedback, development suggestions, and bug reports.",
        "Email",
        "Terms of use and redistribution",
        "DAZARO Rodiri Duver & Automated Audio Broadcasting is offered to mosques, Islamic centres, radio "
        "stations and everyone who broadcasts prayer times and the Adhan, under the following conditions:",
        {"You may install and use the program on any number of computers to broadcast prayer times, the Adhan and "
         "lawful programmes.",
         "You may pass the original installation package on free of charge, with the program's name, its version "
         "and this page left as they are.",
         "You may not sell the program, credit it to anyone but its authors or present it under another name, and "
         "you may not remove its rights notices.",
         "A modified copy must say clearly that it is modified and must not be presented as an official release.",
         "Audio that you add, such as recitations, Adhan recordings and talks, is your responsibility: broadcast "
         "only material that you have the right to use."},
        "Important notices",
        {"Prayer times come from astronomical calculation: compare them with your local religious authority and "
         "use the minute adjustments when needed.",
         "The program is offered without an absolute guarantee of uninterrupted operation or of compatibility "
         "with every audio file; review the settings, the power commands and the external commands before you "
         "enable them.",
         "Built-in material that belongs to other parties stays under the notices and licences of its sources "
         "that come with the program."},
        "Version",
        "© DAZARO. All rights reserved.",
    };
    return texts;
}

// Gives only the items; the caller supplies the ol or ul around them. An empty list gives an empty
// string.
QString list_items(const QStringList& items) {
    QString html;
    for (const QString& item : items) html += QStringLiteral("<li>") + item + QStringLiteral("</li>");
    return html;
}

}  // namespace

// `separator` is put between the links as raw markup, so it may hold tags and words of its own;
// contact_html() passes a line break and a label in both languages.
QString contact_links_html(const QString& separator) {
    const QString web = QString::fromLatin1(PRODUCT_WEB_ADDRESS);
    const QString mail = QString::fromLatin1(CONTACT_EMAIL);
    // The link's text is what follows the first "://", so an address written without a scheme
    // would give a link with no text. In the mail link the one argument fills both places marked
    // %1.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(web, web.section(QStringLiteral("://"), 1)) + separator +
           QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(mail);
}

QString contact_html(const QString& language, const QString& version, const QString& accent, const QString& gold) {
    // The match is exact: "ar" gives Arabic, while "AR" or "ar-EG" falls back to English like any
    // other value.
    const ContactTexts& texts = language == QLatin1String("ar") ? arabic_texts() : english_texts();
    // The colours are spliced in where a CSS value is expected and the next literal starts with
    // the semicolon, so they are passed bare: "#0e5748" becomes "background:#0e5748;color:white".
    // `accent` fills the banner and colours the card headings, and `gold` colours the links and
    // the version. The banner's text is white or nearly so, so `accent` has to be dark enough to
    // read it on.
    const QString style =
        QStringLiteral("body{font-family:'Segoe UI','Noto Sans Arabic','Arial';color:#253a32;line-height:1.75;}\n"
                       ".hero{background:") + accent + QStringLiteral(";color:white;border-radius:16px;padding:22px 26px;}\n"
                       "h1{color:white;font-size:25px;margin:0 0 6px;}\n"
                       ".hero p{color:#e6f2ed;margin:0;font-size:14px;}\n"
                       ".card{background:#ffffff;border:1px solid #d8e4de;border-radius:14px;padding:16px 20px;"
                       "margin-top:14px;}\n"
                       "h2{color:") + accent + QStringLiteral(";font-size:19px;margin:0 0 9px;}\n"
                       "a{color:") + gold + QStringLiteral(";font-size:19px;font-weight:700;text-decoration:none;}\n"
                       "li{margin:5px 0;}\n"
                       ".version{color:") + gold + QStringLiteral(";font-weight:700;}\n"
                       ".footer{text-align:center;color:#6c7f76;margin-top:18px;font-size:12px;}\n");
    // The dir attribute on the root element sets the direction of the whole page, so no section
    // sets its own. Each card's closing tag sits in the literal that opens the next section, so a
    // section that is moved or removed has to take its closing tag along. A version of "2.0" ends
    // up in the footer as "Version 2.0" on the English page.
    return QStringLiteral("\n    <html dir=\"") + texts.direction + QStringLiteral("\"><head><style>\n") + style +
           QStringLiteral("</style></head><body>\n<div class=\"hero\"><h1>") + texts.title + QStringLiteral("</h1><p>") +
           texts.intro + QStringLiteral("</p></div>\n<div class=\"card\"><h2>") + texts.contact_title +
           QStringLiteral("</h2>") + contact_links_html(QStringLiteral("<br>Support / الدعم: ")) +
           QStringLiteral("</div>\n<div class=\"card\"><h2>") + texts.rights_title + QStringLiteral("</h2><p>") +
           texts.rights_intro + QStringLiteral("</p><ol>") + list_items(texts.conditions) +
           QStringLiteral("</ol></div>\n<div class=\"card\"><h2>") + texts.notice_title + QStringLiteral("</h2><ul>") +
           list_items(texts.notices) + QStringLiteral("</ul></div>\n<div class=\"footer\"><span class=\"version\">") +
           texts.version_label + QLatin1Char(' ') + version + QStringLiteral("</span><br>") + texts.footer +
           QStringLiteral("</div>\n</body></html>\n    ");
}

}  // namespace raravu_rarive
