/*
 * Turns a language code, a text key and a set of values into the text the interface shows. English
 * and Arabic texts sit side by side in one constant array, which is decoded on first use into
 * lookup tables that both catalogues share and that are only read afterwards. Other languages come
 * from a separate core table. A lookup tries the requested language, then English, then gives back
 * the key itself, and only then are {name} placeholders filled. A missing key is therefore no
 * error, while a malformed placeholder, or one without a value, throws when values are given.
 */
#include "raravu_rarive/settings/translations.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/settings/languages.h"
#include "raravu_rarive/core/values.h"

#include <QHash>

#include <optional>

namespace raravu_rarive {

namespace {

// One key with its two texts, held as pointers to string literals, so nothing is allocated or
// freed here and the array is ready before any run-time initialiser needs it. Decoding to QString
// happens later, in catalogues(). To add a text, add a whole row: both languages are then found
// under the same position, which the lookup depends on.
struct CatalogueRow {
    // Decoded as Latin-1, so keep it to plain ASCII. A key with other characters would be read
    // byte by byte and would not match the same key written as a Unicode string by a caller. The
    // comparison is exact and case-sensitive: "Adhan" does not find "adhan".
    const char* key;
    // Must be UTF-8 bytes, as the English texts also hold characters outside ASCII, such as the
    // bullet in app_subtitle or the dash in live_return_clock_sync. Long texts are split into
    // neighbouring literals that the compiler joins, so the space at a split has to be written
    // inside one of them, and the comma alone separates English from Arabic.
    const char* en;
    // A row with only two strings still compiles and leaves this pointer null. It would decode to
    // an empty QString, and because the key exists the lookup would count as a success: Arabic
    // would show nothing instead of falling back to English. Leaving out the comma after a long
    // English text has the same effect, since both texts then join into the English one.
    const char* ar;
};

// One row per key, so the two catalogues cannot drift apart in keys or order. Grouped by
// the page or feature that shows the texts.
const CatalogueRow CATALOGUE[] = {
    // Window, brand and navigation
    {"app_name", "DAZARO Rodiri Duver & Automated Audio Broadcasting", "دازارو في مواقيت الصلاة وإدارة البثّ الصوتي الآلي"},
    {"app_subtitle", "Rodiri times • Adhan • automated audio broadcasting", "مواقيت الصلاة • الأذان • البثّ الصوتي الآلي"},
    {"dashboard", "Home", "الرئيسية"},
    {"player", "Player", "المشغّل"},
    {"playing_now_page", "Playing now", "التشغيل الآن"},
    {"playlist_builder_page", "Playlist builder", "إنشاء القوائم"},
    {"remembrances_page", "Daily remembrances", "الأذكار اليومية"},
    {"programs_page", "Programmes & schedules", "البرامج والمواعيد"},
    {"general_broadcast_page", "General broadcast", "البث العام"},
    {"mixer_navigation", "Mixer & live broadcast", "الصوت والبث المباشر"},
    {"friday_page", "Friday", "يوم الجمعة"},
    {"occasions_page", "Special occasions", "المناسبات الخاصة"},
    {"broadcast_windows_page", "Broadcast hours", "مواعيد التشغيل والبث"},
    {"mixer_page", "Audio mixer", "مكسر الصوت"},
    {"adhan", "Adhan", "الأذانات"},
    {"calculator", "Time Difference", "الفرق الزمني"},
    {"cities", "Cities", "المدن"},
    {"commands", "Commands", "الأوامر"},
    {"guide", "User guide", "دليل الاستخدام"},
    {"contact", "Contact & rights", "اتصل بنا والحقوق"},
    {"settings", "Settings", "الإعدادات"},
    {"toggle_sidebar", "Show or hide the navigation sidebar", "إظهار شريط التنقل الجانبي أو إخفاؤه"},
    {"sidebar_hidden", "The navigation sidebar is hidden: the ☰ key at the top of the window shows it.",
     "شريط التنقل الجانبي مخفي: يُظهره زر ☰ في أعلى النافذة."},
    {"return_to_dashboard", "Return to dashboard", "العودة إلى الرئيسية"},
    {"tray_show", "Show DAZARO", "إظهار DAZARO"},
    {"tray_quit", "Quit", "إنهاء البرنامج"},

    // Live takeover
    {"live_broadcast", "LIVE broadcast takeover", "الانتقال إلى البث المباشر LIVE"},
    {"live_note",
     "Only internal audio is suspended while the clock, rundown and expected position continue in the background. "
     "Ending LIVE returns DAZARO to the correct broadcast position without replaying expired material.",
     "يُعلَّق الصوت الداخلي وحده، بينما تستمر الساعة وقائمة البث والموضع المفترض في الخلفية. وعند إنهاء LIVE "
     "يعود دازارو إلى موضع البث الصحيح دون إعادة المواد التي انقضى وقتها."},
    {"live_inactive", "Internal broadcast is running", "البث الداخلي يعمل"},
    {"live_active", "● LIVE broadcast on air", "● بث مباشر الآن"},
    {"start_live", "Start LIVE and suspend internal playout", "بدء البث المباشر وتعليق البرنامج الداخلي"},
    {"end_live", "End LIVE and return to playout", "إنهاء LIVE والعودة إلى البرنامج"},
    {"live_return_mode", "Return method", "طريقة العودة"},
    {"live_return_clock_sync", "Synchronise to current time — recommended", "المزامنة مع الوقت الحالي — موصى به"},
    {"live_return_same_position", "Resume the interrupted position", "الاستئناف من الموضع الذي توقف عنده البث"},
    {"live_return_next_safe", "Return at the next safe position", "العودة عند أول موضع آمن تالٍ"},
    {"live_adhan_policy", "Adhan during LIVE", "الأذان أثناء LIVE"},
    {"live_adhan_override", "Allow DAZARO to interrupt LIVE for Adhan", "السماح لدازارو بمقاطعة LIVE لرفع الأذان"},
    {"live_external_covers", "The live broadcast provides the Adhan", "البث المباشر يتولى رفع الأذان"},
    {"live_fade_seconds", "Fade out/in duration in seconds", "مدة الخفوت والظهور التدريجي بالثواني"},
    {"live_safety_minutes", "Automatic safety return after minutes (0 = off)", "العودة الآمنة التلقائية بعد دقائق (0 = معطّلة)"},
    {"live_started_message", "LIVE started; the clock and broadcast plan continue in the background.",
     "بدأ وضع LIVE؛ بقيت الساعة وخطة البث تعملان في الخلفية."},
    {"live_ended_message", "LIVE ended and DAZARO returned to the clock-correct position.",
     "انتهى LIVE وعاد دازارو إلى التوليف الزمني الصحيح."},
    {"live_waiting_safe", "LIVE ended; DAZARO is waiting for the protected window to finish, then returns automatically.",
     "انتهى LIVE؛ ينتظر دازارو نهاية الفترة المحمية ثم يعود تلقائياً."},
    {"live_adhan_covered", "The {prayer} time during LIVE was recorded as covered by the live broadcast.",
     "موعد {prayer} أثناء LIVE مسجل بوصفه مغطى من البث المباشر."},

    // Mixer and output meters
    {"mixer_presets", "Saved mixer presets", "تنسيقات المكسر المحفوظة"},
    {"mixer_preset_name_hint", "New preset name, or the preset name to update", "اسم تنسيق جديد، أو اسم التنسيق المراد تحديثه"},
    {"apply_preset", "Recall with one click", "استدعاء بنقرة واحدة"},
    {"save_preset", "Save preset", "حفظ التنسيق"},
    {"delete_preset", "Delete preset", "حذف التنسيق"},
    {"preset_original_sound", "Original sound — no processing", "الصوت الأصلي — بلا معالجة"},
    {"preset_broadcast_safe", "Balanced safe broadcast", "بث إذاعي متوازن وآمن"},
    {"preset_saved", "Mixer preset saved: {name}", "حُفظ تنسيق المكسر: {name}"},
    {"preset_deleted", "Mixer preset deleted: {name}", "حُذف تنسيق المكسر: {name}"},
    {"preset_name_required", "Enter a preset name first.", "اكتب اسماً للتنسيق أولاً."},
    {"builtin_preset_locked", "Built-in presets cannot be deleted; apply one or save a copy under a new name.",
     "التنسيقات الأساسية لا تُحذف؛ يمكنك تطبيقها أو حفظ نسخة باسم جديد."},
    {"mixer_channels", "Mixer channels — live level and peak meter", "قنوات المكسر — المستوى الحي ومؤشر الذروة"},
    {"mixer_bus_daily", "Daily playout", "البث اليومي"},
    {"mixer_bus_scheduled", "Scheduled programmes", "البرامج المجدولة"},
    {"mixer_bus_remembrances", "Remembrances", "الأذكار"},
    {"mixer_bus_transitions", "Separators & transitions", "الفواصل والانتقالات"},
    {"mixer_bus_adhan", "Adhan", "الأذان"},
    {"mixer_bus_master", "MASTER output", "مخرج MASTER"},
    {"mixer_mute", "MUTE", "كتم MUTE"},
    {"mixer_solo", "SOLO", "منفرد SOLO"},
    {"mixer_processor", "Dynamic processing and safe effects", "المعالجة الديناميكية والمؤثرات الآمنة"},
    {"mixer_processor_note",
     "Processing is real and follows decoded audio buffers during playback. The compressor controls jumps and the "
     "limiter guards against sharp peaks. Processing remains off until enabled or the safe-broadcast preset is applied.",
     "المعالجة فعلية وتعمل على الصوت بعد فك ترميزه أثناء التشغيل: يضبط Compressor القفزات المفاجئة في المستوى، ويحمي Limiter "
     "من الذروات الحادة. تبقى المعالجة متوقفة حتى تفعّلها أو تطبّق تنسيق البث الآمن."},
    {"mixer_processor_bus", "Channel to process", "القناة المراد معالجتها"},
    {"mixer_compressor", "Enable compressor", "تفعيل Compressor"},
    {"mixer_threshold", "Compressor threshold dB", "عتبة Compressor بوحدة dB"},
    {"mixer_ratio", "Compression ratio", "نسبة الضغط"},
    {"mixer_makeup", "Make-up level dB", "مستوى التعويض dB"},
    {"mixer_limiter", "Enable limiter", "تفعيل Limiter"},
    {"mixer_ceiling", "Peak ceiling dB", "سقف الذروة dB"},
    {"mixer_reset_bus", "Reset channel to default", "إعادة القناة إلى وضعها الافتراضي"},
    {"master_output_level", "MASTER output level", "مستوى مخرج MASTER"},
    {"master_spectrum", "MASTER output spectrum", "طيف مخرج MASTER"},

    // Contact page
    {"copy_contact_email", "Copy email address", "نسخ البريد الإلكتروني"},
    {"contact_email_copied", "Email copied: contact@dazaro.example", "تم نسخ البريد الإلكتروني: contact@dazaro.example"},

    // Dashboard, clock and prayers
    {"today", "Today's prayer times", "مواقيت اليوم"},
    {"next_prayer", "Next prayer", "الصلاة التالية"},
    {"remaining", "Time remaining", "الوقت المتبقي"},
    {"fajr", "Fajr", "الفجر"},
    {"sunrise", "Sunrise", "الشروق"},
    {"dhuhr", "Dhuhr", "الظهر"},
    {"asr", "Asr", "العصر"},
    {"maghrib", "Maghrib", "المغرب"},
    {"isha", "Isha", "العشاء"},
    {"prayer_now", "It is now time for {prayer}", "حان الآن موعد صلاة {prayer}"},
    {"adhan_finished", "Adhan finished", "انتهى الأذان"},
    {"now", "Current time", "الوقت الحالي"},
    {"click_customize_clock", "Click to customise the clock font, size and colour", "اضغط لتخصيص خط الساعة وحجمها ولونها"},
    {"click_customize_prayer_colours", "Click to choose the prayer-card gradient colours",
     "اضغط لاختيار ألوان التدرّج في بطاقات الصلاة"},

    // Daily broadcast, rundown and before/after-event audio
    {"add_audio", "Add audio files", "إضافة ملفات صوتية"},
    {"add_folder", "Add folder", "إضافة مجلد"},
    {"daily_automation", "Automatic daily broadcast", "البث اليومي الآلي"},
    {"enable_daily_automation", "Enable the daily playlist system", "تفعيل نظام القائمة اليومية"},
    {"daily_automation_note",
     "When enabled, DAZARO builds each day's playlist from the content folders, places separators between tracks "
     "and keeps the broadcast in step with the clock around prayers and scheduled programmes.",
     "عند التفعيل يُنشئ DAZARO قائمة كل يوم من مجلدات المحتوى، ويضع الفواصل بين المقاطع، ويُبقي البث منضبطاً على "
     "الساعة قبل الصلوات والبرامج المجدولة وبعدها."},
    {"playlist_refresh_mode", "Playlist rebuild schedule", "موعد إعادة إنشاء القائمة"},
    {"playlist_refresh_time", "Windows clock time", "الوقت حسب ساعة ويندوز"},
    {"night_remembrance", "During night remembrance (recommended)", "أثناء أذكار الليل (موصى به)"},
    {"smart", "Smart choice inside a quiet window", "اختيار ذكي ضمن فترة هادئة"},
    {"smart_quiet_window", "Quiet window from / to", "الفترة الهادئة من / إلى"},
    {"sync_now", "Sync playback to the broadcast clock", "مزامنة التشغيل مع ساعة البث"},
    {"auto_sync", "Auto-start and auto-sync", "البدء والمزامنة تلقائياً"},
    {"expected_track", "🔴 Expected now: {name} — at {position}", "🔴 المفترض الآن: {name} — عند {position}"},
    {"protected_event_now", "🔴 Protected window: Adhan or scheduled programme", "🔴 فترة محمية الآن: أذان أو برنامج مجدول"},
    {"before_adhan_audio", "Before-Adhan audio", "صوت قبل الأذان"},
    {"after_adhan_audio", "After-Adhan audio", "صوت بعد الأذان"},
    {"before_scheduled_event", "Before scheduled programme", "قبل البرنامج المجدول"},
    {"after_scheduled_event", "After scheduled programme", "بعد البرنامج المجدول"},
    {"safety_gap_seconds", "Safety gap", "هامش الأمان"},
    {"event_source_none", "No audio", "بلا صوت"},
    {"event_source_builtin", "Bundled audio", "الصوت المدمج في البرنامج"},
    {"event_source_file", "Specific file", "ملف محدد"},
    {"event_source_folder_random", "Random from folder", "عشوائي من مجلد"},
    {"event_source_folder_sequence", "Sequential from folder", "بالتسلسل من مجلد"},
    {"rundown_staged", "A validated standby rundown is ready and will activate at the next safe boundary.",
     "تم إعداد قائمة احتياطية وفحصها؛ ستُفعّل عند أول فاصل آمن."},
    {"rundown_activated", "The new broadcast rundown was activated automatically.", "تم تفعيل قائمة البث الجديدة تلقائياً."},
    {"rundown_generation_failed", "The new rundown failed; the active one continues and DAZARO will retry automatically.",
     "تعذر إنشاء القائمة الجديدة؛ استمرت القائمة الحالية وستعاد المحاولة تلقائياً."},
    {"daily_source_folders", "General daily content folders", "مجلدات المحتوى اليومي العام"},
    {"separator_folder", "Inter-track separator folder", "مجلد الفواصل بين المقاطع"},
    {"builtin_audio_source", "Built into DAZARO", "مدمج في دازارو"},
    {"restore_builtin_audio", "Restore built-in", "استعادة الصوت المدمج"},
    {"regenerate_now", "Regenerate now", "إعادة الإنشاء الآن"},
    {"daily_not_generated", "No automatic daily playlist has been generated yet.", "لم تُنشأ قائمة يومية آلية بعد."},

    // What the air will do when the rundown plans nothing now, and days without content
    {"air_planned_silence", "⏸ Planned silence until {time} ({length}), then {next}",
     "⏸ صمت مخطط حتى {time} (مدته {length})، ثم {next}"},
    {"air_next_adhan", "the Adhan of {prayer}", "أذان {prayer}"},
    {"air_next_programme", "the scheduled programme {name}", "البرنامج المجدول {name}"},
    {"air_next_end", "the end of the rundown", "نهاية قائمة البث"},
    {"air_content_missing", "⚠ Content missing, nothing on the air: {reason}", "⚠ المحتوى مفقود ولا شيء على الهواء: {reason}"},
    {"air_no_programme", "⚠ No programme: the generation failed ({reason}). Next try at {time}.",
     "⚠ لا برنامج: تعذّر إنشاء القائمة ({reason}). المحاولة التالية في {time}."},
    {"air_no_programme_retrying", "⚠ No programme: the generation failed ({reason}). Trying again now.",
     "⚠ لا برنامج: تعذّر إنشاء القائمة ({reason}). تجري المحاولة الآن."},
    {"air_rundown_ended", "⚠ No programme: the rundown ended at {time}.", "⚠ لا برنامج: انتهت قائمة البث في {time}."},
    {"generation_reason_no_content", "nothing to play in the broadcast hours", "لا شيء للبث في ساعات البث"},
    {"content_gap_today", "⚠ Today, {day}: no content plays. {reason}", "⚠ اليوم، {day}: لا يُبثّ أي محتوى. {reason}"},
    {"content_gap_tomorrow", "⚠ Tomorrow, {day}: no content will play. {reason}",
     "⚠ غداً، {day}: لن يُبثّ أي محتوى. {reason}"},
    {"window_cut", "⚠ The {prayer} clips would run into the {next} window: theirs ends early so that the Adhan still sounds.",
     "⚠ مقاطع {prayer} تمتد إلى فترة {next}: تنتهي فترتها مبكراً ليُرفع الأذان في وقته."},
    {"files_unplannable", "Refused, no length could be read: {names}.", "مرفوضة، تعذّرت قراءة مدتها: {names}."},
    {"headers_refused", "⚠ The header of {names} claims more audio than the file holds: planned with the length its audio has.",
     "⚠ ترويسة {names} تدّعي صوتاً أكثر مما يحويه الملف: خُطّط بالمدة التي يحملها صوته."},
    {"content_covered_today",
     "⚠ Today, {count} content item(s) were missing when due; separators played in their place for {length}.",
     "⚠ اليوم، {count} من مواد المحتوى لم تكن موجودة عند موعدها؛ بُثّت الفواصل مكانها مدة {length}."},
    {"gap_reason_friday_empty", "Fridays use only the folders of the Friday page, and it has none.",
     "يستخدم يوم الجمعة مجلدات صفحة «يوم الجمعة» وحدها، وليس فيها أي مجلد."},
    {"gap_reason_occasion_empty", "The occasion “{occasion}” uses only its own folders (Special occasions page), and it has none.",
     "تستخدم المناسبة «{occasion}» مجلداتها وحدها (صفحة المناسبات الخاصة)، وليس لها أي مجلد."},
    {"gap_reason_general_empty", "The General broadcast page has no content folders.",
     "ليس في صفحة «البث العام» أي مجلد محتوى."},
    {"gap_reason_sources_missing", "The content folders of the {page} page are missing.",
     "مجلدات المحتوى في صفحة «{page}» غير موجودة."},
    {"gap_reason_sources_unusable",
     "The content folders of the {page} page gave the rundown no playable file when it was made (empty, or every "
     "file refused).",
     "لم تُعطِ مجلدات المحتوى في صفحة «{page}» قائمةَ البث أي ملف صالح للتشغيل عند إنشائها (فارغة، أو رُفضت كل "
     "ملفاتها)."},
    {"friday_no_content_note", "⚠ Fridays will play no content. {reason}", "⚠ لن يُبثّ أي محتوى يوم الجمعة. {reason}"},
    {"daily_status", "Last playlist: {day} | source: {source} | {count} items including separators | duration {duration}",
     "آخر قائمة: {day} | المصدر: {source} | {count} مادة مع الفواصل | المدة {duration}"},
    {"daily_no_audio", "No valid audio was found in the selected folders for this day.",
     "لا توجد مواد صوتية صالحة في مجلدات اليوم المختارة."},
    {"daily_generated", "Daily playlist created: {count} items, duration {duration}",
     "أُنشئت القائمة اليومية: {count} مادة، مدتها {duration}"},
    {"daily_now_playing", "Now playing from the daily playlist", "يعمل الآن من القائمة اليومية"},
    {"no_daily_track", "No daily-playlist track is currently active", "لا يوجد مقطع جارٍ من القائمة الآن"},
    {"track_counter", "Track {current} of {total}", "المقطع {current} من {total}"},
    {"playlist_generation_mode", "Daily playlist generation mode", "طريقة إنشاء القائمة اليومية"},
    {"automatic_generation", "Automatic generation", "إنشاء آلي"},
    {"manual_generation", "Manual generation by operator", "إنشاء يدوي من قِبل المسؤول عن البث"},
    {"automatic_generation_note",
     "DAZARO rebuilds the playlist automatically at the selected clock or prayer-relative time. The red button can "
     "also be used for an immediate test.",
     "يعيد DAZARO إنشاء القائمة تلقائياً في الموعد المختار حسب الساعة أو بالنسبة إلى الصلاة، ويمكن استخدام الزر "
     "الأحمر أيضاً لتجربة فورية."},
    {"manual_generation_note",
     "DAZARO will not replace the playlist automatically. The responsible operator creates it only by pressing the red "
     "button.",
     "لن يستبدل DAZARO القائمة تلقائياً، بل يُنشئها المسؤول عن البث بالضغط على الزر الأحمر فقط."},
    {"create_playlist_now", "Create a new playlist now", "إنشاء قائمة جديدة الآن"},
    {"general_sources", "General daily content", "المواد اليومية العامة"},

    // Friday and occasions
    {"friday_source_folders", "Friday content folders", "مجلدات مواد يوم الجمعة"},
    {"friday_program", "Friday programme", "برنامج يوم الجمعة"},
    {"friday_program_note",
     "On Fridays DAZARO plays the tracks of the Friday folders, with all their nested folders, in place of the "
     "general daily content.",
     "في يوم الجمعة يشغّل DAZARO مقاطع مجلدات الجمعة بجميع مجلداتها الفرعية بدلاً من المحتوى اليومي العام."},
    {"friday_folder_contents", "Friday programme tracks — all nested folders", "مقاطع برنامج الجمعة — جميع المجلدات الفرعية"},
    {"friday_sources", "Friday content", "مواد يوم الجمعة"},
    {"occasion_name_required", "Enter an occasion name and save it, then add its audio sources.",
     "أدخل اسم المناسبة قبل الحفظ، ثم أضف موادها الصوتية."},
    {"occasion_programs", "Occasion and special-day programs", "برامج المناسبات والأيام الخاصة"},
    {"occasion_note",
     "Between an occasion's start and end dates DAZARO builds the daily playlist from that occasion's folders instead "
     "of the general or Friday content.",
     "بين تاريخي بداية المناسبة ونهايتها تُنشأ القائمة اليومية من مجلدات تلك المناسبة بدلاً من المحتوى العام أو "
     "محتوى الجمعة."},
    {"new_occasion", "New occasion", "مناسبة جديدة"},
    {"occasion_name", "Occasion name", "اسم المناسبة"},
    {"start_date", "Start date", "تاريخ البداية"},
    {"end_date", "End date", "تاريخ النهاية"},
    {"occasion_folders", "Occasion content folders", "مجلدات مواد المناسبة"},
    {"save_occasion", "Save occasion", "حفظ المناسبة"},
    {"delete_occasion", "Delete occasion", "حذف المناسبة"},
    {"occasion_requires_name_folder", "Enter an occasion name and add at least one folder.",
     "اكتب اسم المناسبة وأضف مجلداً واحداً على الأقل."},
    {"occasion_invalid_dates", "The end date cannot be before the start date.", "تاريخ النهاية يجب ألا يسبق تاريخ البداية."},
    {"occasion_saved", "The occasion program was saved.", "تم حفظ برنامج المناسبة."},
    {"occasion_active", "Active occasion: {name} — ends {end}", "المناسبة النشطة الآن: {name} — تنتهي في {end}"},
    {"occasion_count", "Scheduled occasions: {count}", "عدد المناسبات المجدولة: {count}"},

    // Remembrances
    {"morning_folder", "Morning remembrance folder at sunrise", "مجلد أذكار الصباح عند الشروق"},
    {"morning_folder_empty", "The morning remembrance folder is empty or has no valid audio file.",
     "مجلد أذكار الصباح فارغ أو لا يحتوي على ملف صوتي صالح."},
    {"evening_folder", "Evening remembrance folder", "مجلد أذكار المساء"},
    {"evening_folder_empty", "The evening remembrance folder is empty or has no valid audio files.",
     "مجلد أذكار المساء فارغ أو لا يحتوي على ملفات صوتية صالحة."},
    {"before_maghrib_minutes", "Play evening remembrance before Maghrib by", "تشغيل أذكار المساء قبل المغرب بمقدار"},
    {"night_folder", "Night remembrance folder", "مجلد أذكار الليل"},
    {"night_folder_empty", "The night remembrance folder is empty or has no valid audio file.",
     "مجلد أذكار الليل فارغ أو لا يحتوي على ملف صوتي صالح."},
    {"night_schedule", "Night remembrance schedule", "موعد أذكار الليل"},
    {"after_isha", "After Isha Adhan", "بعد أذان العشاء"},
    {"daily_remembrances", "Morning, evening and night remembrances", "أذكار الصباح والمساء والليل"},
    {"daily_remembrances_note",
     "DAZARO plays the morning remembrances at sunrise, the evening remembrances before Maghrib and the night "
     "remembrances at their chosen time, pausing the playlist and resuming it afterwards.",
     "يشغّل DAZARO أذكار الصباح عند الشروق، وأذكار المساء قبل المغرب، وأذكار الليل في موعدها المختار، فيوقف القائمة "
     "مؤقتاً ثم يستأنفها بعد انتهائها."},
    {"morning_folder_contents", "Morning remembrance tracks — double-click to preview", "مقاطع أذكار الصباح — انقر مرتين للتجربة"},
    {"evening_folder_contents", "Evening remembrance tracks — double-click to preview", "مقاطع أذكار المساء — انقر مرتين للتجربة"},
    {"night_folder_contents", "Night remembrance tracks — double-click to preview", "مقاطع أذكار الليل — انقر مرتين للتجربة"},

    // Transition clips
    {"transition_folder", "Before/after event clip folder", "مجلد مقاطع ما قبل الحدث وما بعده"},
    {"transition_lead_minutes", "Start the pre-event clip before by", "بدء مقطع ما قبل الحدث قبله بمقدار"},
    {"event_transitions", "Before/after-event separators", "فواصل ما قبل الأحداث وما بعدها"},
    {"event_transitions_note",
     "A short clip from this folder plays before the Adhan or a scheduled programme and another after it, so the "
     "broadcast moves smoothly from one item to the next.",
     "يُشغَّل مقطع قصير من هذا المجلد قبل الأذان أو البرنامج المجدول وآخر بعده، ليكون الانتقال بين مواد البث سلساً."},
    {"transition_folder_contents", "Transition clips — double-click to preview", "مقاطع الانتقال — انقر مرتين للتجربة"},

    // Players and console
    {"remove", "Remove", "حذف"},
    {"clear", "Clear playlist", "مسح القائمة"},
    {"playlist", "Playlist", "قائمة التشغيل"},
    {"now_playing", "Now playing", "يعمل الآن"},
    {"manual_playout", "Manual playout", "التشغيل اليدوي"},
    {"nothing_playing", "Nothing is playing", "لا يُشغَّل أي مقطع الآن"},
    {"previous", "Previous", "السابق"},
    {"play", "Play", "تشغيل"},
    {"pause", "Pause", "إيقاف مؤقت"},
    {"stop", "Stop", "إيقاف"},
    {"next", "Next", "التالي"},
    {"shuffle", "Shuffle track order", "ترتيب عشوائي للمقاطع"},
    {"shuffle_help", "Choose the next track randomly instead of following playlist order.",
     "اختيار المقطع التالي عشوائياً بدلاً من اتباع ترتيب القائمة."},
    {"repeat_mode", "Repeat", "التكرار"},
    {"repeat_all", "Repeat entire list", "تكرار القائمة كاملة"},
    {"repeat_one", "Repeat current track", "تكرار المقطع الحالي"},
    {"repeat_off", "No repeat", "بدون تكرار"},
    {"repeat_help", "Repeat entire list starts again from the first track after the final track ends.",
     "عند تكرار القائمة كاملة يبدأ التشغيل من المقطع الأول بعد انتهاء المقطع الأخير."},
    {"manual_playback_controls_note",
     "Manual shuffle and repeat are disabled because the daily playlist system is preserving broadcast and separator "
     "order. Disable daily automation to use them manually.",
     "الترتيب العشوائي والتكرار اليدويان معطّلان لأن نظام القائمة اليومية يحافظ على ترتيب البث والفواصل. عطّل البث "
     "اليومي الآلي لاستخدامهما يدوياً."},
    {"repeat", "Repeat", "تكرار"},
    {"drag_reorder", "Drag tracks to reorder; double-click to play", "اسحب المقاطع لإعادة ترتيبها، وانقر مرتين للتشغيل"},
    {"scheduled_player", "Scheduled player", "مشغّل المواد المجدولة"},
    {"no_scheduled_audio", "No scheduled audio is playing", "لا يوجد صوت مجدول قيد التشغيل"},
    {"play_pause", "Play / pause", "تشغيل / إيقاف مؤقت"},
    {"playing_now_marker", "playing now", "يعمل الآن"},
    {"next_track_marker", "next", "التالي"},
    {"audio_event_busy", "An Adhan or scheduled clip is currently playing. Wait until it finishes, then preview the track.",
     "يوجد أذان أو مقطع مجدول قيد التشغيل الآن. انتظر حتى ينتهي ثم جرّب المقطع."},
    {"studio_player_skin", "Persistent player console style", "نمط لوحة المشغّل الدائمة"},
    {"studio_skin_broadcast_gold", "Broadcast Gold Studio", "استوديو البث الذهبي"},
    {"studio_skin_night_studio", "Night Studio", "استوديو الليل"},
    {"studio_skin_classic_console", "Classic Console", "كونسول كلاسيكي"},
    {"console_visibility", "Player console outside the dashboard", "لوحة المشغّل خارج الصفحة الرئيسية"},
    {"console_visibility_compact_elsewhere", "Compact monitoring bar — recommended", "شريط متابعة مختصر — موصى به"},
    {"console_visibility_full_everywhere", "Show the full console on every page", "إظهار اللوحة كاملة في كل الصفحات"},
    {"console_visibility_hidden_elsewhere", "Hide the console on other pages", "إخفاء اللوحة في الصفحات الأخرى"},

    // Volume
    {"volume", "Volume", "مستوى الصوت"},
    {"volume_management", "Smart volume control", "التحكم الذكي في مستوى الصوت"},
    {"volume_management_note",
     "In automatic mode each track is measured while it plays and loud and quiet audio is levelled toward the target "
     "without passing the output ceiling. In manual mode the volume sliders apply as set.",
     "في الوضع الآلي يقيس DAZARO كل مقطع أثناء تشغيله ويقرّب الأصوات العالية والمنخفضة من المستوى المستهدف دون "
     "تجاوز سقف الإخراج. أما في الوضع اليدوي فتُطبَّق منزلقات الصوت كما ضُبطت."},
    {"volume_control_mode", "Volume control mode", "طريقة التحكم في الصوت"},
    {"volume_mode_manual", "Manual — use volume sliders", "يدوي — باستخدام منزلقات الصوت"},
    {"volume_mode_automatic", "Automatic — level loud and quiet audio", "آلي — موازنة الأصوات العالية والمنخفضة"},
    {"automatic_volume_target", "Target level and output ceiling", "المستوى المستهدف وسقف الإخراج"},

    // Adhan page and behaviour after the Adhan
    {"after_adhan", "Player behaviour after Adhan", "سلوك المشغّل بعد الأذان"},
    {"same_position", "Resume the same track and position", "استئناف المقطع نفسه من الموضع نفسه"},
    {"next_track", "Continue with the next track", "المتابعة بالمقطع التالي"},
    {"stay_paused", "Stay paused after Adhan", "البقاء متوقفاً بعد الأذان"},
    {"resume_note",
     "After the Adhan or a scheduled programme, DAZARO resumes the playlist as chosen under the player behaviour "
     "after Adhan.",
     "بعد الأذان أو البرنامج المجدول يستأنف DAZARO القائمة وفق سلوك المشغّل المختار لما بعد الأذان."},
    {"audio_library", "Audio library", "مكتبة الصوتيات"},
    {"assignment", "Assignment", "التعيين"},
    {"silent", "No Adhan", "بدون أذان"},
    {"random", "Random", "عشوائي"},
    {"preview", "Preview", "تجربة"},
    {"adhan_folders", "Dedicated Adhan folders", "مجلدات الأذان المخصصة"},
    {"adhan_folders_note",
     "Give each prayer its own folder of Adhan recordings and introductions, then choose how its Adhan is picked: "
     "the built-in Adhan, a random file from the folder or one specific file.",
     "خصّص لكل صلاة مجلداً لتسجيلات الأذان ومقدماته، ثم اختر طريقة اختيار أذانها: الأذان المدمج، أو ملف عشوائي من "
     "المجلد، أو ملف محدد."},
    {"prayer_adhan_folder", "Adhan and introduction folder", "مجلد الأذان والمقدمة"},
    {"adhan_playback_mode", "Playback mode", "طريقة التشغيل"},
    {"prayer_folder_contents", "{prayer} tracks — double-click to preview", "مقاطع {prayer} — انقر مرتين للتجربة"},
    {"adhan_preview_note",
     "Double-click a track in a prayer's list to preview it; the stop button ends the preview or an Adhan on air.",
     "انقر مرتين على مقطع في قائمة الصلاة لتجربته، ويوقف زر الإيقاف التجربة أو الأذان الجاري."},
    {"random_from_prayer_folder", "Random from this prayer's folder", "عشوائي من مجلد هذه الصلاة"},
    {"builtin_fajr_adhan", "Built-in Adhan — distinct Fajr", "الأذان المدمج — أذان خاص بالفجر"},
    {"builtin_standard_adhan", "Built-in Adhan for this prayer", "الأذان المدمج لهذه الصلاة"},
    {"builtin_adhan_tooltip", "Built-in offline Adhan — a separate file for this prayer",
     "أذان مدمج يعمل دون اتصال — ملف مستقل لهذه الصلاة"},
    {"specific_adhan", "Specific Adhan", "أذان محدد"},
    {"legacy_specific_adhan", "Selection retained from an earlier version", "اختيار محفوظ من إصدار سابق"},
    {"fajr_adhan_folder", "Fajr Adhan folder", "مجلد أذان الفجر"},
    {"regular_adhan_folder", "Adhan folder for the other prayers", "مجلد أذان بقية الصلوات"},
    {"designated_folder", "Designated folder", "المجلد المخصص"},
    {"clear_folder", "Clear folder", "إلغاء تحديد المجلد"},
    {"fajr_folder_contents", "Fajr Adhan tracks — double-click to preview", "مقاطع أذان الفجر — انقر مرتين للتجربة"},
    {"regular_folder_contents", "Adhan tracks of the other prayers — double-click to preview",
     "مقاطع أذان بقية الصلوات — انقر مرتين للتجربة"},

    // Cities and location
    {"city", "City", "المدينة"},
    {"country", "Country", "الدولة"},
    {"latitude", "Latitude", "خط العرض"},
    {"longitude", "Longitude", "خط الطول"},
    {"timezone", "Time zone", "المنطقة الزمنية"},
    {"elevation", "Elevation (m)", "الارتفاع (م)"},
    {"add_city", "Add city", "إضافة مدينة"},
    {"use_city", "Use city", "اعتماد المدينة"},
    {"special_city_name", "Special city name", "اسم خاص للمدينة"},
    {"search_world_cities", "Search world cities in Arabic or English", "ابحث في مدن العالم بالعربية أو الإنجليزية"},
    {"world_city_count", "Offline database of {count} world cities", "قاعدة محلية تضم {count} مدينة عالمية"},
    {"world_city_results", "{total} cities available — showing {shown}", "{total} مدينة متاحة — المعروض الآن {shown}"},
    {"choose_country", "Country / الدولة", "الدولة / Country"},
    {"choose_region", "Province or State / المحافظة أو المقاطعة", "المحافظة أو المقاطعة / Province or State"},
    {"choose_city", "City / المدينة", "المدينة / City"},
    {"custom_cities_bilingual", "Custom cities — المدن المخصصة", "Custom cities — المدن المخصصة"},
    {"custom_region_bilingual", "Custom entries — الإدخالات المخصصة", "Custom entries — الإدخالات المخصصة"},
    {"bilingual_city_required", "Enter the city and country names in both Arabic and English.",
     "اكتب اسم المدينة والدولة بالعربية والإنجليزية."},

    // Calculation
    {"calculation_method", "Calculation method", "طريقة الحساب"},
    {"madhab", "Asr calculation", "حساب العصر"},
    {"standard", "Shafi/Maliki/Hanbali", "شافعي/مالكي/حنبلي"},
    {"hanafi", "Hanafi", "حنفي"},
    {"high_latitude", "High-latitude rule", "قاعدة خطوط العرض العليا"},
    {"angle_based", "Angle based", "حسب الزاوية"},
    {"middle", "Middle of the night", "منتصف الليل"},
    {"one_seventh", "One seventh", "سُبع الليل"},
    {"none", "No adjustment", "بدون تعديل"},
    {"daylight_saving", "Daylight saving time", "التوقيت الصيفي"},
    {"daylight_saving_automatic", "Automatic from the city time-zone database", "تلقائي من قاعدة المناطق الزمنية للمدينة"},
    {"daylight_saving_force_on", "Force summer time manually (+1 hour)", "فرض التوقيت الصيفي يدوياً (+1 ساعة)"},
    {"daylight_saving_force_off", "Disable summer time — standard time", "إلغاء التوقيت الصيفي — التوقيت القياسي"},
    {"adjustments", "Minute adjustments", "تعديل المواقيت بالدقائق"},
    {"calculation_note",
     "Duver are calculated estimates. Compare them with your local religious authority and use minute adjustments "
     "when needed.",
     "المواقيت تقديرات حسابية؛ قارنها بمواقيت الجهة الدينية المعتمدة في بلدك واستخدم تعديل الدقائق عند الحاجة."},
    {"method_mwl", "Muslim World League", "رابطة العالم الإسلامي"},
    {"method_isna", "Islamic Society of North America", "الجمعية الإسلامية لأمريكا الشمالية"},
    {"method_egypt", "Egyptian General Authority of Survey", "الهيئة المصرية العامة للمساحة"},
    {"method_umm_al_qura", "Umm al-Qura University", "جامعة أم القرى"},
    {"method_karachi", "University of Islamic Sciences, Karachi", "جامعة العلوم الإسلامية - كراتشي"},
    {"method_tehran", "Institute of Geophysics, Tehran", "معهد الجيوفيزياء - طهران"},
    {"method_jafari", "Jafari - Leva Institute", "الجعفري - معهد لِوا"},
    {"method_kuwait", "Kuwait", "الكويت"},
    {"method_qatar", "Qatar", "قطر"},
    {"method_singapore", "Singapore", "سنغافورة"},
    {"method_custom", "Custom angles", "زوايا مخصصة"},
    {"custom_fajr", "Fajr angle", "زاوية الفجر"},
    {"custom_isha", "Isha angle", "زاوية العشاء"},

    // Time-difference calculator
    {"from_prayer", "From prayer", "من صلاة"},
    {"to_prayer", "To prayer", "إلى صلاة"},
    {"difference", "Difference", "الفرق"},
    {"hours_minutes", "{hours} hours and {minutes} minutes", "{hours} ساعة و{minutes} دقيقة"},

    // Manual prayer times and printing
    {"edit_print_prayer_times", "Edit and print a full month", "تحرير وطباعة شهر كامل"},
    {"print_prayer_times", "Print prayer times", "طباعة المواقيت"},
    {"calculated_times_source", "Times calculated by DAZARO from the selected city and method",
     "مواقيت يحسبها DAZARO من المدينة وطريقة الحساب المختارتين"},
    {"manual_times_source", "Manual times pasted for today", "مواقيت يدوية ملصقة لليوم"},
    {"monthly_calculated_times_source", "Daily calculation using the saved city, method, and minute adjustments",
     "حساب يومي بالمدينة وطريقة الحساب وتعديلات الدقائق المحفوظة"},
    {"paste_prayer_times", "Paste a full day's prayer times", "لصق مواقيت يوم كامل"},
    {"paste_prayer_times_note",
     "Paste Fajr, Sunrise, Dhuhr, Asr, Maghrib and Isha in HH:MM format, with labels or as six ordered lines. The "
     "pasted times apply only to today; automatic calculation returns tomorrow.",
     "الصق مواقيت الفجر والشروق والظهر والعصر والمغرب والعشاء بصيغة HH:MM، مع أسمائها أو في ستة أسطر مرتبة. "
     "تسري المواقيت الملصقة على اليوم الحالي فقط، ويعود الحساب الآلي غداً."},
    {"prayer_times_placeholder",
     "Fajr 05:10\nSunrise 06:30\nDhuhr 12:15\nAsr 15:40\nMaghrib 18:05\nIsha 19:25",
     "الفجر 05:10\nالشروق 06:30\nالظهر 12:15\nالعصر 15:40\nالمغرب 18:05\nالعشاء 19:25"},
    {"apply_for_today", "Use for today", "اعتماد لليوم الحالي"},
    {"return_to_calculated", "Return to calculated times", "العودة إلى المواقيت المحسوبة"},
    {"manual_times_active", "Manual times active: {city} — {day}", "مواقيت يدوية نشطة: {city} — {day}"},
    {"manual_times_expired", "The manual schedule for {day} has expired; calculated times are active.",
     "انتهت مواقيت يوم {day}؛ المواقيت المحسوبة نشطة الآن."},
    {"calculated_times_active", "Automatically calculated times are active", "المواقيت المحسوبة آلياً نشطة"},
    {"invalid_prayer_times", "The times could not be read. Enter six valid times from Fajr through Isha.",
     "تعذّر قراءة المواقيت. أدخل ستة أوقات صحيحة من الفجر إلى العشاء."},
    {"prayer_times_order_error", "Duver must be strictly ordered from Fajr through Isha.",
     "يجب أن تكون المواقيت مرتبة زمنياً من الفجر حتى العشاء دون تكرار."},
    {"manual_times_saved", "The pasted prayer times are active for today.", "تم اعتماد المواقيت الملصقة لليوم الحالي."},
    {"calculated_times_restored", "Automatically calculated prayer times were restored.", "عادت المواقيت المحسوبة آلياً."},

    // Timeline, scheduled groups and sequences
    {"daily_audio_plan", "Daily audio broadcast plan", "خطة البث الصوتي اليومية"},
    {"start_from", "Plan from", "بداية الخطة من"},
    {"timeline", "Track and prayer timeline", "الخط الزمني للمقاطع والصلوات"},
    {"track_or_event", "Track or event", "المقطع أو الحدث"},
    {"duration", "Duration", "المدة"},
    {"starts", "Starts", "البداية"},
    {"ends", "Ends", "النهاية"},
    {"unfilled_time", "Time not covered by a track", "وقت غير مغطّى بمقطع"},
    {"unknown_duration",
     "Some file durations could not be read; the timeline will remain approximate until those files are replaced or "
     "checked.",
     "تعذّر تحديد مدة بعض الملفات؛ لن يكون حساب الخط الزمني دقيقاً حتى تُستبدل أو تُفحص."},
    {"segment_summary", "{start} → {end} | span {interval} | scheduled {covered} | remaining {remaining}",
     "من {start} إلى {end} | المدة {interval} | المجدول {covered} | المتبقي {remaining}"},
    {"fixed_clips", "Scheduled audio groups — ten or more groups with an independent folder each",
     "مجموعات الصوت المجدولة — عشر مجموعات أو أكثر لكل منها مجلد مستقل"},
    {"scheduled_group_name", "Group name", "اسم المجموعة"},
    {"scheduled_group_name_hint", "Example: Morning programme or 10 o'clock lesson", "مثال: برنامج الصباح أو درس الساعة العاشرة"},
    {"scheduled_group_default", "Scheduled group {number}", "المجموعة المجدولة {number}"},
    {"scheduled_groups_capacity", "Groups in use: {count} — you may add more than 10",
     "المجموعات المستخدمة: {count} — يمكنك إضافة أكثر من 10"},
    {"scheduled_groups_status", "{groups} scheduled groups | {folders} independent folders | {files} audio files",
     "{groups} مجموعة مجدولة | {folders} مجلد مستقل | {files} ملف صوتي"},
    {"choose_fixed_file", "Choose the clip to play at the scheduled time", "اختر المقطع الذي يعمل في الوقت المجدول"},
    {"choose_group_folder", "Choose this scheduled group's own folder", "اختر المجلد الخاص بهذه المجموعة المجدولة"},
    {"browse", "Choose file", "اختيار ملف"},
    {"add_fixed", "Add fixed time", "إضافة موعد ثابت"},
    {"fixed_badge", "fixed", "ثابت"},
    {"interrupted", "Interrupted at fixed time", "يتوقف عند الموعد الثابت"},
    {"fixed_added", "Fixed clip added at {time}", "أُضيف المقطع الثابت عند {time}"},
    {"fixed_due", "Fixed clip time: {name}", "حان موعد المقطع الثابت: {name}"},
    {"select_audio_first", "Choose an audio file first.", "اختر ملفاً صوتياً أولاً."},
    {"schedule_type", "Schedule type", "نوع الجدولة"},
    {"clock", "Fixed clock time", "وقت ثابت حسب الساعة"},
    {"before_prayer", "Before Adhan", "قبل أذان"},
    {"after_prayer", "After Adhan", "بعد أذان"},
    {"prayer_reference", "Rodiri", "الصلاة"},
    {"offset_minutes", "Minutes", "الدقائق"},
    {"minutes_short", "min", "دقيقة"},
    {"broadcast_folder", "Sequential broadcast folder", "مجلد البث التسلسلي"},
    {"choose_folder", "Choose folder", "اختيار المجلد"},
    {"restart_sequence", "Restart from the first clip", "إعادة البدء من المقطع الأول"},
    {"restart_all_sequences", "Restart every group from its first clip", "إعادة جميع المجموعات إلى المقطع الأول"},
    {"single_file", "Specific audio file", "ملف صوتي محدد"},
    {"folder_sequence", "Next clip from folder", "المقطع التالي من المجلد"},
    {"folder_random", "Random clip from folder", "مقطع عشوائي من المجلد"},
    {"next_clip", "next", "التالي"},
    {"sequence_status", "Folder: {count} clips | next: {next} | estimated coverage: {days} days",
     "المجلد: {count} مقطع | التالي: {next} | تغطية تقديرية: {days} يوم"},
    {"empty_broadcast_folder", "Choose a broadcast folder containing audio files first.",
     "اختر مجلد بث يحتوي على ملفات صوتية أولاً."},
    {"no_next_file", "None", "لا يوجد"},

    // Dates and Hijri
    {"gregorian_date", "Gregorian date: {date}", "التاريخ الميلادي: {date}"},
    {"hijri_date", "Hijri date: {date}", "التاريخ الهجري: {date}"},
    {"hijri_management", "Hijri date management", "إدارة التاريخ الهجري"},
    {"hijri_management_note",
     "The Hijri date is calculated automatically. When it differs from the local announcement, correct it by whole "
     "days or enter the date manually.",
     "يُحسب التاريخ الهجري تلقائياً، وإذا خالف الإعلان المحلي فصحّحه بعدد من الأيام أو أدخل التاريخ يدوياً."},
    {"hijri_mode", "Hijri date mode", "طريقة التاريخ الهجري"},
    {"hijri_automatic", "Automatic calculation", "حساب تلقائي"},
    {"hijri_adjustment", "Local correction in days", "تصحيح محلي بالأيام"},
    {"hijri_manual", "Enter Hijri date manually", "إدخال التاريخ الهجري يدوياً"},
    {"manual_hijri_date", "Day, month, year", "اليوم، الشهر، السنة"},
    {"return_hijri_automatic", "Return to automatic calculation", "العودة إلى الحساب التلقائي"},
    {"manual_badge", "manual", "يدوي"},
    {"days_short", "day(s)", "يوم"},

    // Appearance: theme, prayer-card colours and clock
    {"interface_theme", "Interface colour theme", "لون واجهة البرنامج"},
    {"theme_emerald", "Emerald", "زمردي"},
    {"theme_blue", "Blue", "أزرق"},
    {"theme_burgundy", "Burgundy", "عنّابي"},
    {"theme_violet", "Violet", "بنفسجي"},
    {"theme_graphite", "Graphite", "رمادي داكن"},
    {"prayer_card_colours", "Rodiri card colours", "ألوان نافذة الصلاة"},
    {"gradient_start_colour", "Gradient start colour", "لون بداية التدرّج"},
    {"gradient_end_colour", "Gradient end colour", "لون نهاية التدرّج"},
    {"gradient_preview", "Gradient preview", "معاينة التدرّج"},
    {"swap_gradient_colours", "Reverse the two colours", "عكس اتجاه اللونين"},
    {"gradient_colours_must_differ", "Choose two different colours so the gradient remains visible.",
     "اختر لونين مختلفين ليظهر التدرّج بوضوح."},
    {"clock_font", "Clock font", "خط الساعة"},
    {"clock_size", "Clock size", "حجم الساعة"},
    {"clock_color", "Clock colour", "لون الساعة"},
    {"clock_digits", "Digit style", "شكل الأرقام"},
    {"clock_format", "Clock format", "نظام الساعة"},
    {"arabic_digits", "Arabic digits ١٢٣", "أرقام عربية ١٢٣"},
    {"english_digits", "English digits 123", "أرقام إنجليزية 123"},
    {"clock_24_hour", "24-hour format", "نظام 24 ساعة"},
    {"clock_12_hour", "12-hour format", "نظام 12 ساعة"},
    {"restore_default", "Restore default design", "استعادة التصميم الافتراضي"},

    // Settings page: general, files and factory reset
    {"language", "Language", "اللغة"},
    {"arabic", "العربية", "العربية"},
    {"english", "English", "English"},
    {"save", "Save", "حفظ"},
    {"saved", "Settings saved", "حُفظت الإعدادات"},
    {"error", "Error", "خطأ"},
    {"settings_not_saved", "Settings cannot be saved in {folder}: {reason}",
     "تعذّر حفظ الإعدادات في {folder}: {reason}"},
    {"saves_failed_while_open", "{count} more saves failed while this message was open.",
     "فشل الحفظ {count} مرة أخرى أثناء عرض هذه الرسالة."},
    {"confirm", "Confirm", "تأكيد"},
    {"file_missing", "File not found", "الملف غير موجود"},
    {"audio_files", "Audio files", "ملفات الصوت"},
    {"all_supported", "Supported audio (*.mp3 *.wav *.ogg *.flac *.m4a *.aac *.wma)",
     "الصوت المدعوم (*.mp3 *.wav *.ogg *.flac *.m4a *.aac *.wma)"},
    {"factory_reset_title", "Factory reset", "إعادة ضبط المصنع"},
    {"factory_reset_note",
     "Factory reset clears every arrangement and setting and restarts the program as on its first run. An emergency "
     "copy of the current settings is kept first.",
     "تمسح إعادة ضبط المصنع جميع الترتيبات والإعدادات وتعيد تشغيل البرنامج كما في أول تشغيل له، بعد الاحتفاظ بنسخة "
     "طوارئ من الإعدادات الحالية."},
    {"factory_reset_button", "Clear every arrangement and factory reset", "مسح جميع الترتيبات وإعادة ضبط المصنع"},
    {"factory_reset_confirmation",
     "This clears every playlist arrangement, folder, schedule, city and custom setting, then restarts DAZARO with "
     "factory defaults. Continue?",
     "سيتم مسح جميع ترتيبات التشغيل والمجلدات والجداول والمدن والإعدادات المخصصة، ثم يعاد تشغيل DAZARO بالحالة "
     "الافتراضية. هل تريد المتابعة؟"},
    {"factory_reset_completed",
     "Factory reset is complete and an emergency copy of the previous settings was saved. DAZARO will restart now.",
     "اكتملت إعادة ضبط المصنع وحُفظت نسخة طوارئ من الإعدادات السابقة. سيُعاد تشغيل DAZARO الآن."},

    // Computer power scheduler
    {"power_scheduler", "Computer power and wake scheduler", "جدولة طاقة الحاسوب وإيقاظه"},
    {"power_scheduler_note",
     "Shut down, sleep, hibernate or wake the computer at a fixed time or after a countdown. A target missed by more "
     "than ten minutes is cancelled for safety.",
     "أوقف تشغيل الحاسوب أو ضعه في وضع السكون أو الإسبات أو أيقظه في وقت محدد أو بعد عدّ تنازلي. ويُلغى الموعد الذي "
     "فات بأكثر من عشر دقائق حفاظاً على الأمان."},
    {"power_action", "Action", "الإجراء"},
    {"power_schedule_mode", "Schedule method", "طريقة الجدولة"},
    {"power_fixed_time", "Computer-clock time", "الوقت حسب ساعة الحاسوب"},
    {"power_countdown", "Countdown", "العد التنازلي"},
    {"hours_short", "hr", "ساعة"},
    {"schedule_power_action", "Save and enable schedule", "حفظ الموعد وتفعيله"},
    {"cancel_power_action", "Cancel power schedule", "إلغاء موعد الطاقة"},
    {"power_action_shutdown", "Shut down computer", "إيقاف تشغيل الحاسوب"},
    {"power_action_sleep", "Sleep", "السكون"},
    {"power_action_hibernate", "Hibernate", "الإسبات"},
    {"power_action_wake", "Wake computer", "إيقاظ الحاسوب"},
    {"power_mode_clock", "Fixed time", "وقت محدد"},
    {"power_mode_countdown", "After a duration", "بعد مدة"},
    {"power_countdown_required", "Choose a duration of at least one minute.", "اختر مدة لا تقل عن دقيقة واحدة."},
    {"power_schedule_confirm", "“{action}” will run at {time}. Enable this schedule?",
     "سيتم تنفيذ «{action}» في {time}. هل تريد تفعيل هذا الموعد؟"},
    {"power_schedule_saved", "The power schedule was saved and enabled.", "حُفظ موعد الطاقة وتم تفعيله."},
    {"power_schedule_cancelled", "The power schedule was cancelled.", "أُلغي موعد الطاقة."},
    {"power_schedule_missed", "The target was missed by more than ten minutes, so the action was cancelled for safety.",
     "فات الموعد بأكثر من عشر دقائق، لذلك أُلغي الإجراء حفاظاً على الأمان."},
    {"power_status_none", "No power action is scheduled.", "لا يوجد موعد طاقة مفعّل."},
    {"power_status_scheduled", "{action} — {time} — remaining {remaining}", "{action} — {time} — المتبقي {remaining}"},
    {"power_status_executing", "Executing the power action now…", "يُنفّذ إجراء الطاقة الآن…"},

    // Hourly chime
    {"hourly_chime", "Independent hourly chime", "تنبيه الساعة المستقل"},
    {"hourly_chime_note",
     "Five short tones during the final five seconds, followed by one longer tone on the hour. This option is "
     "independent of playlists and Adhan.",
     "خمس نغمات قصيرة خلال الثواني الخمس الأخيرة، تليها نغمة أطول عند تمام الساعة. هذا الخيار مستقل عن قوائم التشغيل "
     "والأذان."},
    {"enable_hourly_chime", "Enable hourly chime", "تفعيل تنبيه الساعة"},
    {"chime_volume", "Chime level", "مستوى التنبيه"},
    {"test_short_chime", "Test short tone", "تجربة النغمة القصيرة"},
    {"test_long_chime", "Test on-the-hour tone", "تجربة نغمة تمام الساعة"},

    // Audio fault recovery
    {"audio_recovery", "Automatic audio broadcast recovery", "الاستعادة التلقائية للبث الصوتي"},
    {"audio_recovery_note",
     "When a file cannot be played, the broadcast moves past it at once, the file is handled by the chosen action and, "
     "when enabled, the lost airtime is filled from the separator folder.",
     "إذا تعذّر تشغيل ملف تجاوزه البث فوراً، ويُعامَل الملف بالإجراء المختار، ويُملأ وقت البث الضائع من مجلد الفواصل "
     "عند تفعيل التعويض."},
    {"event_recovered_after_restart", "The event was recovered at its correct position after restart: {name}",
     "استُعيد الحدث بعد إعادة التشغيل من موضعه الصحيح: {name}"},
    {"damaged_file_action", "Damaged-file action", "إجراء الملف المعطوب"},
    {"fault_action_quarantine", "Safe quarantine (recommended)", "عزل آمن (موصى به)"},
    {"fault_action_skip_only", "Skip and blacklist only", "التجاوز والاستبعاد فقط"},
    {"fault_action_delete", "Permanently delete", "حذف نهائي"},
    {"enable_compensation", "Automatically fill the airtime gap from the separator folder",
     "ملء فجوة وقت البث تلقائياً من مجلد الفواصل"},
    {"quarantine_folder", "Quarantined files folder", "مجلد الملفات المعزولة"},
    {"damaged_file_recovered", "Recovered from damaged file {name}; compensation: {filler}",
     "تم تجاوز الملف المعطوب {name}؛ التعويض: {filler}"},
    {"no_compensation_needed", "none required", "لا حاجة إلى تعويض"},
};

// The decoded form of the rows. The lists run in parallel: position n in the key list, in the
// English list and in the Arabic list belongs to the same row, and the index maps a key to that n.
// For instance "app_name" is position 0, "app_subtitle" 1 and "dashboard" 2. Any change that adds
// to or removes from one list has to do the same to the others, or keys would fetch texts of a
// different row.
struct Catalogues {
    // Kept beside the index because a QHash has no defined order. This list preserves the order of
    // the rows, which is what TextCatalogue::keys() hands out.
    QStringList keys;
    // Holds positions rather than texts, so one hash serves both languages. Its values stay within
    // the lists because they are taken from the size of the key list while the tables are built
    // and nothing changes them later.
    QHash<QString, qsizetype> index;
    // Slot 0 is English and slot 1 is Arabic. A TextCatalogue picks its slot through its column,
    // so EN has to carry 0 and AR 1; swapping the two here without changing the columns would
    // exchange the languages of the whole interface.
    QStringList texts[2];
};

// Gives access to the one set of tables, building them on the first call. Everything in this
// source that needs a catalogue text or key goes through here, so there is no separate set-up call
// to remember. The returned reference stays valid until static objects are destroyed at program
// exit, which is why keys() can pass on a reference to its list.
const Catalogues& catalogues() {
    // A function-local static is initialised once, when control first reaches it, and the language
    // makes other threads that arrive meanwhile wait for the result. Being built on demand, the
    // tables are also available to an initialiser in another source that asks for a text before
    // this one's turn; a namespace-level object would not promise that. The row array needs no
    // run-time initialisation, so it can be read that early.
    static const Catalogues tables = [] {
        Catalogues built;
        // Walks the rows in source order, and each pass adds one entry to each of the three lists,
        // which keeps them equally long. A condition that skips a row has to come before the first
        // append, so that the row is left out of the lists and the index together.
        for (const CatalogueRow& row : CATALOGUE) {
            const QString key = QString::fromLatin1(row.key);
            // The size is read before the key is appended, so it is the position the key is about
            // to take: 0 for the first row, 1 for the second. With the two statements exchanged
            // the positions would be one too high, and the last key would point past the end of
            // the lists. Inserting a key a second time replaces its position, so with a repeated
            // key the later row would win while the key list and size() counted both.
            built.index.insert(key, built.keys.size());
            built.keys << key;
            // These two appends decide which language each slot holds, and they must agree with
            // the columns of EN and AR. Decoding once here means that later lookups only copy a
            // QString, which shares its data instead of duplicating the characters.
            built.texts[0] << QString::fromUtf8(row.en);
            built.texts[1] << QString::fromUtf8(row.ar);
        }
        // The finished tables become a const object, so from here on there are only readers.
        // Concurrent lookups need no lock for that reason; a feature that changed texts at run
        // time would have to bring its own synchronisation.
        return built;
    }();
    return tables;
}

// The catalogue's or core row's text, or nullopt when that table lacks the key.
std::optional<QString> catalogue_text(const TextCatalogue& catalogue, const QString& key) {
    // The first lookup of the run pays for decoding all rows; later ones get the existing tables
    // back. Binding by reference matters, since a copy of the struct would touch the shared data
    // of four containers on each lookup.
    const Catalogues& tables = catalogues();
    // One hash lookup serves either language, because the position found does not depend on the
    // column. The iterator is kept so that the position can be read below without searching a
    // second time.
    const auto found = tables.index.constFind(key);
    // The empty optional means that the key is unknown, which differs from a key whose text is
    // empty. The callers rely on this: tr() moves on to its next source only for an unknown key
    // and shows an empty text as it is.
    if (found == tables.index.constEnd()) return std::nullopt;
    // The column has to be 0 or 1, the bounds of the array, and it is not checked here. The
    // position needs no check, as it was recorded while the same lists were filled. For example
    // "dashboard" has position 2, which gives "Home" from slot 0 and the Arabic word beside it
    // from slot 1.
    return tables.texts[catalogue.column][found.value()];
}

// Looks in the requested language alone and reports a missing key as nullopt, leaving the fallback
// to tr(). The codes are compared exactly, so only "ar" and "en" reach the two full catalogues;
// "EN" or "en_GB" would be searched in the core table like any other language. If a third language
// is to get a full column, it needs a branch here as well as a slot in the tables.
std::optional<QString> own_text(const QString& language, const QString& key) {
    // This returns at once even when the key is missing, so an Arabic lookup does not consult the
    // core table. Since both catalogues share one index, a key that is missing for Arabic is
    // missing for English too.
    if (language == u"ar") return catalogue_text(AR, key);
    if (language == u"en") return catalogue_text(EN, key);
    // The row is a map from key to text that belongs to the core table; it is only read here and
    // must not be deleted. Its keys need not match those of the catalogues, so a language can have
    // a row and still lack the wanted key.
    const QHash<QString, QString>* row = CORE_TRANSLATIONS.row(language);
    // A null row means that the language has no core texts. It has to be tested before the lookup
    // below dereferences it. An unknown code is treated exactly like a missing key, so the user
    // sees English rather than an error.
    if (row == nullptr) return std::nullopt;
    const auto found = row->constFind(key);
    // This is the ordinary case for a language that translates only part of the texts: the
    // interface then mixes its own words with English ones, key by key. An entry that is present
    // but empty passes this test and is shown empty.
    if (found == row->constEnd()) return std::nullopt;
    // Returns the text by value, so the caller can fill or change its copy without touching the
    // core table.
    return found.value();
}

// Turns one placeholder value into text. Floating-point values take a path of their own, and
// everything else uses the conversion built into QVariant: the integer 12 becomes "12" and a
// QString stays as it is. An empty variant, or a type QVariant cannot turn into text, gives an
// empty string, so the placeholder disappears from the sentence without an error.
QString value_text(const QVariant& value) {
    // The stored type is asked for, not whether a conversion is possible. QVariant can convert an
    // integer or a numeric string to double as well, and testing for that would send counts and
    // names that look like numbers through the formatting of real numbers.
    const int type = value.metaType().id();
    // Both floating-point types go to real_text() so that real numbers have one spelling wherever
    // a text is filled. A float is widened to double first, which keeps its exact value but can
    // reveal its rounding: 0.1f arrives as roughly 0.1000000015. Pass doubles where the printed
    // digits matter.
    if (type == QMetaType::Double || type == QMetaType::Float) return real_text(value.toDouble());
    return value.toString();
}

// Replaces each {name} in a text by its value in a single pass from left to right. For "Track
// {current} of {total}" with current 3 and total 12 the result is "Track 3 of 12". A lone brace is
// a ValueError and a name without a value is a LookupError; in both cases the partial result is
// dropped. Values that no placeholder uses are ignored, so one map can serve translations that
// mention different names. There is no escape for a literal brace.
QString fill_placeholders(const QString& text, const QVariantMap& values) {
    QString result;
    // Only a first estimate that saves reallocations in the usual case. The result may end up
    // longer or shorter than the template, and QString grows by itself when the values need more
    // room.
    result.reserve(text.size());
    qsizetype i = 0;
    // At the top of the loop i stands outside any placeholder, and everything before it has
    // already been copied or replaced. Each branch either moves i forward or throws, so the loop
    // ends. An empty text skips the loop and gives an empty result.
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'{') {
            // The search begins just after the opening brace and takes the nearest closing one, so
            // placeholders cannot be nested. When the opening brace is the last character the
            // search starts at the end of the text and finds nothing, which leads to the error
            // below.
            const qsizetype close = text.indexOf(u'}', i + 1);
            // An opening brace that is not closed means the template itself is wrong, whatever the
            // values are, hence ValueError and not LookupError. The whole text goes into the
            // message, which lets a maintainer find the row or the translation it came from.
            if (close < 0) throw ValueError(QStringLiteral("single '{' encountered in text: %1").arg(text));
            // The name is everything between the braces, without trimming or format options. In
            // "Track {current} of {total}" the first brace is at 6 and its partner at 14, so 14 -
            // 6 - 1 = 7 characters are taken from position 7: "current". By the same rule "{ name
            // }" asks for a key with spaces, "{}" for an empty key, and "{{a}}" for the key "{a".
            const QString name = text.mid(i + 1, close - i - 1);
            const auto found = values.constFind(name);
            // A name the caller did not supply stops the filling instead of leaving a gap or raw
            // braces in the sentence. Renaming a placeholder therefore means changing the English
            // text, its translations and the map built by the caller together.
            if (found == values.constEnd()) {
                // The message carries both the name and the text. They are passed in one arg()
                // call on purpose: the two are inserted in the same step, so a percent sign
                // followed by a digit inside the name is not mistaken for the second marker, as it
                // could be with chained calls.
                throw LookupError(QStringLiteral("no value for placeholder '%1' in text: %2").arg(name, text));
            }
            // The value goes straight to the result and is not scanned again. A track named
            // "{live}.mp3" thus appears as written in "Fixed clip time: {name}", where replacing
            // inside the finished string would look for a value called live and throw.
            result += value_text(found.value());
            // Continues behind the closing brace, so that brace does not reach the branch for
            // stray ones. In the example above i goes from 6 to 15, the space before "of". Two
            // placeholders without anything between them work too, since i then stands on the next
            // opening brace.
            i = close + 1;
        } else if (c == u'}') {
            // The closing brace of a complete placeholder has been skipped by this point, so one
            // met here has no partner. It is reported instead of copied because it usually marks a
            // placeholder whose opening brace was lost in translation. A doubled brace fails in
            // the same way at its first character.
            throw ValueError(QStringLiteral("single '}' encountered in text: %1").arg(text));
        } else {
            // Copies one UTF-16 unit at a time. Characters beyond the basic range, such as the red
            // circle in expected_track, take two units; both are copied in order by two passes and
            // stay intact. Neither half can equal a brace, so testing single units is enough.
            result += c;
            ++i;
        }
    }
    return result;
}

}  // namespace

