/*
 * Keeps the interface languages and their core texts as plain C string tables and turns them into
 * Qt containers on first use. Key names and row texts are joined by position alone: core_rows
 * converts the rows, build_core_translations pairs each text with the key at the same index, and
 * CoreTranslationTable serves the resulting map by language code. The table objects hold no data
 * of their own; they read function-local statics that are built once and then stay unchanged.
 * Arabic and English have no row, so a lookup for them yields nullptr.
 */
#include "raravu_rarive/settings/languages.h"

#include "raravu_rarive/core/errors.h"

namespace raravu_rarive {

namespace {

// Sizes both the key list and each row of texts. A new key needs this number raised, a name added
// below and a text put at the same position in every row; an initialiser too many does not
// compile.
constexpr int CORE_KEY_COUNT = 22;

// The position of a name decides which text it gets: index 3, remembrances_page, receives
// "Invocations quotidiennes" from the French row. Swapping two names without swapping the columns
// would exchange their translations unnoticed, as the later check compares counts and not meaning.
const char* const CORE_KEY_NAMES[CORE_KEY_COUNT] = {
    "dashboard", "playing_now_page", "playlist_builder_page", "remembrances_page", "programs_page",
    "adhan",     "cities",           "settings",              "today",             "next_prayer",
    "remaining", "fajr",             "sunrise",               "dhuhr",             "asr",
    "maghrib",   "isha",             "play",                  "stop",              "next",
    "save",      "error",
};

// Both members point at string literals, which live as long as the program, so nothing has to be
// freed and copies are cheap.
struct LanguageName {
    const char* code;
    const char* native_name;
};

// A new language needs an entry here and a row in ROW_TEXTS under the same code, and its code in
// RtlLanguageSet if it is written right to left. Nothing compares the three lists. The names are
// decoded as UTF-8, so the source has to stay in that encoding.
const LanguageName LANGUAGE_NAMES[] = {
    {"ar", "العربية"},  {"en", "English"},          {"fr", "Français"},      {"es", "Español"},
    {"pt", "Português"}, {"de", "Deutsch"},         {"it", "Italiano"},      {"nl", "Nederlands"},
    {"tr", "Türkçe"},    {"fa", "فارسی"},           {"ur", "اردو"},          {"bn", "বাংলা"},
    {"hi", "हिन्दी"},     {"id", "Bahasa Indonesia"}, {"ms", "Bahasa Melayu"}, {"sw", "Kiswahili"},
    {"ha", "Hausa"},     {"ru", "Русский"},         {"uk", "Українська"},    {"pl", "Polski"},
    {"bs", "Bosanski"},  {"sq", "Shqip"},           {"zh", "中文"},          {"ja", "日本語"},
    {"ko", "한국어"},
};

// One language's texts before conversion. The code becomes the key of the finished map, so it must
// be spelled as in LANGUAGE_NAMES and occur once: a second row with the same code would replace
// the first.
struct RowTexts {
    const char* code;
    // An entry left out of the initialiser stays null and shortens the row, which the
    // build below refuses.
    const char* texts[CORE_KEY_COUNT];
};

// Columns: dashboard, playing now, playlist builder, remembrances, programmes, Adhan, cities,
// settings, today, next prayer, remaining, Fajr, sunrise, Dhuhr, Asr, Maghrib, Isha, play,
// stop, next, save, error.
const RowTexts ROW_TEXTS[] = {
    {"fr", {"Accueil", "Lecture en cours", "Créer les listes", "Invocations quotidiennes", "Programmes",
            "Adhans", "Villes", "Paramètres", "Aujourd’hui", "Prochaine prière", "Temps restant", "Fajr",
            "Lever du soleil", "Dhuhr", "Asr", "Maghrib", "Isha", "Lire", "Arrêter", "Suivant", "Enregistrer",
            "Erreur"}},
    {"es", {"Inicio", "Reproduciendo ahora", "Crear listas", "Invocaciones diarias", "Programas", "Adhan",
            "Ciudades", "Ajustes", "Hoy", "Próxima oración", "Tiempo restante", "Fajr", "Salida del sol",
            "Dhuhr", "Asr", "Magrib", "Isha", "Reproducir", "Detener", "Siguiente", "Guardar", "Error"}},
    {"pt", {"Início", "Reproduzindo agora", "Criar listas", "Invocações diárias", "Programas", "Adhans",
            "Cidades", "Configurações", "Hoje", "Próxima oração", "Tempo restante", "Fajr", "Nascer do sol",
            "Dhuhr", "Asr", "Maghrib", "Isha", "Reproduzir", "Parar", "Próximo", "Salvar", "Erro"}},
    {"de", {"Start", "Läuft gerade", "Listen erstellen", "Tägliches Gedenken", "Programme", "Adhan",
            "Städte", "Einstellungen", "Heute", "Nächstes Gebet", "Verbleibende Zeit", "Fadschr",
            "Sonnenaufgang", "Dhuhr", "Asr", "Maghrib", "Ischa", "Abspielen", "Stopp", "Weiter", "Speichern",
            "Fehler"}},
    {"it", {"Home", "In riproduzione", "Crea elenchi", "Invocazioni quotidiane", "Programmi", "Adhan",
            "Città", "Impostazioni", "Oggi", "Prossima preghiera", "Tempo rimanente", "Fajr", "Alba", "Dhuhr",
            "Asr", "Maghrib", "Isha", "Riproduci", "Ferma", "Successivo", "Salva", "Errore"}},
    {"nl", {"Start", "Speelt nu", "Lijsten maken", "Dagelijkse gedenking", "Programma’s", "Adhan", "Steden",
            "Instellingen", "Vandaag", "Volgend gebed", "Resterende tijd", "Fajr", "Zonsopkomst", "Dhuhr",
            "Asr", "Maghrib", "Isha", "Afspelen", "Stoppen", "Volgende", "Opslaan", "Fout"}},
    {"tr", {"Ana sayfa", "Şimdi çalıyor", "Liste oluştur", "Günlük zikirler", "Programlar", "Ezanlar",
            "Şehirler", "Ayarlar", "Bugün", "Sıradaki namaz", "Kalan süre", "Sabah", "Güneş", "Öğle",
            "İkindi", "Akşam", "Yatsı", "Oynat", "Durdur", "Sonraki", "Kaydet", "Hata"}},
    {"fa", {"خانه", "در حال پخش", "ساخت فهرست‌ها", "اذکار روزانه", "برنامه‌ها", "اذان‌ها", "شهرها",
            "تنظیمات", "امروز", "نماز بعدی", "زمان باقی‌مانده", "صبح", "طلوع آفتاب", "ظهر", "عصر", "مغرب",
            "عشا", "پخش", "توقف", "بعدی", "ذخیره", "خطا"}},
    {"ur", {"مرکزی صفحہ", "اب چل رہا ہے", "فہرستیں بنائیں", "روزانہ اذکار", "پروگرام", "اذانیں", "شہر",
            "ترتیبات", "آج", "اگلی نماز", "باقی وقت", "فجر", "طلوع آفتاب", "ظہر", "عصر", "مغرب", "عشاء",
            "چلائیں", "روکیں", "اگلا", "محفوظ کریں", "خرابی"}},
    {"bn", {"হোম", "এখন বাজছে", "তালিকা তৈরি", "দৈনিক জিকির", "অনুষ্ঠান", "আজান", "শহর", "সেটিংস", "আজ",
            "পরবর্তী নামাজ", "বাকি সময়", "ফজর", "সূর্যোদয়", "যোহর", "আসর", "মাগরিব", "এশা", "চালান", "থামান",
            "পরবর্তী", "সংরক্ষণ", "ত্রুটি"}},
    {"hi", {"होम", "अभी चल रहा है", "सूचियाँ बनाएँ", "दैनिक अज़कार", "कार्यक्रम", "अज़ान", "शहर", "सेटिंग्स",
            "आज", "अगली नमाज़", "शेष समय", "फ़ज्र", "सूर्योदय", "ज़ुहर", "अस्र", "मग़रिब", "इशा", "चलाएँ",
            "रोकें", "अगला", "सहेजें", "त्रुटि"}},
    {"id", {"Beranda", "Sedang diputar", "Buat daftar", "Zikir harian", "Program", "Azan", "Kota",
            "Pengaturan", "Hari ini", "Salat berikutnya", "Sisa waktu", "Subuh", "Terbit", "Zuhur", "Asar",
            "Magrib", "Isya", "Putar", "Hentikan", "Berikutnya", "Simpan", "Kesalahan"}},
    {"ms", {"Laman utama", "Sedang dimainkan", "Bina senarai", "Zikir harian", "Program", "Azan", "Bandar",
            "Tetapan", "Hari ini", "Solat seterusnya", "Baki masa", "Subuh", "Syuruk", "Zohor", "Asar",
            "Maghrib", "Isyak", "Main", "Henti", "Seterusnya", "Simpan", "Ralat"}},
    {"sw", {"Mwanzo", "Inacheza sasa", "Tengeneza orodha", "Adhkari za kila siku", "Vipindi", "Adhana",
            "Miji", "Mipangilio", "Leo", "Swala ijayo", "Muda uliobaki", "Alfajiri", "Macheo", "Adhuhuri",
            "Alasiri", "Magharibi", "Isha", "Cheza", "Simamisha", "Inayofuata", "Hifadhi", "Hitilafu"}},
    {"ha", {"Gida", "Ana kunnawa yanzu", "Ƙirƙiri jerin", "Zikirin yau da kullum", "Shirye-shirye",
            "Kiran salla", "Birane", "Saituna", "Yau", "Salla ta gaba", "Sauran lokaci", "Asuba",
            "Fitowar rana", "Azahar", "La’asar", "Magariba", "Isha", "Kunna", "Tsaya", "Na gaba", "Ajiye",
            "Kuskure"}},
    {"ru", {"Главная", "Сейчас играет", "Создание списков", "Ежедневные зикры", "Программы", "Азаны",
            "Города", "Настройки", "Сегодня", "Следующий намаз", "Оставшееся время", "Фаджр", "Восход",
            "Зухр", "Аср", "Магриб", "Иша", "Воспроизвести", "Стоп", "Далее", "Сохранить", "Ошибка"}},
    {"uk", {"Головна", "Зараз грає", "Створення списків", "Щоденні зікри", "Програми", "Азани", "Міста",
            "Налаштування", "Сьогодні", "Наступний намаз", "Залишок часу", "Фаджр", "Схід сонця", "Зухр",
            "Аср", "Магриб", "Іша", "Відтворити", "Зупинити", "Далі", "Зберегти", "Помилка"}},
    {"pl", {"Strona główna", "Teraz odtwarzane", "Tworzenie list", "Codzienny dhikr", "Programy", "Azany",
            "Miasta", "Ustawienia", "Dzisiaj", "Następna modlitwa", "Pozostały czas", "Fadżr",
            "Wschód słońca", "Zuhr", "Asr", "Maghrib", "Isza", "Odtwórz", "Zatrzymaj", "Dalej", "Zapisz",
            "Błąd"}},
    {"bs", {"Početna", "Sada svira", "Kreiranje lista", "Dnevni zikr", "Programi", "Ezani", "Gradovi",
            "Postavke", "Danas", "Sljedeći namaz", "Preostalo vrijeme", "Sabah", "Izlazak sunca", "Podne",
            "Ikindija", "Akšam", "Jacija", "Pokreni", "Zaustavi", "Sljedeće", "Sačuvaj", "Greška"}},
    {"sq", {"Kryefaqja", "Po luhet tani", "Krijo lista", "Dhikri i përditshëm", "Programet", "Ezanet",
            "Qytetet", "Cilësimet", "Sot", "Namazi i radhës", "Koha e mbetur", "Sabahu", "Lindja e diellit",
            "Dreka", "Ikindia", "Akshami", "Jacia", "Luaj", "Ndalo", "Tjetra", "Ruaj", "Gabim"}},
    {"zh", {"主页", "正在播放", "创建列表", "每日赞念", "节目", "宣礼", "城市", "设置", "今天", "下一次礼拜",
            "剩余时间", "晨礼", "日出", "晌礼", "晡礼", "昏礼", "宵礼", "播放", "停止", "下一个", "保存", "错误"}},
    {"ja", {"ホーム", "再生中", "リスト作成", "毎日のズィクル", "番組", "アザーン", "都市", "設定", "今日",
            "次の礼拝", "残り時間", "ファジュル", "日の出", "ズフル", "アスル", "マグリブ", "イシャー", "再生",
            "停止", "次へ", "保存", "エラー"}},
    {"ko", {"홈", "지금 재생 중", "목록 만들기", "매일의 디크르", "프로그램", "아잔", "도시", "설정", "오늘",
            "다음 예배", "남은 시간", "파즈르", "일출", "두흐르", "아스르", "마그립", "이샤", "재생", "정지",
            "다음", "저장", "오류"}},
};

}  // namespace

// The static is filled on the first call, and the language guarantees that this happens once even
// when several threads arrive together. Callers may keep the reference, or one to an entry,
// because the vector does not change afterwards. Building on demand also lets the initialisation
// of a static elsewhere use the table without depending on the order of start-up.
const std::vector<LanguageEntry>& LanguageTable::rows() const {
    static const std::vector<LanguageEntry> table = [] {
        std::vector<LanguageEntry> list;
        for (const LanguageName& name : LANGUAGE_NAMES) {
            list.push_back({QString::fromUtf8(name.code), QString::fromUtf8(name.native_name)});
        }
        return list;
    }();
    return table;
}

// The match is exact and case-sensitive: "ar" is found, while "AR" or a code with a region such as
// "ar-EG" is not. Callers must pass the bare code as LANGUAGES spells it.
bool RtlLanguageSet::contains(const QString& code) const {
    return codes().contains(code);
}

const QStringList& RtlLanguageSet::codes() const {
    static const QStringList list{QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("ur")};
    return list;
}

// The index of a key here is the index of its text in every CoreRow. The names are plain ASCII, so
// Latin-1 decoding is enough for them, unlike for the texts.
const QStringList& CoreKeyList::keys() const {
    static const QStringList list = [] {
        QStringList keys;
        for (const char* key : CORE_KEY_NAMES) keys << QString::fromLatin1(key);
        return keys;
    }();
    return list;
}

// Converts the rows without judging them. A row of the wrong length is passed on as it is, and the
// refusal is left to build_core_translations, which can name the language in its message.
const std::vector<CoreRow>& core_rows() {
    static const std::vector<CoreRow> rows = [] {
        std::vector<CoreRow> list;
        for (const RowTexts& row : ROW_TEXTS) {
            CoreRow entry{QString::fromLatin1(row.code), {}};
            for (const char* text : row.texts) {
                // Unfilled entries sit at the end of the array, so the first null ends the row.
                // With 21 of 22 texts given, the entry holds 21 and its size shows the shortfall;
                // going on would add an empty text and hide it.
                if (text == nullptr) break;
                entry.texts << QString::fromUtf8(text);
            }
            list.push_back(entry);
        }
        return list;
    }();
    return rows;
}

// The row order has no effect on the result, as the map is looked up by code. The rows come in as
// a parameter, so other rows than the built-in ones can be checked and paired in the same way.
CoreTranslationMap build_core_translations(const std::vector<CoreRow>& rows) {
    const QStringList& keys = CORE_KEYS.keys();
    CoreTranslationMap map;
    for (const CoreRow& row : rows) {
        // Has to come before the pairing, which indexes row.texts up to the number of keys and
        // would run past the end of a short row. A French row with 21 texts gives: core
        // translation row "fr" holds 21 texts instead of 22. The exception leaves the function, so
        // no partly filled map gets out.
        if (row.texts.size() != keys.size()) {
            throw ValueError(QStringLiteral("core translation row \"%1\" holds %2 texts instead of %3")
                                 .arg(row.code)
                                 .arg(row.texts.size())
                                 .arg(keys.size()));
        }
        QHash<QString, QString> texts;
        for (qsizetype n = 0; n < keys.size(); ++n) texts.insert(keys[n], row.texts[n]);
        map.insert(row.code, texts);
    }
    return map;
}

// The length check runs when the map is first asked for, not when the program loads. If it throws,
// the static stays unbuilt and the next call tries again, so a bad table fails on each access
// instead of leaving an empty map behind.
const CoreTranslationMap& CoreTranslationTable::map() const {
    static const CoreTranslationMap table = build_core_translations(core_rows());
    return table;
}

// The pointer leads into the static map, so it remains valid for the rest of the run and must not
// be deleted. Callers have to test it before use: nullptr is the normal answer for "ar" and "en"
// as well as for an unknown code.
const QHash<QString, QString>* CoreTranslationTable::row(const QString& code) const {
    const CoreTranslationMap& table = map();
    const auto found = table.constFind(code);
    return found == table.constEnd() ? nullptr : &found.value();
}

}  // namespace raravu_rarive
