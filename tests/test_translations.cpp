/*
 * Pins down the interface texts: the full English and Arabic catalogues, the shorter core rows of
 * the other languages, the language menu, and the tr lookup that draws on them. The catalogue
 * tests compare EN and AR key by key, then hold the core rows to the same placeholder rules. The
 * language tests tie the menu's order to the order of the core rows, and the lookup tests follow a
 * key through its fallbacks and the filling of placeholders. Several expectations are exact counts
 * or sets, so adding, removing or rewording a text can require a change here too.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/settings/languages.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/settings/translations.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

// Needed for literals outside ASCII, such as Arabic and Chinese, which fromLatin1 would turn into
// one wrong character per byte.
QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Well-formed placeholders are cut out first, so a brace that is still there belongs to none.
// "{hours} h" leaves " h" and passes, while "{Hours}" or "{hours" survives the pattern and is
// reported. The text is taken by value because remove() edits it in place.
bool has_stray_brace(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\{[a-z_]+\\}")));
    return text.contains(u'{') || text.contains(u'}');
}

// Languages may place the same placeholders in a different word order, so names are compared
// sorted. Repeated names are kept, which lets a placeholder used twice in one language and once in
// the other show up as a difference.
QStringList sorted_names(const QString& text) {
    QStringList names = placeholder_names(text);
    names.sort();
    return names;
}

// The match is case-sensitive and looks anywhere in the text. A key whose text holds several
// needles still counts once, because the result is a set.
QSet<QString> keys_where(const TextCatalogue& catalogue, const QStringList& needles) {
    QSet<QString> keys;
    for (const QString& key : catalogue.keys()) {
        for (const QString& needle : needles) {
            if (catalogue.text(key).contains(needle)) keys.insert(key);
        }
    }
    return keys;
}

QSet<QString> key_set(std::initializer_list<const char*> keys) {
    QSet<QString> set;
    for (const char* key : keys) set.insert(QString::fromLatin1(key));
    return set;
}

}  // namespace

TEST(TextCatalogues, ArabicAndEnglishHoldTheSameKeysInTheSameOrder) {
    // The exact count makes a key added to or dropped from both catalogues show up, which the
    // comparison of the two key lists alone would let through.
    EXPECT_EQ(EN.size(), 470);
    EXPECT_EQ(AR.keys(), EN.keys());
    EXPECT_EQ(QSet<QString>(EN.keys().begin(), EN.keys().end()).size(), EN.size()) << "duplicate key";
    // The anchors matter: match() accepts a hit anywhere in the string, so without them one
    // lowercase letter would be enough.
    const QRegularExpression key_form(QStringLiteral("^[a-z0-9_]+$"));
    for (const QString& key : EN.keys()) {
        EXPECT_TRUE(key_form.match(key).hasMatch()) << key.toStdString();
        EXPECT_FALSE(EN.text(key).trimmed().isEmpty()) << key.toStdString();
        EXPECT_FALSE(AR.text(key).trimmed().isEmpty()) << key.toStdString();
    }
    EXPECT_FALSE(EN.contains(QStringLiteral("no_such_key")));
    // An unknown key gives a null string, not merely an empty one. No key of the catalogue has a
    // blank text, so the two cases cannot be confused.
    EXPECT_TRUE(EN.text(QStringLiteral("no_such_key")).isNull());
}

TEST(TextCatalogues, PlaceholdersAgreeAcrossLanguagesAndNoBraceStandsOutsideThem) {
    const QRegularExpression name_form(QStringLiteral("^[a-z_]+$"));
    QSet<QString> keys_with_placeholders;
    for (const QString& key : EN.keys()) {
        const std::string where = key.toStdString();
        const QString en = EN.text(key);
        const QString ar = AR.text(key);
        EXPECT_FALSE(has_stray_brace(en)) << where;
        EXPECT_FALSE(has_stray_brace(ar)) << where;
        QStringList names = placeholder_names(en);
        for (const QString& name : names) EXPECT_TRUE(name_form.match(name).hasMatch()) << where;
        // removeDuplicates() returns how many entries it took out, so 0 means every name was
        // unique. It also shortens the list, but a list with names in it never becomes empty, so
        // the isEmpty() test below still holds.
        EXPECT_EQ(names.removeDuplicates(), 0) << where << ": a placeholder appears twice";
        EXPECT_EQ(sorted_names(ar), sorted_names(en)) << where;
        if (!names.isEmpty()) keys_with_placeholders.insert(key);
    }
    // The set is exact in both directions: a text that gains its first placeholder or loses its
    // last one fails here until the list follows. Callers must pass values for these keys to get
    // finished sentences.
    EXPECT_EQ(keys_with_placeholders,
              key_set({"live_adhan_covered", "preset_saved", "preset_deleted", "expected_track", "daily_status",
                       "daily_generated", "track_counter", "hours_minutes", "prayer_now", "scheduled_group_default",
                       "scheduled_groups_capacity", "scheduled_groups_status", "segment_summary", "fixed_added",
                       "fixed_due", "sequence_status", "world_city_count", "world_city_results", "gregorian_date",
                       "hijri_date", "prayer_folder_contents", "manual_times_active", "manual_times_expired",
                       "occasion_active", "occasion_count", "power_schedule_confirm", "power_status_scheduled",
                       "event_recovered_after_restart", "damaged_file_recovered", "settings_not_saved",
                       "saves_failed_while_open", "air_planned_silence", "air_next_adhan", "air_next_programme",
                       "air_content_missing", "air_no_programme", "air_no_programme_retrying", "air_rundown_ended",
                       "content_gap_today", "content_gap_tomorrow", "content_covered_today", "files_unplannable", "window_cut", "headers_refused",
                       "gap_reason_occasion_empty", "gap_reason_sources_missing", "gap_reason_sources_unusable",
                       "friday_no_content_note"}));

    for (const CoreRow& row : core_rows()) {
        const QHash<QString, QString>* texts = CORE_TRANSLATIONS.row(row.code);
        // The row is reached through a pointer, so the test has to stop here on null before the
        // loop dereferences it.
        ASSERT_NE(texts, nullptr) << row.code.toStdString();
        for (auto it = texts->begin(); it != texts->end(); ++it) {
            const std::string where = (row.code + u':' + it.key()).toStdString();
            EXPECT_FALSE(has_stray_brace(it.value())) << where;
            EXPECT_EQ(sorted_names(it.value()), sorted_names(EN.text(it.key()))) << where;
        }
    }
}

TEST(TextCatalogues, EveryKeyBuiltFromAStoredValueExists) {
    // Each pair is a key prefix and the stored values appended to it: "theme_" and "emerald" give
    // "theme_emerald". A value without its key would appear on screen as the raw key, since that
    // is what tr falls back to. A new stored value needs both a text and an entry here.
    const std::vector<std::pair<QString, QStringList>> families{
        {"theme_", {"emerald", "blue", "burgundy", "violet", "graphite"}},
        {"method_", {"mwl", "isna", "egypt", "umm_al_qura", "karachi", "tehran", "jafari", "kuwait", "qatar",
                     "singapore", "custom"}},
        {"daylight_saving_", {"automatic", "force_on", "force_off"}},
        {"hijri_", {"automatic", "adjustment", "manual"}},
        {"event_source_", {"none", "builtin", "file", "folder_random", "folder_sequence"}},
        {"volume_mode_", {"manual", "automatic"}},
        {"power_action_", {"shutdown", "sleep", "hibernate", "wake"}},
        {"power_mode_", {"clock", "countdown"}},
        {"console_visibility_", {"compact_elsewhere", "full_everywhere", "hidden_elsewhere"}},
        {"fault_action_", {"quarantine", "skip_only", "delete"}},
        {"studio_skin_", {"broadcast_gold", "night_studio", "classic_console"}},
        {"mixer_bus_", {"daily", "scheduled", "remembrances", "transitions", "adhan", "master"}},
        {"gap_reason_", {"friday_empty", "occasion_empty", "general_empty", "sources_missing", "sources_unusable"}},
        // Choices labelled under their stored value itself.
        {"", {"standard", "hanafi", "middle", "one_seventh", "angle_based", "none", "same_position", "next_track",
              "stay_paused", "clock", "before_prayer", "after_prayer", "night_remembrance", "smart", "after_isha",
              "single_file", "folder_sequence", "folder_random", "now"}},
    };
    for (const auto& [prefix, values] : families) {
        // Looking in EN is enough, because the first test requires AR to hold the same keys.
        for (const QString& value : values) EXPECT_TRUE(EN.contains(prefix + value)) << (prefix + value).toStdString();
    }
    for (const QString& prayer : PRAYER_KEYS) EXPECT_TRUE(CORE_KEYS.contains(prayer)) << prayer.toStdString();
}

TEST(TextCatalogues, OnlyTheNamedTextsNameTheProduct) {
    const QSet<QString> both = key_set({"app_name", "live_note", "live_adhan_override", "live_ended_message",
                                        "live_waiting_safe", "daily_automation_note", "friday_program_note",
                                        "builtin_audio_source", "automatic_generation_note", "manual_generation_note",
                                        "tray_show", "resume_note", "calculated_times_source",
                                        "daily_remembrances_note", "factory_reset_confirmation",
                                        "factory_reset_completed"});
    const QString latin = QStringLiteral("DAZARO");
    const QString arabic = u8("دازارو");
    // Adding two sets gives their union. The comparison is exact, so a text that starts or stops
    // carrying the name fails as well.
    EXPECT_EQ(keys_where(EN, {latin}), both + key_set({"rundown_generation_failed", "occasion_note"}));
    EXPECT_EQ(keys_where(AR, {latin, arabic}), both + key_set({"volume_management_note"}));
    // The Arabic catalogue names the product in 17 texts, and only these six use the Arabic
    // spelling; the other eleven carry the Latin one alone.
    EXPECT_EQ(keys_where(AR, {arabic}), key_set({"app_name", "live_note", "live_adhan_override", "live_ended_message",
                                                 "live_waiting_safe", "builtin_audio_source"}));
}

TEST(TextCatalogues, FixedTextsKeepTheirForm) {
    for (const TextCatalogue* catalogue : {&EN, &AR}) {
        const QStringList lines = catalogue->text(QStringLiteral("prayer_times_placeholder")).split(u'\n');
        ASSERT_EQ(lines.size(), 6);
        for (qsizetype n = 0; n < 6; ++n) {
            // Fields 0 to -2 are everything before the last space, so a prayer name containing
            // spaces stays whole and only the time is cut off. Line n must belong to
            // PRAYER_KEYS[n], which fixes the order of the lines too.
            EXPECT_EQ(lines[n].section(u' ', 0, -2), catalogue->text(PRAYER_KEYS[n]));
            // By default \d matches ASCII digits only, so the Arabic text must also write its
            // times with 0 to 9.
            EXPECT_TRUE(QRegularExpression(QStringLiteral(" \\d\\d:\\d\\d$")).match(lines[n]).hasMatch());
        }
        // The address must close the message: a full stop after it would fail.
        EXPECT_TRUE(catalogue->text(QStringLiteral("contact_email_copied")).endsWith(QStringLiteral(": ") + QString::fromLatin1(CONTACT_EMAIL)));
    }
    EXPECT_EQ(EN.text(QStringLiteral("arabic")), AR.text(QStringLiteral("arabic")));
    EXPECT_EQ(EN.text(QStringLiteral("english")), QStringLiteral("English"));
}

TEST(Languages, MenuOrderDirectionsAndCoreRows) {
    ASSERT_EQ(LANGUAGES.size(), 25u);
    EXPECT_EQ(LANGUAGES[0].code, QStringLiteral("ar"));
    EXPECT_EQ(LANGUAGES[0].native_name, u8("العربية"));
    EXPECT_EQ(LANGUAGES[1].code, QStringLiteral("en"));
    EXPECT_EQ(LANGUAGES[24].code, QStringLiteral("ko"));

    QStringList menu_codes;
    for (const LanguageEntry& language : LANGUAGES) {
        EXPECT_FALSE(language.native_name.isEmpty()) << language.code.toStdString();
        if (language.code != u"ar" && language.code != u"en") menu_codes << language.code;
    }
    QStringList row_codes;
    for (const CoreRow& row : core_rows()) row_codes << row.code;
    // The core rows must follow the menu's order, not just cover the same languages. Arabic and
    // English are left out because they have full catalogues: 25 menu entries less 2 leaves the 23
    // rows expected below.
    EXPECT_EQ(row_codes, menu_codes);

    for (const char* code : {"ar", "fa", "ur"}) EXPECT_TRUE(RTL_LANGUAGES.contains(QString::fromLatin1(code)));
    // "AR" is here to show that codes are compared case-sensitively.
    for (const char* code : {"en", "tr", "fr", "zh", "AR"}) EXPECT_FALSE(RTL_LANGUAGES.contains(QString::fromLatin1(code)));
    EXPECT_EQ(RTL_LANGUAGES.codes().size(), 3);

    ASSERT_EQ(CORE_KEYS.size(), 22);
    EXPECT_EQ(CORE_TRANSLATIONS.map().size(), 23);
    EXPECT_FALSE(CORE_TRANSLATIONS.contains(QStringLiteral("ar")));
    EXPECT_FALSE(CORE_TRANSLATIONS.contains(QStringLiteral("en")));
    for (const QString& code : menu_codes) {
        const QHash<QString, QString>* row = CORE_TRANSLATIONS.row(code);
        ASSERT_NE(row, nullptr) << code.toStdString();
        EXPECT_EQ(row->size(), 22) << code.toStdString();
        for (const QString& key : CORE_KEYS) {
            // value() gives an empty string for an absent key, so a missing translation and a
            // blank one both fail here.
            EXPECT_FALSE(row->value(key).trimmed().isEmpty()) << (code + u':' + key).toStdString();
            EXPECT_TRUE(EN.contains(key) && AR.contains(key)) << key.toStdString();
        }
    }
}

// A row is a plain list of texts without keys, so its length has to equal the 22 core keys. One
// text short (21) and one too many (23) must both throw rather than yield a partial table.
TEST(Languages, ARowOfTheWrongLengthIsRefused) {
    QStringList texts = core_rows().front().texts;
    EXPECT_EQ(build_core_translations({{QStringLiteral("fr"), texts}}).value(QStringLiteral("fr")).size(), 22);
    EXPECT_THROW(build_core_translations({{QStringLiteral("fr"), texts.mid(0, 21)}}), ValueError);
    EXPECT_THROW(build_core_translations({{QStringLiteral("fr"), texts + QStringList{QStringLiteral("extra")}}}),
                 ValueError);
}

// Arabic and English read their full catalogues, other languages their core row. What is not found
// there comes from English, and a key unknown to English comes back as itself. Language codes must
// match exactly: "AR", "ar-IQ" and " ar" are not normalised and end up at English.
TEST(Lookup, LanguageThenEnglishThenTheKey) {
    struct Case {
        const char* language;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"ar", "fajr", "الفجر"},
        {"en", "fajr", "Fajr"},
        {"fr", "fajr", "Fajr"},
        {"fr", "sunrise", "Lever du soleil"},
        {"de", "dashboard", "Start"},
        {"ur", "dashboard", "مرکزی صفحہ"},
        {"zh", "isha", "宵礼"},
        {"ar", "save", "حفظ"},
        {"fr", "playlist", "Playlist"},  // not a core key: the English text
        {"xx", "save", "Save"},
        {"AR", "save", "Save"},
        {"ar-IQ", "save", "Save"},
        {" ar", "save", "Save"},
        {"", "error", "Error"},
        {"ar", "no_such_key", "no_such_key"},
        {"fr", "no_such_key", "no_such_key"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tr(u8(c.language), u8(c.key)), u8(c.expected)) << c.language << "/" << c.key;
    }
}

TEST(Lookup, PlaceholdersAreFilledOnlyWhenValuesAreGiven) {
    const QString en = QStringLiteral("en");
    const QString key = QStringLiteral("hours_minutes");
    // Without values the template comes back untouched, braces included, and nothing is thrown.
    EXPECT_EQ(tr(en, key), QStringLiteral("{hours} hours and {minutes} minutes"));
    EXPECT_EQ(tr(en, key, {{"hours", 2}, {"minutes", 5}}), QStringLiteral("2 hours and 5 minutes"));
    EXPECT_EQ(tr(QStringLiteral("ar"), key, {{"hours", 2}, {"minutes", 5}}), u8("2 ساعة و5 دقيقة"));
    // Once any value is given, every placeholder in the text needs one: hours alone leaves minutes
    // unfilled, and that throws. The reverse is harmless, as the next case shows: a value the text
    // does not use is ignored.
    EXPECT_THROW(tr(en, key, {{"hours", 2}}), LookupError);
    EXPECT_EQ(tr(en, QStringLiteral("save"), {{"count", 3}}), QStringLiteral("Save"));
    // Filling happens after the fallback: French has no row entry for this key, so the values go
    // into the English text.
    EXPECT_EQ(tr(QStringLiteral("fr"), QStringLiteral("track_counter"), {{"current", 3}, {"total", 9}}),
              QStringLiteral("Track 3 of 9"));
    // An inserted value is not searched for placeholders again.
    EXPECT_EQ(tr(en, key, {{"hours", QStringLiteral("{minutes}")}, {"minutes", 5}}),
              QStringLiteral("{minutes} hours and 5 minutes"));
    // A key returned as its own text has no placeholders, so passing values with it does not
    // throw.
    EXPECT_EQ(tr(en, QStringLiteral("no_such_key"), {{"count", 1}}), QStringLiteral("no_such_key"));
}