// Lists the keys in row order. The column plays no part, so EN and AR return the very same list,
// and comparing their keys says nothing about whether a translation is filled in. The reference
// points into the shared static tables; it need not be copied for its lifetime's sake.
const QStringList& TextCatalogue::keys() const {
    return catalogues().keys;
}

// Counts rows, which is the same number for both catalogues. An empty text still counts, because
// its row exists.
qsizetype TextCatalogue::size() const {
    return catalogues().keys.size();
}

// Answers for the key alone and gives the same result for either catalogue. It is the way to tell
// an unknown key from an empty text, which text() does not distinguish. Keys that exist only in
// the core table are not found here.
bool TextCatalogue::contains(const QString& key) const {
    return catalogues().index.contains(key);
}

// Returns the raw text of this one catalogue with its placeholders untouched, and an empty string
// for an unknown key. Unlike tr() it does not fall back to English or to the key, which makes it
// suited to inspecting a catalogue and less so to showing a text to the user.
QString TextCatalogue::text(const QString& key) const {
    return catalogue_text(*this, key).value_or(QString());
}

// The lookup meant for display. A key missing in the requested language is taken from English, and
// one unknown there as well is shown as itself, so a forgotten row is visible on screen without
// stopping the program. Asking for hours_minutes in a language whose core row lacks it, with hours
// 2 and minutes 5, gives "2 hours and 5 minutes". Errors can arise only from filling in values,
// and they pass through to the caller.
QString tr(const QString& language, const QString& key, const QVariantMap& values) {
    // The arguments of value_or() are evaluated before the call, so the English lookup runs even
    // when the language has its own text; that costs one more hash search but does not alter the
    // result. The nesting sets the order of preference: own text, English, key. For "ar" and "en"
    // the English step finds nothing new, as the two share their keys.
    QString text = own_text(language, key).value_or(catalogue_text(EN, key).value_or(key));
    // Without values the text is returned unchecked, braces included. A caller can obtain a
    // template this way, but one that forgets its values shows "{name}" to the user instead of
    // getting an exception. Removing this shortcut would make such calls throw a LookupError.
    if (values.isEmpty()) return text;
    // Also reached when the text is only the key standing in for a missing row. A key without
    // braces passes through unchanged and the values go unused, so supplying values does not turn
    // an unknown key into an error.
    return fill_placeholders(text, values);
}

