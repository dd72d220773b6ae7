/*
 * Builds the operating guide as one HTML document held in a QString. Two fixed texts, Arabic and
 * English, are stored ready-made; guide_html picks one by language, writes a style sheet around
 * the theme's two colours and places the block from upgrade_guide ahead of the text. The texts and
 * the style sheet meet only through tag and class names, so renaming a class such as important
 * means changing both texts and the sheet. The header must be included before the two strings are
 * defined: its extern declarations give them external linkage, which a const at namespace scope
 * would otherwise lack.
 */
#include "raravu_rarive/window/guide_content.h"

#include "raravu_rarive/window/guide_upgrade.h"

namespace raravu_rarive {

// The raw literal ends at the first closing parenthesis directly followed by a double quote, so
// the text may hold line breaks, parentheses and quoted attributes as they are, but never those
// two characters together. QStringLiteral lays the text out as UTF-16 at compile time, so the
// compiler must read this source as UTF-8 or the Arabic comes out garbled. Chapter numbers are
// typed into the headings, while steps in ordered lists are numbered by whatever shows the HTML: a
// new step needs no renumbering, a new chapter does, here and in GUIDE_ENGLISH. The right-to-left
// direction is not marked here; guide_html sets it.
const QString GUIDE_ARABIC = QStringLiteral(R"(
<h1>دليل دازارو في مواقيت الصلاة وإدارة البثّ الصوتي الآلي</h1>
<p class="lead">دورة عملية خطوة بخطوة لإعداد مواقيت الصلاة وتشغيل البث الصوتي والأذانات والبرامج المجدولة.</p>

<h2>1 — البدء للمرة الأولى</h2>
<ol>
<li>افتح <b>المدن</b> واختر الدولة، ثم المحافظة أو المقاطعة، ثم المدينة.</li>
<li>اضغط <b>استخدام المدينة</b>: تتغير مواقيت الصلاة والمنطقة الزمنية للمدينة فورًا.</li>
<li>من <b>الإعدادات</b> اختر طريقة الحساب والمذهب وقاعدة خطوط العرض العليا.</li>
<li>اترك <b>التوقيت الصيفي والشتوي</b> على الوضع التلقائي حيث تعتمده الدولة رسميًا، ولا تستخدم التوقيت الصيفي أو الشتوي اليدوي إلا لتصحيح بيانات المدينة.</li>
<li>قارن المواقيت بالجهة الدينية المحلية، واستخدم تعديل الدقائق عند الحاجة.</li>
</ol>
<div class="important">البرامج المجدولة بساعة ثابتة تتبع ساعة Windows، أما المرتبطة بالصلاة فتتبع مواقيت المدينة المختارة.</div>

<h2>2 — صفحات الصوت والمكسر</h2>
<ul>
<li><b>التشغيل الآن:</b> القائمة اليومية وأزرار التشغيل والجدول الزمني.</li>
<li><b>البث العام، يوم الجمعة، المناسبات الخاصة:</b> صفحات مستقلة للمحتوى والفواصل والبرامج المجدولة.</li>
<li><b>مواعيد التشغيل والبث:</b> فترات البث اليومية والأسبوعية.</li>
<li><b>إنشاء القوائم:</b> طريقة الإنشاء، وإعادة الإنشاء بعد تجهيز المصادر والمواعيد.</li>
<li><b>الأذكار اليومية:</b> مجلدات الصباح والمساء والليل مع عرض محتوياتها.</li>
<li><b>مكسر الصوت والبث المباشر:</b> مستويات القنوات والمعالجة الديناميكية والتنسيقات المحفوظة ووضع LIVE.</li>
</ul>

<h2>3 — إعداد قائمة التشغيل العادية</h2>
<ol>
<li>افتح <b>التشغيل الآن</b>.</li>
<li>يضيف زر <b>إضافة ملفات</b> ملفات مفردة، ويضيف زر <b>إضافة مجلد</b> مجموعة كاملة.</li>
<li>تُفحص المجلدات الفرعية المتداخلة كلها مهما كان عمقها، ويُضاف كل ملف مرة واحدة فقط.</li>
<li>اسحب الصفوف لإعادة ترتيبها، وانقر مرتين لتشغيل مقطع.</li>
<li>يحمل الصف المُذاع تدرّجًا بعرض الصف كله مع شريط تقدّم، ويحدّد مستطيل أزرق المقطع التالي، وتتحرك القائمة لتبقي الصف المُذاع ظاهرًا.</li>
</ol>
<h3>ما معنى «تكرار القائمة كلها» و«ترتيب عشوائي»؟</h3>
<ul>
<li><b>تكرار القائمة كلها:</b> يبدأ من المقطع الأول من جديد بعد المقطع الأخير.</li>
<li><b>تكرار المقطع الحالي:</b> يعيد المقطع نفسه.</li>
<li><b>عدم التكرار:</b> يتوقف بعد المقطع الأخير.</li>
<li><b>ترتيب عشوائي:</b> يختار المقطع التالي عشوائيًا.</li>
</ul>
<div class="tip">يطفئ البث اليومي الآلي الترتيب العشوائي اليدوي، لأن قائمته مدوّرة ومرتبة مسبقًا.</div>

<h2>4 — إنشاء البث اليومي الآلي</h2>
<ol>
<li>فعّل <b>نظام قوائم التشغيل اليومية</b>.</li>
<li>أضف مجلدات المصادر العامة، ومجلدات الجمعة المستقلة إن شئت.</li>
<li>أبقِ <b>الإنشاء التلقائي</b> مفعّلًا؛ والمنبّه الموصى به هو أذكار الليل، وتتوفر بدائل: ساعة ثابتة، أو وقت مرتبط بالصلاة، أو نافذة هدوء ذكية.</li>
<li>يُنشأ الجدول الجديد ويُتحقق منه في الخلفية احتياطيًا بينما يبقى الجدول النشط على الهواء.</li>
<li>لا يحل الجدول الجديد محل النشط إلا عند حد آمن، وإذا أخفق الإنشاء استمر الجدول الحالي وأعيدت المحاولة تلقائيًا.</li>
<li>يُتجنب محتوى اليوم السابق ما بقيت بدائل، ويبقى الجدول السابق متاحًا للرجوع إليه.</li>
<li>يُنشئ الزر الأحمر <b>إنشاء قائمة تشغيل جديدة الآن</b> قائمة فورًا للتجربة أو يدويًا.</li>
</ol>
<div class="important">الأخضر يحدّد المقطع المُذاع فعلًا، والأحمر المقطع والموضع اللذين تتوقعهما ساعة البث؛ وتصحّح المزامنة التلقائية التشغيل بعد بدء البرنامج أو بعد الاسترداد، وزر «التوليف مع وقت البث» تجاوز يدوي اختياري.</div>

<h2>5 — الفواصل والجمعة والأذكار والمناسبات</h2>
<ul>
<li><b>مجلد الفواصل:</b> فاصل واحد بين مقاطع المحتوى. يُوفَّق المحتوى الرئيسي قبل الأحداث، ويبقى السكون المجدول ونهاية فترة البث موقفين للتشغيل، والمقطع الرئيسي الذي لا يكتمل قبل حدث محمي يؤجَّل كله وتملأ الفواصل المرنة الوقت، والفواصل وحدها يجوز خفضها وقطعها عند الحدث.</li>
<li><b>برنامج الجمعة:</b> له صفحة الجمعة الخاصة، وتُستخدم مواده أيام الجمعة فقط ولا تدخل قوائم الأيام الأخرى.</li>
<li><b>أذكار الصباح:</b> مقطع يومي عند الشروق.</li>
<li><b>أذكار المساء:</b> مقطع قبل المغرب بمدة التقديم المختارة.</li>
<li><b>أذكار الليل:</b> مقطع في ساعة ثابتة أو بعد العشاء بعدد الدقائق المختار.</li>
<li><b>المناسبات:</b> رمضان والعيدان جاهزة، ويمكن إضافة أي مناسبة باسمها وتاريخي بدايتها ونهايتها ومجلداتها، وتعود المصادر الدائمة وحدها بعد انتهائها.</li>
</ul>

<h2>6 — إعداد الأذانات</h2>
<ol>
<li>لكل صلاة أذان مضمّن يعمل دون اتصال بالإنترنت، وللفجر تسجيله الخاص.</li>
<li>لاستبدالها افتح <b>الأذانات</b> وأعطِ كل صلاة مجلدها الخاص.</li>
<li>تعرض بطاقة كل صلاة ملفات مجلدها المدعومة، بما فيها المجلدات المتداخلة.</li>
<li>اختر لكل صلاة: صامت، أو ملف واحد من مجلدها، أو عشوائي منه؛ ولا تختلط المجلدات.</li>
<li>يتجنب العشوائي آخر أذان اختير ما دام في المجلد ملف آخر.</li>
<li>بعد الأذان يعود الصوت العادي من الموضع نفسه، أو ينتقل إلى المقطع التالي، أو يبقى متوقفًا.</li>
<li>لكل صلاة مصدر قبل الأذان: المقطع المضمّن «إلا صلاتي»، أو ملف، أو مجلد عشوائي أو متسلسل، أو لا شيء؛ ويبدأ بحسب مدته المقيسة لينتهي قبل الأذان بفاصل أمان من 5 إلى 15 ثانية.</li>
<li>ولكل صلاة مصدر مستقل بعد الأذان.</li>
</ol>

<h2>7 — البرامج ذات الموعد المحدد</h2>
<ol>
<li>من صفحة البث العام أو الجمعة أو المناسبة أضف برنامجًا مجدولًا من ملف أو مجلد.</li>
<li>توقيته ساعة ثابتة، أو قبل الأذان، أو بعد الأذان.</li>
<li>البرنامج المرتبط بالصلاة يأخذ الصلاة وفرقًا بالدقائق.</li>
<li>عند الحدث يخفت الصوت العادي، ويُذاع البرنامج على الشريط الثاني، ثم يعود التشغيل العادي.</li>
<li>لكل برنامج ملفه أو مجلده العشوائي أو المتسلسل قبله وبعده، ولا يستعير انتقالات الأذان أبدًا.</li>
</ol>

<h2>8 — مقاطع ما قبل الحدث وما بعده</h2>
<p>تُحدَّد اختيارات ما قبل الحدث وما بعده عند بناء جدول اليوم، ولا تُسحب عشوائيًا وقت البث؛ وللأذان إعداد واحد من هذا النوع لكل صلاة، ولكل برنامج مجدول إعداد لكل جدولة. ويتقدّم السكون المجدول على كل تشغيل، وما دامت الحاسبة مستيقظة فللأذان أعلى أولوية صوتية، ثم البرامج المجدولة والأذكار والمناسبات، ثم المحتوى اليومي والفواصل.</p>

<h2>9 — مكسر الصوت ووضع LIVE</h2>
<ol>
<li>افتح <b>مكسر الصوت والبث المباشر</b>؛ للتشغيل اليومي والجداول والأذكار والانتقالات والأذان وMASTER قناة لكل منها.</li>
<li>المنزلقات بالديسيبل، مع <b>MUTE</b> و<b>SOLO</b>، ومقياس مستوى وذروة يقوده الصوت المفكوك نفسه.</li>
<li>من المعالجة اختر قناة وفعّل الضاغط لقفزات المستوى أو المحدِّد لحماية الذروة، وابدأ من <b>بث إذاعي متوازن وآمن</b>.</li>
<li>اكتب اسمًا واضغط <b>حفظ التنسيق</b>، واستدعه بنقرة واحدة، وحدّثه بالحفظ تحت الاسم نفسه.</li>
<li>زر LIVE الأحمر يخفت الصوت الداخلي ويوقفه مؤقتًا، بينما تستمر الساعة والجدول والمؤشر المتوقع.</li>
<li>عند الخروج من LIVE تُنصح العودة بمزامنة الساعة (يُتخطى ما انقضى ويبدأ المقطع والموضع الصحيحان)، والبديلان استئناف الموضع القديم أو انتظار الحد الآمن التالي.</li>
<li>اختر هل يقطع البرنامج LIVE للأذان أم يغطيه المصدر المباشر، ومدة أمان اختيارية يعود بعدها التشغيل الداخلي وحده.</li>
</ol>
<div class="important">وضع LIVE لا يجمّد الجدول ولا يغلق البرنامج، بل يعلّق التشغيل الداخلي فقط، فلا تتراكم المقاطع الفائتة لتُذاع متأخرة.</div>

<h2>10 — المواقيت اليدوية والتاريخ الهجري والساعة</h2>
<ul>
<li>يمكن لصق مواقيت يوم كامل واسم خاص للمدينة في صفحة فرق الوقت.</li>
<li>تسري المواقيت الملصقة على اليوم المحدد، ويعود الحساب التلقائي في اليوم التالي.</li>
<li><b>طباعة المواقيت</b> في الشريط الجانبي الأيمن: اختر شهرًا ميلاديًا أو هجريًا وسنته، وأنشئ الجدول، وعدّل العنوان أو المدينة أو أي خانة، ثم عاين على ورق A4 أفقي واطبع؛ وأزرار المعاينة والطباعة والتصغير وملء الشاشة ثابتة في الأعلى.</li>
<li>تقدّم الإعدادات التاريخ الهجري التلقائي، أو تصحيحًا بالأيام، أو تاريخًا يدويًا كاملًا يتقدم كل يوم.</li>
<li>النقر على الساعة الكبيرة يضبط خطها وحجمها ولونها وأرقامها العربية أو الإنجليزية ونظام 12 أو 24 ساعة.</li>
</ul>

<h2>11 — الألوان وتوسيع مساحة العمل</h2>
<ul>
<li>يُطبَّق لون السمة في الإعدادات ويُحفظ فورًا.</li>
<li>النقر على بطاقة صلاة في لوحة المعلومات يختار لوني تدرّجها أو يعيد لونها الافتراضي.</li>
<li><b>الضبط الذكي لمستوى الصوت</b>: اليدوي للمنزلقات الثلاثة المستقلة، والتلقائي لموازنة المواد المرتفعة والمنخفضة نحو هدف واحد.</li>
<li><b>إعادة ضبط المصنع</b> تمحو كل قائمة ومجلد وجدول ومدينة وإعداد مخصص بعد تأكيد صريح، وتحفظ نسخة طوارئ، ثم تعيد التشغيل بالإعدادات الافتراضية.</li>
<li>زر الشريط الجانبي في الأعلى يخفي التنقل لاستخدام عرض النافذة كله ثم يعيده.</li>
<li>ظهور لوحة التحكم: كاملة في كل مكان، أو كاملة في لوحة المعلومات مع شريط مراقبة مضغوط في غيرها، أو مخفية خارج لوحة المعلومات؛ والمضغوط هو الافتراضي الموصى به.</li>
</ul>

<h2>12 — اختبار الإعداد قبل الاعتماد</h2>
<ol>
<li>ابدأ بملفات تجريبية قصيرة.</li>
<li>أنشئ حدثًا تجريبيًا بعد دقيقتين أو مرتبطًا بصلاة قريبة.</li>
<li>راقب الشريطين والصوت العادي والأحداث المجدولة.</li>
<li>تحقّق من الصوت ووضع الاستئناف والترتيب، ثم أضف المجلدات النهائية.</li>
</ol>
<div class="important">اترك البرنامج مفتوحًا أو مصغّرًا في شريط المهام، وأبقِ ساعة Windows ومنطقتها الزمنية صحيحتين.</div>

<h2>13 — الاسترداد الذاتي والبث دون مسؤول</h2>
<ul>
<li>يبدأ البرنامج مع Windows، ويكتشف الصوت المتعثر أو التالف، فيعيد المحاولة أو يتخطاه ويسجّل قراره.</li>
<li>يعيد مشرف خفيف تشغيل الواجهة بعد خروج غير طبيعي، ثم تعيد مزامنة الساعة المقطع والموضع المتوقعين.</li>
<li>تُحفظ نسخ احتياطية من الإعدادات، وسجلات تشغيل شهرية، والجدول السابق، وجدول احتياطي متحقَّق منه.</li>
<li>انقطاع الكهرباء وأعطال أجهزة الصوت المادية تحتاج إلى أجهزة احتياطية، أما أعطال البرامج والملفات فتُعالج تلقائيًا حيث أمكن.</li>
</ul>
)");

// An ampersand in the text is written as its HTML entity, as in the name of the mixer page, and a
// bare less-than sign would be read as the start of a tag. Figures and button names are plain
// prose: the gap of 5 to 15 seconds before the Adhan, for one, is read from no setting, so a
// changed range or label has to be rewritten by hand here and in GUIDE_ARABIC. The order in which
// globals of different source files are initialised is not fixed, so no other global's initialiser
// may rely on either text.
const QString GUIDE_ENGLISH = QStringLiteral(R"(
<h1>DAZARO Rodiri Duver &amp; Automated Audio Broadcasting Guide</h1>
<p class="lead">A practical step-by-step course for prayer times, audio broadcasting, Adhan and scheduled programmes.</p>

<h2>1 — First-time setup</h2>
<ol>
<li>Open <b>Cities</b> and choose the country, the province or state, then the city.</li>
<li>Press <b>Use city</b>: the prayer times and the city’s time zone change at once.</li>
<li>In <b>Settings</b> choose the calculation method, the Madhab and the high-latitude rule.</li>
<li>Leave <b>Daylight saving time</b> on Automatic where the country observes it officially; use manual summer time or standard time only to correct the city data.</li>
<li>Compare the times with your local religious authority and use the minute adjustments where needed.</li>
</ol>
<div class="important">Fixed clock-time schedules follow the Windows clock; prayer-relative schedules follow the chosen city’s prayer times.</div>

<h2>2 — Audio pages and mixer</h2>
<ul>
<li><b>Playing now:</b> the daily list, the playback controls and the timeline.</li>
<li><b>General broadcast, Friday, Special occasions:</b> separate pages for content, separators and scheduled programmes.</li>
<li><b>Broadcast hours:</b> the daily and weekly broadcast windows.</li>
<li><b>Playlist builder:</b> the generation mode, and regeneration once the sources and hours are ready.</li>
<li><b>Daily remembrances:</b> the morning, evening and night folders, with their contents shown.</li>
<li><b>Audio mixer &amp; live broadcast:</b> channel levels, dynamic processing, saved presets and the LIVE takeover.</li>
</ul>

<h2>3 — Normal playlist</h2>
<ol>
<li>Open <b>Playing now</b>.</li>
<li><b>Add audio</b> adds single files and <b>Add folder</b> adds a whole collection.</li>
<li>Every nested subfolder is scanned at any depth, and each file is added only once.</li>
<li>Drag rows to reorder them and double-click a row to play it.</li>
<li>The playing row carries a full-width gradient with a progress fill, a blue rectangle marks the next track, and the list scrolls to keep the playing row in view.</li>
</ol>
<h3>What do “Repeat entire list” and “Shuffle” mean?</h3>
<ul>
<li><b>Repeat entire list:</b> starts again from the first track after the last.</li>
<li><b>Repeat current track:</b> replays the same track.</li>
<li><b>No repeat:</b> stops after the last track.</li>
<li><b>Shuffle:</b> picks the next track at random.</li>
</ul>
<div class="tip">The automatic daily broadcast switches manual shuffle off, because its list is already rotated and arranged.</div>

<h2>4 — Automatic daily broadcast</h2>
<ol>
<li>Enable the <b>daily playlist system</b>.</li>
<li>Add the general source folders and, if wanted, separate Friday folders.</li>
<li>Keep <b>automatic generation</b> on; the night remembrance is the recommended trigger, with a fixed clock time, a prayer-relative time and a smart quiet window as alternatives.</li>
<li>The new rundown is built and validated in the background as a standby while the active one stays on air.</li>
<li>It replaces the active rundown only at a safe boundary; after a failed generation the current rundown continues and generation is retried automatically.</li>
<li>The previous day’s content is avoided while alternatives remain, and the previous rundown stays available for rollback.</li>
<li>The red <b>Create a new playlist now</b> button generates at once, for a test or by hand.</li>
</ol>
<div class="important">Green marks the track really playing, red the track and position that the broadcast clock expects. Automatic synchronisation corrects playback after start-up or recovery; <b>Sync now</b> is an optional manual override.</div>

<h2>5 — Separators, Friday, remembrances and occasions</h2>
<ul>
<li><b>Separator folder:</b> one separator between content tracks. Main content is fitted before events, scheduled sleep and the end of a broadcast window still stop playback, and a main track that cannot finish before a protected event is deferred whole while flexible separators fill the time.</li>
<li><b>Friday programme:</b> its own Friday page; its material is used on Fridays only and never in the lists of other days.</li>
<li><b>Morning remembrance:</b> a daily track at sunrise.</li>
<li><b>Evening remembrance:</b> a track before Maghrib, by the chosen lead time.</li>
<li><b>Night remembrance:</b> a track at a fixed clock time or a chosen number of minutes after Isha.</li>
<li><b>Occasions:</b> Ramadan and both Eids come ready-made; add any occasion with its name, start and end dates and folders, and the permanent sources come back by themselves afterwards.</li>
</ul>

<h2>6 — Adhan setup</h2>
<ol>
<li>Every prayer has a built-in Adhan that works offline, Fajr with its own recording.</li>
<li>To replace them, open <b>Adhan</b> and give each prayer its own folder.</li>
<li>Each prayer card lists the supported files of its folder, nested folders included.</li>
<li>For each prayer choose silent, one file of its folder, or random from it; folders never mix.</li>
<li>Random avoids the last chosen Adhan while another file exists.</li>
<li>After the Adhan, normal audio resumes at the same position, moves to the next track or stays paused.</li>
<li>Each prayer has a before-Adhan source: the built-in clip <b>Illa Salati</b>, a file, a random or sequential folder, or none. It starts from its measured duration so that it ends a safety gap of 5 to 15 seconds before the Adhan.</li>
<li>Each prayer also has an independent after-Adhan source.</li>
</ol>

<h2>7 — Scheduled programmes</h2>
<ol>
<li>On the General broadcast, Friday or occasion page, add a scheduled programme from a file or a folder.</li>
<li>Its timing is a fixed clock time, before the Adhan or after the Adhan.</li>
<li>A prayer-relative programme takes the prayer and a minute offset.</li>
<li>At the event the normal audio fades, the scheduled player plays on the second bar, then normal playback resumes.</li>
<li>Each programme has its own before and after file or random or sequential folder and never borrows the Adhan’s transitions.</li>
</ol>

<h2>8 — Before/after-event clips</h2>
<p>Before and after choices are fixed when the day’s rundown is built and are never drawn at random at air time. Scheduled sleep overrides all playout; while the computer is awake the Adhan has the highest audio priority, then scheduled programmes, remembrances and occasions, then daily content and separators.</p>

<h2>9 — Audio mixer and LIVE takeover</h2>
<ol>
<li>Open <b>Audio mixer &amp; live broadcast</b>; daily playout, schedules, remembrances, transitions, Adhan and MASTER each have a channel.</li>
<li>Faders are in dB, with <b>MUTE</b> and <b>SOLO</b>, and a level and peak meter driven by the decoded audio itself.</li>
<li>Under processing pick a channel and enable the compressor for level jumps or the limiter for peak protection, starting from <b>Balanced safe broadcast</b>.</li>
<li>Type a name and press <b>Save preset</b>; recall it with one click, and update it by saving under the same name.</li>
<li>The red LIVE button fades and pauses internal audio while the clock, the rundown and the expected marker go on.</li>
<li>On leaving LIVE the recommended return is clock synchronisation (expired material is skipped and the right track and position start); resuming the old position or waiting for the next safe boundary are the alternatives.</li>
<li>Choose whether the program interrupts LIVE for the Adhan or the live source covers it, and an optional safety duration after which internal playout returns by itself.</li>
</ol>
<div class="important">LIVE never freezes the schedule or closes the application: it only suspends internal playout, so missed clips do not pile up and play late.</div>

<h2>10 — Manual times, Hijri date and clock</h2>
<ul>
<li>A full day’s prayer times and a special city name can be pasted on the time-difference page.</li>
<li>Pasted times hold for the selected day; automatic calculation returns the next day.</li>
<li><b>Print prayer times</b> in the right-hand sidebar: choose a Gregorian or Hijri month and year, generate the table, edit the title, the city or any cell, then preview on A4 landscape and print; Preview, Print, Minimize and Full screen stay fixed at the top.</li>
<li>Settings offer the automatic Hijri date, a correction in days, or a complete manual date that advances every day.</li>
<li>Clicking the large clock sets its font, size, colour, Arabic or English digits and the 12- or 24-hour format.</li>
</ul>

<h2>11 — Colours and workspace width</h2>
<ul>
<li>The colour theme in Settings applies and saves at once.</li>
<li>Clicking a prayer card on the dashboard chooses its two gradient colours or restores its default.</li>
<li><b>Smart volume control</b>: Manual for the three independent sliders, Automatic to level loud and quiet material toward one target.</li>
<li><b>Factory reset</b> clears every custom playlist, folder, schedule, city and setting after explicit confirmation, archives an emergency copy and restarts with the defaults.</li>
<li>The sidebar button at the top hides the navigation to use the full window width and brings it back.</li>
<li>Console visibility: full everywhere, full on the dashboard with a compact monitoring bar elsewhere, or hidden outside the dashboard; compact is the recommended default.</li>
</ul>

<h2>12 — Test before relying on the setup</h2>
<ol>
<li>Begin with short test files.</li>
<li>Create a test event two minutes ahead, or one tied to a prayer close at hand.</li>
<li>Watch both bars, the normal audio and the scheduled events.</li>
<li>Verify the sound, the resume mode and the order, then add the final folders.</li>
</ol>
<div class="important">Leave the program open or minimised to the tray, and keep the Windows clock and time zone correct.</div>

<h2>13 — Self-recovery and unattended broadcast</h2>
<ul>
<li>The program starts with Windows, detects stalled or corrupt audio, retries or skips it and records the decision.</li>
<li>A lightweight supervisor restarts the interface after an abnormal exit, and clock synchronisation then restores the expected track and position.</li>
<li>Settings backups, monthly operational logs, the previous rundown and a validated standby rundown are retained.</li>
<li>Power cuts and physical audio-device failures need backup hardware; software and file failures are handled automatically where possible.</li>
</ul>
)");

// Works by plain concatenation with no placeholders, so a percent sign in a guide text needs no
// care. The colours go into the style sheet unescaped, so each must be a complete CSS colour
// without a semicolon or brace. With the defaults the h2 rule reads color:#0e5748, then
// border-bottom:2px solid #b88930. By the CSS rules an empty gold still draws that line, in the
// heading's own colour, while an empty accent leaves the headings in the body's text colour. The
// page background is fixed at white whatever the theme, so accent has to be readable on white.
QString guide_html(const QString& language, const QString& accent, const QString& gold) {
    // One flag decides the alignment, the document direction and the static text, so these three
    // cannot disagree. Case and region count: "AR" or "ar-EG" makes it false and gives the English
    // text, left to right. upgrade_guide gets the language itself and chooses by the same exact
    // rule, so loosening the test here alone would put an English block above the Arabic text.
    const bool arabic = language == QLatin1String("ar");
    // The conditional needs its parentheses, since + binds tighter than ?: and would otherwise
    // take the text before it into the condition. The body's text-align names its side outright
    // and so needs the flag; the bar of an important box uses border-inline-start, which follows
    // the dir attribute of the html element and thus stands at the right in Arabic and at the left
    // in English with no second choice. The accent appears three times, in h1, h2 and that bar,
    // and the gold once, under h2. The tip box and the h3 headings have fixed colours and do not
    // follow the theme.
    const QString style =
        QStringLiteral("body{font-family: 'Segoe UI', 'Noto Sans Arabic', Arial;color:#20332c;line-height:1.75;"
                       "text-align:") + (arabic ? QStringLiteral("right") : QStringLiteral("left")) +
        QStringLiteral(";margin:18px 28px;background:#ffffff;}\n"
                       "h1{color:") + accent + QStringLiteral(";font-size:30px;margin:0 0 6px;}\n"
                       ".lead{font-size:17px;color:#5b6d65;margin-bottom:24px;}\n"
                       "h2{color:") + accent + QStringLiteral(";font-size:21px;border-bottom:2px solid ") + gold +
        QStringLiteral(";padding-bottom:7px;margin-top:28px;}\n"
                       "h3{color:#7b5719;font-size:17px;margin:18px 0 5px;}\n"
                       "p, li{font-size:15px;}\n"
                       "ol, ul{margin-top:5px;}\n"
                       ".tip{background:#fff8e7;border:1px solid #ead7a0;border-radius:9px;padding:10px 14px;"
                       "margin:12px 0;}\n"
                       ".important{background:#edf7f2;border-inline-start:5px solid ") + accent +
        QStringLiteral(";padding:10px 14px;margin:12px 0;}\n"
                       "code{background:#eef2ef;color:#244a3d;padding:2px 6px;border-radius:4px;}\n");
    // HTML allows white space before the doctype, so the leading line break does no harm. Both
    // guide blocks are fragments without html, head or body tags, which is why they can simply
    // follow each other inside the one body opened here; a fragment bringing its own would nest
    // documents. The style sheet stands in the head and so applies to both blocks alike. The
    // string itself is UTF-16: the charset in the meta tag matters once the document is turned
    // into bytes, which must then be UTF-8 to agree with it.
    return QStringLiteral("\n<!doctype html>\n<html dir=\"") + (arabic ? QStringLiteral("rtl") : QStringLiteral("ltr")) +
           QStringLiteral("\">\n<head><meta charset=\"utf-8\"><style>\n") + style + QStringLiteral("</style></head>\n<body>") +
           upgrade_guide(language) + (arabic ? GUIDE_ARABIC : GUIDE_ENGLISH) + QStringLiteral("</body></html>\n");
}

}  // namespace raravu_rarive