// Collects the names between braces in the order of the text, cutting them out by the same rule as
// fill_placeholders(), which makes the result fit for checking a translation against its English
// text or against a map of values. For content_gap_today it gives "day" and "reason". A name used
// twice is listed twice, and a text without placeholders gives an empty list. Broken braces do not
// throw here, so a complete list is no proof that the text can be filled.
QStringList placeholder_names(const QString& text) {
    QStringList names;
    // The first position not yet examined. It moves only past complete placeholders, so the text
    // between them is searched once for an opening brace and not looked at again.
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'{', from);
        // The normal end of the scan: no further opening brace. This also covers an empty text and
        // a placeholder at the very end, where the search starts at the length of the text and
        // finds nothing. Closing braces without a partner are passed over unnoticed, whereas
        // filling the same text would throw.
        if (open < 0) break;
        const qsizetype close = text.indexOf(u'}', open + 1);
        // An opening brace that is not closed ends the scan quietly, and the names found before it
        // are kept. No complete placeholder can follow, since that would need a closing brace
        // further on, and the search has just found none.
        if (close < 0) break;
        // Subtracting 1 leaves out the opening brace: for "{day}" at position 0 the braces are at
        // 0 and 4, so 4 - 0 - 1 = 3 characters are taken from position 1. Spaces and an empty name
        // are kept as they are, because the filling would look for exactly that key.
        names << text.mid(open + 1, close - open - 1);
        // Resumes behind the closing brace, as the filling does. Resuming just after the opening
        // brace instead would give a different reading of "{a{b}": here it is the single name
        // "a{b", the key the filling would ask for, and not a further name "b".
        from = close + 1;
    }
    return names;
}

}  // namespace raravu_rarive
