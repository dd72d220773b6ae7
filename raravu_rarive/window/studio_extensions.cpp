#include "raravu_rarive/window/studio_extensions.h"

#include "raravu_rarive/audio/adhan_coordinator.h"
#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/scheduled_clip_coordinator.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/computer/system_automation.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/header_direction.h"
#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "raravu_rarive/window/reading_combo_box.h"
#include "raravu_rarive/window/reading_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <map>

namespace raravu_rarive {

namespace {

const QString BRAND_WORD = QStringLiteral("DAZARO");
constexpr double HORIZONTAL_MARGIN = 12.0;
constexpr double VERTICAL_MARGIN = 10.0;
constexpr double BASELINE_LIFT = 3.0;
constexpr double EXTRUSION_STEP = 0.65;

}  // namespace

MetallicBrand::MetallicBrand(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setMinimumHeight(34);
}

void MetallicBrand::paintEvent(QPaintEvent*) {
    const double width = this->width();
    const double height = this->height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(24);
    font.setWeight(QFont::Black);
    QPainterPath path;
    path.addText(0, 0, font, BRAND_WORD);
    const QRectF box = path.boundingRect();
    if (box.width() <= 0 || box.height() <= 0) return;

    const double scale = std::min((width - HORIZONTAL_MARGIN) / box.width(),
                                  (height - VERTICAL_MARGIN) / box.height());
    // Below the margins there is no room for the word; draw nothing rather than a mirror image.
    if (scale <= 0) return;
    painter.translate((width - box.width() * scale) / 2.0,
                      (height + box.height() * scale) / 2.0 - BASELINE_LIFT);
    painter.scale(scale, scale);

    // The bronze extrusion steps down and to the right; the deepest layer goes first.
    for (int depth = 5; depth >= 1; --depth) {
        painter.save();
        painter.translate(depth * EXTRUSION_STEP, depth * EXTRUSION_STEP);
        painter.fillPath(path, QColor(QStringLiteral("#594015")));
        painter.restore();
    }

    QLinearGradient face(0, box.top(), 0, box.bottom());
    face.setColorAt(0.0, QColor(QStringLiteral("#fff6ce")));
    face.setColorAt(0.24, QColor(QStringLiteral("#f6d77b")));
    face.setColorAt(0.46, QColor(QStringLiteral("#96702a")));
    face.setColorAt(0.5, QColor(QStringLiteral("#fffbe2")));
    face.setColorAt(0.7, QColor(QStringLiteral("#d8a946")));
    face.setColorAt(1.0, QColor(QStringLiteral("#7b541b")));
    painter.setPen(QPen(QColor(QStringLiteral("#f8e6a4")), 0.45));
    painter.setBrush(face);
    painter.drawPath(path);
}

// ---- Studio state and texts ----------------------------------------------------------------

const std::array<std::pair<QString, QString>, 7> DAYS{{
    {QStringLiteral("الاثنين"), QStringLiteral("Monday")},
    {QStringLiteral("الثلاثاء"), QStringLiteral("Tuesday")},
    {QStringLiteral("الأربعاء"), QStringLiteral("Wednesday")},
    {QStringLiteral("الخميس"), QStringLiteral("Thursday")},
    {QStringLiteral("الجمعة"), QStringLiteral("Friday")},
    {QStringLiteral("السبت"), QStringLiteral("Saturday")},
    {QStringLiteral("الأحد"), QStringLiteral("Sunday")},
}};

namespace {

const QString TIME_FORMAT = QStringLiteral("HH:mm");
// The day choices of a table: the station's week begins on Saturday.
constexpr std::array<int, 7> DAY_CHOICE_ORDER{5, 6, 0, 1, 2, 3, 4};
constexpr int DEFAULT_DAY = 5;
constexpr std::int64_t POLL_INTERVAL_US = 1'000'000;
constexpr std::int64_t SLEEP_GRACE_US = 60'000'000;
constexpr std::int64_t PRELOAD_AHEAD_US = 30'000'000;
// The studio ticks four times a second; a playing deck reports its position twenty times.
constexpr int STUDIO_TICK_MS = 250;
constexpr int REPORT_INTERVAL_MS = 50;
constexpr double FADE_MARGIN_SECONDS = 0.3;
// A programme due on its minute is told to start by itself this far ahead: its deck prerolls
// from rest and plays once unheard in the meantime (30-100 ms, far longer on a busy machine).
constexpr double PROGRAMME_TOLD_AHEAD_SECONDS = 1.0;
// Two events less than this apart: neither programme starts by itself.
constexpr double ALONE_APART_SECONDS = 2.0;
constexpr int PLAYLIST_BUILDER_PAGE = 2;
constexpr int CITIES_PAGE_INDEX = 8;

const QString CITIES_RESTORED_TEXT =
    QStringLiteral("تمت استعادة الدول والمدن دون تغيير المدن الخاصة / Countries and cities restored");
const QString APPLIED_TEXT =
    QStringLiteral("تم تطبيق الإعدادات؛ الاستيقاظ مشروط بدعم الجهاز / Applied; wake depends on hardware support");

// A stored list of rows; anything else (a hand-edited value) counts as no rows.
Json rows_at(const Json& map, const char* key) {
    if (!map.is_object()) return Json::array();
    auto found = map.find(key);
    return found != map.end() && found->is_array() ? *found : Json::array();
}

QString base_file_name(const QString& path) { return QFileInfo(path).fileName(); }

// Real seconds, as the envelope counts them: a clock change between the two counts as it passed.
double seconds_between(const DateTime& from, const DateTime& to) {
    return double(to.instant_us() - from.instant_us()) / 1e6;
}

QStringList time_keys(bool power) {
    return power ? QStringList{QStringLiteral("time")} : QStringList{QStringLiteral("start"), QStringLiteral("end")};
}

// A stored clock time shown in a table; what does not read as "HH:mm" shows 00:00.
QTime stored_time(const Json& row, const QString& key, const QString& fallback) {
    const std::string name = key.toStdString();
    QString text = fallback;
    if (row.contains(name)) text = row[name].is_string() ? qstr(row[name].get<std::string>()) : QString();
    const QTime time = QTime::fromString(text, TIME_FORMAT);
    return time.isValid() ? time : QTime(0, 0);
}

}  // namespace

MainWindow& StudioExtensions::_main() { return static_cast<MainWindow&>(*this); }
const MainWindow& StudioExtensions::_main() const { return static_cast<const MainWindow&>(*this); }

// The box layout of a page (of its content widget for a scroll area). A page whose own
// builder has not landed yet is a bare widget: it gets a column, so what goes on it shows.
QBoxLayout* StudioExtensions::_page_layout(QWidget* page) {
    QWidget* content = page;
    if (auto* area = qobject_cast<QScrollArea*>(page); area && area->widget()) content = area->widget();
    if (!content->layout()) {
        auto* column = new QVBoxLayout(content);
        column->addStretch(1);
        return column;
    }
    auto* box = qobject_cast<QBoxLayout*>(content->layout());
    if (!box) throw ValueError(QStringLiteral("Page has no box layout: ") + page->objectName());
    return box;
}

// A title's position is mirrored in a right-to-left window, like every position of a style
// sheet: "top left" sets it where the window's reading starts.
QString StudioExtensions::_studio_group_style() {
    return QStringLiteral(
        "QGroupBox {background:#e3eee8;border:1px solid #92b8a6;border-radius:14px;margin-top:20px;"
        "padding:16px 12px 12px;} QGroupBox::title {subcontrol-origin:margin;subcontrol-position:top left;"
        "padding:0 12px;color:#164e43;font-weight:bold;}");
}

void StudioExtensions::_init_studio_state() {
    _studio_labels.clear();
    _system_controls.clear();
    _computer_audio.reset();
    _audio_answers_due = 0;
    _weekly_previous.reset();
    _next_sleep.reset();
    _last_power_wake.reset();
    _profile_ids.reset();
    _upcoming_key.reset();
}

void StudioExtensions::_set_studio_text(QWidget* widget, const QString& ar, const QString& en) const {
    const QString& text = _main().language() == QStringLiteral("ar") ? ar : en;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    }
}

QPushButton* StudioExtensions::_button(const QString& ar, const QString& en, const std::function<void()>& callback) {
    auto* button = _label(new QPushButton, ar, en);
    QString role = QStringLiteral("edit");
    if (ar.startsWith(QStringLiteral("حذف"))) {
        role = QStringLiteral("remove");
    } else if (ar.startsWith(QStringLiteral("إضافة"))) {
        role = QStringLiteral("add");
    }
    button->setProperty("actionRole", role);
    connect(button, &QPushButton::clicked, this, [callback] { callback(); });
    return button;
}

void StudioExtensions::_translate_studio_extensions() {
    _translate_studio_labels();
    // The two fixed sections are named in the new language.
    _refresh_profile_choices();
}

void StudioExtensions::_translate_studio_labels() {
    for (const StudioText& entry : _studio_labels) {
        if (entry.widget) _set_studio_text(entry.widget, entry.ar, entry.en);
    }
}

// ---- Computer-volume bars ------------------------------------------------------------------

QWidget* StudioExtensions::_system_audio_bar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 2);
    auto* caption = _label(new QLabel, QStringLiteral("صوت الحاسوب"), QStringLiteral("Computer volume"));
    auto* slider = new StudioVolumeSlider;
    caption->setBuddy(slider);
    slider->setProperty("redHandle", true);
    slider->setRange(0, 100);
    auto* percent = new QLabel(QStringLiteral("—%"));
    auto* mute = _label(new QCheckBox, QStringLiteral("إلغاء أصوات الحاسبة"), QStringLiteral("Mute computer sounds"));
    // Disabled until the worker has told the computer's volume: a slider at a guessed value
    // would set the computer to it at the first touch.
    slider->setEnabled(false);
    mute->setEnabled(true);
    connect(slider, &QSlider::valueChanged, this, [this](int value) {
        _ask_computer_audio(QStringLiteral("volume"), double(value));
    });
    connect(mute, &QCheckBox::toggled, this, [this](bool checked) {
        _ask_computer_audio(QStringLiteral("isolate"), checked);
    });
    row->addWidget(caption);
    row->addWidget(slider, 1);
    row->addWidget(percent);
    row->addWidget(mute);
    _system_controls.push_back({slider, percent, mute});
    return bar;
}

// ---- Construction --------------------------------------------------------------------------

void StudioExtensions::_build_studio_frame(QVBoxLayout* content_layout) {
    content_layout->addWidget(_system_audio_bar());
}

void StudioExtensions::_build_studio_pages() {
    MainWindow& w = _main();
    QBoxLayout* settings_layout = _page_layout(w._page(SETTINGS_PAGE));
    auto* group = new QGroupBox(QStringLiteral("التحكّم بالحاسبة / Computer control"));
    group->setStyleSheet(_studio_group_style());
    auto* column = new QVBoxLayout(group);
    column->addWidget(_system_audio_bar());
    keep_awake = _label(new QCheckBox, QStringLiteral("منع السكون التلقائي"), QStringLiteral("Prevent automatic sleep"));
    const Json& control = w.settings.computer_control;
    keep_awake->setChecked(control.is_object() && control.contains("keep_awake") && to_flag(control["keep_awake"]));
    column->addWidget(keep_awake);
    sleep_table = _time_table(true);
    wake_table = _time_table(true);
    const std::array<std::tuple<QString, QTableWidget*, const char*>, 2> tables{{
        {QStringLiteral("السكون / Sleep"), sleep_table, "sleep_rows"},
        {QStringLiteral("الاستيقاظ / Wake"), wake_table, "wake_rows"},
    }};
    for (const auto& [title, table, key] : tables) {
        column->addWidget(new ReadingLabel(title));
        column->addWidget(table);
        for (const Json& row : rows_at(control, key)) _add_time_row(table, row);
        auto* buttons = new QHBoxLayout;
        QTableWidget* own = table;
        buttons->addWidget(_button(QStringLiteral("إضافة موعد"), QStringLiteral("Add time"), [this, own] { _add_time_row(own); }));
        buttons->addWidget(
            _button(QStringLiteral("حذف المحدد"), QStringLiteral("Remove selected"), [this, own] { _remove_time_rows(own); }));
        column->addLayout(buttons);
    }
    column->addWidget(_button(QStringLiteral("تطبيق إعدادات الطاقة"), QStringLiteral("Apply power settings"),
                              [this] { _apply_computer_settings(); }));
    computer_status = new ReadingLabel;
    computer_status->setWordWrap(true);
    computer_status->setTextFormat(Qt::PlainText);
    column->addWidget(computer_status);
    auto* note = _label(
        new QLabel,
        QStringLiteral("السكون المجدول يوقف البث حتى أثناء الأذان ويتقدّم على منع السكون. يلزم بقاء البرنامج مفتوحاً لتنفيذ "
                       "السكون. الاستيقاظ يعتمد على دعم الجهاز وتفعيل مؤقتات الاستيقاظ في ويندوز، ولا يشغّل جهازاً مطفأً. "
                       "إلغاء أصوات الحاسبة يكتم أصوات النظام والتطبيقات الأخرى على جهاز الصوت الافتراضي مع استمرار صوت "
                       "دازارو؛ اختبر مسار التسجيل قبل البث."),
        QStringLiteral("Scheduled sleep interrupts all playback, including adhan, and overrides prevent-sleep. Keep DAZARO "
                       "running for sleep schedules. Wake requires hardware support and Windows wake timers; it does not "
                       "power on a shut-down PC. Isolation mutes other applications on the default audio device; test the "
                       "actual recording route before broadcast."));
    note->setWordWrap(true);
    column->addWidget(note);
    settings_layout->insertWidget(0, group);

    _build_weekly_editor();
    _build_profile_editor();

    // The saved mute states let a start after a crash give other programs their sound back.
    _computer_audio = std::make_unique<ComputerAudio>(
        _audio_system, QDir(data_folder_path()).filePath(QString::fromLatin1(ComputerAudio::SAVED_STATE_FILE)));

    // Started, with their own delay, by the handlers that change what the events are planned
    // from: several changes close together plan once.
    _runtime_refresh_timer = new QTimer(this);
    _runtime_refresh_timer->setSingleShot(true);
    connect(_runtime_refresh_timer, &QTimer::timeout, this,
            [this] { _main()._guarded([this] { _main()._prepare_runtime_events(); }); });

    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { _close_studio(); });
    _page_layout(w._page(CITIES_PAGE_INDEX))
        ->insertWidget(0,
                       _button(QStringLiteral("استعادة قاعدة الدول والمدن"), QStringLiteral("Restore countries and cities"),
                               [this] { _restore_city_data(); }),
                       0, Qt::AlignLeading);
}

void StudioExtensions::_start_studio_timers() {
    studio_timer = new QTimer(this);
    // Precise, so that its quarter-seconds keep the phase the scheduler's second gives them.
    studio_timer->setTimerType(Qt::PreciseTimer);
    studio_timer->setInterval(STUDIO_TICK_MS);
    connect(studio_timer, &QTimer::timeout, this, [this] { _studio_tick(); });
    studio_timer->start();
    // One tick in four rides the scheduler's second, in the pass of its tick, and the timer's
    // quarter-seconds start anew from there: no two ticks are more than 250 ms apart, and an
    // idle window wakes four times a second for them and the clock rather than five. A timer
    // that was stopped stays stopped.
    connect(_main().scheduler.get(), &PrayerScheduler::ticked, this, [this] {
        _main().scheduled_coordinator->drop_untaken_start();
        if (studio_timer->isActive()) _take_studio_tick();
    });
    // A playing deck wakes the thread for its position report every 50 ms: a tick due before the
    // next report rides this one, and the quarter-seconds start anew from it. The ticks come up
    // to a report's interval early, never later, and a playing window is not woken three more
    // times a second for them.
    const auto ride_report = [this] {
        if (studio_timer->isActive() && studio_timer->remainingTime() < REPORT_INTERVAL_MS) _take_studio_tick();
    };
    connect(_main().playlist_controller.get(), &PlaylistController::position_changed, this, ride_report);
    connect(_main().scheduled_coordinator.get(), &ScheduledClipCoordinator::position_changed, this, ride_report);
    const Json& control = _main().settings.computer_control;
    if (control.is_object() && !control.empty()) {
        QTimer::singleShot(1500, this, [this] { _apply_computer_settings(); });
    }
}

void StudioExtensions::_restore_city_data() {
    MainWindow& w = _main();
    try {
        // The shipped files are read afresh; the operator's own cities live in the settings.
        w.world_city_index = _world_city_factory ? _world_city_factory() : std::make_unique<WorldCityIndex>();
        w._refresh_cities();
        w.statusBar()->showMessage(CITIES_RESTORED_TEXT, 8000);
    } catch (const std::exception& error) {
        w._show_error(QString::fromUtf8(error.what()));
    }
}

// ---- Day-and-time tables -------------------------------------------------------------------

QTableWidget* StudioExtensions::_time_table(bool power) {
    auto* table = new QTableWidget(0, power ? 2 : 3);
    table->setProperty("power", power);
    QStringList headers{QStringLiteral("اليوم / Day")};
    if (power) {
        headers << QStringLiteral("الوقت / Time");
    } else {
        headers << QStringLiteral("البداية / Start") << QStringLiteral("النهاية / End");
    }
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    head_at_reading_start(table->horizontalHeader());
    table->verticalHeader()->setDefaultSectionSize(48);
    table->setFixedHeight(150);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

void StudioExtensions::_add_time_row(QTableWidget* table, const Json& row_map) {
    // A hand-edited row that is not a map has nothing to show; it takes the defaults.
    const Json row = row_map.is_object() ? row_map : Json::object();
    const int index = table->rowCount();
    table->insertRow(index);
    auto* day = new ReadingComboBox;
    for (int weekday : DAY_CHOICE_ORDER) {
        day->addItem(DAYS[weekday].first + QStringLiteral(" / ") + DAYS[weekday].second, weekday);
    }
    int stored = DEFAULT_DAY;
    if (row.contains("day")) {
        try {
            stored = int(to_int_within(row["day"], -1, 7));
        } catch (const Error&) {
            stored = -1;
        }
    }
    day->setCurrentIndex(std::max(0, day->findData(stored)));
    table->setCellWidget(index, 0, day);
    const QStringList keys = time_keys(table->property("power").toBool());
    const QStringList fallbacks{QStringLiteral("08:00"), QStringLiteral("22:00")};
    for (int column = 0; column < keys.size(); ++column) {
        auto* editor = new QTimeEdit;
        editor->setDisplayFormat(TIME_FORMAT);
        editor->setTime(stored_time(row, keys[column], fallbacks[column]));
        table->setCellWidget(index, column + 1, editor);
    }
}

void StudioExtensions::_remove_time_rows(QTableWidget* table) {
    std::set<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) rows.insert(index.row());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) table->removeRow(*row);
}

Json StudioExtensions::_read_time_table(QTableWidget* table) const {
    const QStringList keys = time_keys(table->property("power").toBool());
    Json rows = Json::array();
    for (int index = 0; index < table->rowCount(); ++index) {
        Json row = Json::object();
        row["day"] = static_cast<QComboBox*>(table->cellWidget(index, 0))->currentData().toInt();
        for (int column = 0; column < keys.size(); ++column) {
            const auto* editor = static_cast<QTimeEdit*>(table->cellWidget(index, column + 1));
            row[keys[column].toStdString()] = editor->time().toString(TIME_FORMAT).toStdString();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- Weekly on-air windows -----------------------------------------------------------------

void StudioExtensions::_build_weekly_editor() {
    MainWindow& w = _main();
    weekly_group = new QGroupBox(QStringLiteral("فترات البث الأسبوعية / Weekly broadcast windows"));
    weekly_group->setStyleSheet(_studio_group_style());
    auto* column = new QVBoxLayout(weekly_group);
    weekly_enabled = _label(new QCheckBox, QStringLiteral("تفعيل فترات البث المحددة (بدلاً من 24 ساعة)"),
                            QStringLiteral("Use broadcast windows (instead of 24 hours)"));
    weekly_enabled->setChecked(w.settings.daily_broadcast.weekly_enabled);
    column->addWidget(weekly_enabled);
    weekly_table = _time_table();
    const Json& stored_slots = w.settings.daily_broadcast.weekly_slots;
    if (stored_slots.is_array()) {
        for (const Json& slot : stored_slots) _add_time_row(weekly_table, slot);
    }
    column->addWidget(weekly_table);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_button(QStringLiteral("إضافة فترة"), QStringLiteral("Add window"), [this] { _add_time_row(weekly_table); }));
    buttons->addWidget(_button(QStringLiteral("حذف المحدد"), QStringLiteral("Remove selected"),
                               [this] { _remove_time_rows(weekly_table); }));
    buttons->addWidget(_button(QStringLiteral("نسخ اليوم إلى بقية الأيام"), QStringLiteral("Copy day to other days"),
                               [this] { _copy_weekday(); }));
    buttons->addWidget(_button(QStringLiteral("حفظ فترات البث"), QStringLiteral("Save windows"), [this] { _save_windows(); }));
    column->addLayout(buttons);
    auto* note = _label(new QLabel,
                        QStringLiteral("الأذان والأذكار والبرامج المجدولة المفعّلة تعمل خارج الفترات أيضاً. النهاية السابقة "
                                       "للبداية تعني اليوم التالي. تساوي الوقتين يعني 24 ساعة."),
                        QStringLiteral("Enabled adhan, adhkar and scheduled programmes also run outside windows. An earlier "
                                       "end crosses midnight; equal times mean 24 hours."));
    note->setWordWrap(true);
    column->addWidget(note);
    _page_layout(w._page(PLAYLIST_BUILDER_PAGE))->insertWidget(0, weekly_group);
}

void StudioExtensions::_save_windows() {
    DailyBroadcastConfig& config = _main().settings.daily_broadcast;
    config.weekly_enabled = weekly_enabled->isChecked();
    config.weekly_slots = _read_time_table(weekly_table);
    // The next tick's reading counts as a first one: a save inside a window does not re-sync.
    _weekly_previous.reset();
    _main()._autosave();
}

void StudioExtensions::_copy_weekday() {
    const int current = weekly_table->currentRow();
    if (current < 0) return;
    const Json rows = _read_time_table(weekly_table);
    const Json day = rows[std::size_t(current)]["day"];
    std::vector<Json> kept;
    for (const Json& row : rows) {
        if (row["day"] == day) kept.push_back(row);
    }
    weekly_table->setRowCount(0);
    for (int weekday = 0; weekday < 7; ++weekday) {
        for (Json row : kept) {
            row["day"] = weekday;
            _add_time_row(weekly_table, row);
        }
    }
}

// ---- Power schedule ------------------------------------------------------------------------

void StudioExtensions::_apply_computer_settings() {
    MainWindow& w = _main();
    // A hand-edited value that is no map cannot keep other keys; it becomes one.
    Json& control = w.settings.computer_control;
    if (!control.is_object()) control = Json::object();
    control["keep_awake"] = keep_awake->isChecked();
    control["sleep_rows"] = _read_time_table(sleep_table);
    control["wake_rows"] = _read_time_table(wake_table);
    w._autosave();
    const DateTime now = local_now(w.clock);
    _next_sleep = next_power_time(control["sleep_rows"], now);
    try {
        w.power_controller->prevent_sleep(control["keep_awake"].get<bool>());
        const std::optional<DateTime> wake = next_power_time(control["wake_rows"], now);
        if (wake) {
            w.power_controller->schedule_wake(*wake);
        } else {
            w.power_controller->cancel_wake();
        }
        _last_power_wake = wake;
        computer_status->setText(APPLIED_TEXT);
    } catch (const std::exception& error) {
        computer_status->setText(QString::fromUtf8(error.what()));
    }
}

// ---- Studio tick ---------------------------------------------------------------------------

void StudioExtensions::_take_studio_tick() {
    studio_timer->start(STUDIO_TICK_MS);
    _studio_tick();
}

void StudioExtensions::_studio_tick() {
    MainWindow& w = _main();
    _in_studio_tick = true;
    _event_cache_checked = false;
    const auto tick_over = qScopeGuard([this] { _in_studio_tick = _event_cache_checked = false; });
    // A step that fails is reported (once per text) and the others still run: the broadcast
    // is never held up by one malformed value. Each step is called as it is, not wrapped in a
    // function object made anew at every tick.
    auto step = [&](auto&& body) {
        try {
            body();
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            if (_reported_faults.insert(text).second) w.statusBar()->showMessage(text, 10000);
        }
    };
    const DateTime now = local_now(w.clock);
    step([&] { _apply_system_audio(now); });
    step([&] { _follow_occasions(); });
    step([&] { _gate_weekly(now); });
    step([&] {
        if (!_next_sleep || now < *_next_sleep) return;
        const bool missed = now.us_since(*_next_sleep) > SLEEP_GRACE_US;
        _next_sleep = next_power_time(rows_at(w.settings.computer_control, "sleep_rows"), now);
        if (missed) return;
        w._autosave();
        try {
            w.power_controller->execute(QStringLiteral("sleep"));
        } catch (const std::exception& error) {
            computer_status->setText(QString::fromUtf8(error.what()));
        }
    });
    step([&] {
        if (!_last_power_wake || now < *_last_power_wake) return;
        _last_power_wake.reset();
        _apply_computer_settings();
    });
    step([&] { _prepare_next_audio(now); });
    step([&] { _show_upcoming_event(now); });
}

void StudioExtensions::_apply_system_audio(const DateTime& now) {
    if (!_computer_audio) return;
    // A sound server that hangs answers each command only after seconds: a poll sent while
    // answers are still due would pile up behind them and hold up the operator's changes.
    if (_audio_answers_due == 0 && (!_audio_poll_at || now.us_since(*_audio_poll_at) >= POLL_INTERVAL_US)) {
        _ask_computer_audio(QStringLiteral("poll"));
        _audio_poll_at = now;
    }
    while (const std::optional<AudioResult> result = _computer_audio->take_result()) {
        // Every command ends with the volume it left, or with its failure.
        if (result->kind == QStringLiteral("volume") || result->kind == QStringLiteral("error")) {
            _audio_answers_due = std::max(0, _audio_answers_due - 1);
        }
        for (const SystemControls& controls : _system_controls) {
            if (result->kind == QStringLiteral("volume") && std::holds_alternative<int>(result->value)) {
                const int volume = std::get<int>(result->value);
                controls.slider->setEnabled(true);
                if (!controls.slider->isSliderDown()) {
                    const QSignalBlocker blocker(controls.slider);
                    controls.slider->setValue(volume);
                }
                controls.percent->setText(QString::number(volume) + QLatin1Char('%'));
            } else if (result->kind == QStringLiteral("isolated") && std::holds_alternative<bool>(result->value)) {
                const QSignalBlocker blocker(controls.mute);
                controls.mute->setChecked(std::get<bool>(result->value));
            }
        }
        if (result->kind == QStringLiteral("error") && std::holds_alternative<QString>(result->value)) {
            computer_status->setText(std::get<QString>(result->value));
        }
    }
}

void StudioExtensions::_ask_computer_audio(const QString& command, AudioCommandValue value) {
    if (!_computer_audio) return;
    _computer_audio->request(command, std::move(value));
    ++_audio_answers_due;
}

void StudioExtensions::_follow_occasions() {
    QStringList ids;
    for (const OccasionProgram& occasion : _main().settings.daily_broadcast.occasions) ids << occasion.id;
    if (_profile_ids == ids) return;
    _profile_ids = ids;
    _refresh_profile_choices();
    _load_profile_sources();
}

const std::vector<Interval>& StudioExtensions::_weekly_intervals(const DateTime& now) {
    const DailyBroadcastConfig& config = _main().settings.daily_broadcast;
    const DateTime needed = now.add_days(2);
    const bool current = _weekly_cache && _weekly_cache->stored_slots == config.weekly_slots &&
                         _weekly_cache->from.zone() == now.zone() &&
                         _weekly_cache->from.instant_us() <= now.instant_us() &&
                         needed.instant_us() <= _weekly_cache->to.instant_us();
    if (!current) {
        // A day to spare: the span is worked out again once a day, or when the slots change.
        const DateTime to = now.add_days(3);
        _weekly_cache = WeeklyCache{config.weekly_slots, now, to, broadcast_intervals(config, now, to)};
    }
    return _weekly_cache->intervals;
}

void StudioExtensions::_gate_weekly(const DateTime& now) {
    MainWindow& w = _main();
    if (!w.settings.daily_broadcast.weekly_enabled) return;
    // The merged intervals of a longer span, cut to [now, now + 2 days), are those of that range.
    const std::vector<Interval>& intervals = _weekly_intervals(now);
    const std::int64_t at = now.instant_us();
    const auto open = std::find_if(intervals.begin(), intervals.end(),
                                   [at](const Interval& interval) { return interval.second.instant_us() > at; });
    const bool allowed = open != intervals.end() && open->first.instant_us() <= at;
    PlaylistController& daily = *w.playlist_controller;
    if (!allowed) {
        if (daily.player->playback_state() == QMediaPlayer::PlayingState) daily.pause();
    } else if (_weekly_previous == false) {
        w._sync_to_rundown();
    }
    _weekly_previous = allowed;
    if (!allowed) return;
    const std::int64_t end = std::min(open->second.instant_us(), now.add_days(2).instant_us());
    const double seconds = double(end - at) / 1e6;
    if (seconds <= w.settings.audio.fade_ms / 1000.0 + FADE_MARGIN_SECONDS) daily.envelope->fade_before(seconds);
}

void StudioExtensions::_close_studio() {
    if (_computer_audio) {
        _computer_audio->close();
        _computer_audio.reset();
    }
    try {
        _main().power_controller->prevent_sleep(false);
    } catch (const std::exception&) {
        // Quitting goes on: the keep-awake request ends with the process anyway.
    }
}

// ---- Next event: eligibility, preload, display ---------------------------------------------

std::optional<DateTime> StudioExtensions::_event_instant(const ProtectedEvent& event, const QString& text) const {
    std::optional<DateTime> instant = DateTime::parse_iso(text);
    if (instant && !instant->is_naive()) return instant;
    auto& self = const_cast<StudioExtensions&>(*this);
    if (self._reported_faults.insert(event.id + QLatin1Char(' ') + text).second) {
        self._main().statusBar()->showMessage(
            QStringLiteral("Unreadable event time skipped: %1 (%2)").arg(text, event.id), 10000);
    }
    return std::nullopt;
}

std::vector<ProtectedEvent> StudioExtensions::_eligible_events() const {
    const MainWindow& w = _main();
    const DailyBroadcastConfig& config = w.settings.daily_broadcast;
    std::map<QString, const ScheduledClip*> programmes;
    for (const ScheduledClip& clip : w.settings.scheduled_clips) programmes[clip.id] = &clip;
    std::vector<ProtectedEvent> eligible;
    auto consider = [&](const ProtectedEvent& event) {
        if (event.kind == QStringLiteral("adhan") || event.id.startsWith(QStringLiteral("morning-")) ||
            event.id.startsWith(QStringLiteral("evening-")) || event.id.startsWith(QStringLiteral("night-"))) {
            eligible.push_back(event);
            return;
        }
        auto found = programmes.find(event.id);
        if (found == programmes.end() || !found->second->enabled) return;
        const std::optional<DateTime> when = _event_instant(event, event.event_time);
        if (when && clip_allowed(*found->second, config, *when, w.clock.local_zone())) eligible.push_back(event);
    };
    for (const ProtectedEvent& event : config.active_manifest.events) consider(event);
    for (const ProtectedEvent& event : w._runtime_events) consider(event);
    return eligible;
}

namespace {

// The cache holds copies of the planned events, which share their texts with the originals for
// as long as nobody changes them: a text that shares its characters with its copy is equal to
// it without reading them, which is what four ticks a second for weeks find. A text planned
// again as it was is found equal by its characters once, and the cache shares it from then
// on. Empty texts (most events have no before or after file) are equal whatever they point at.
bool same_text(QString& cached, const QString& now) {
    if (cached.size() != now.size()) return false;
    if (cached.isEmpty() || cached.isSharedWith(now)) return true;
    if (cached != now) return false;
    cached = now;
    return true;
}

bool same_events(std::vector<ProtectedEvent>& cached, const std::vector<ProtectedEvent>& now) {
    static_assert(sizeof(ProtectedEvent) == 8 * sizeof(QString) + sizeof(std::int64_t),
                  "every member of ProtectedEvent is compared here");
    if (cached.size() != now.size()) return false;
    for (std::size_t i = 0; i < cached.size(); ++i) {
        ProtectedEvent& a = cached[i];
        const ProtectedEvent& b = now[i];
        if (!same_text(a.id, b.id) || !same_text(a.kind, b.kind) || !same_text(a.event_time, b.event_time) ||
            !same_text(a.protected_start, b.protected_start) || !same_text(a.protected_end, b.protected_end) ||
            !same_text(a.main_path, b.main_path) || !same_text(a.before_path, b.before_path) ||
            !same_text(a.after_path, b.after_path) || a.priority != b.priority)
            return false;
    }
    return true;
}

}  // namespace

bool StudioExtensions::_event_cache_current() {
    if (!_event_cache) return false;
    const MainWindow& w = _main();
    const DailyBroadcastConfig& config = w.settings.daily_broadcast;
    const std::vector<ScheduledClip>& clips = w.settings.scheduled_clips;
    const auto& programmes = _event_cache->programmes;
    if (programmes.size() != clips.size()) return false;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const auto& [id, enabled, profile] = programmes[i];
        if (id != clips[i].id || enabled != clips[i].enabled || profile != clips[i].profile) return false;
    }
    return same_events(_event_cache->manifest_events, config.active_manifest.events) &&
           same_events(_event_cache->runtime_events, w._runtime_events) && _event_cache->occasions == config.occasions &&
           _event_cache->zone == w.clock.local_zone().id();
}

const std::vector<StudioExtensions::TimedEvent>& StudioExtensions::_timed_events() {
    if (_event_cache && _event_cache_checked) return _event_cache->eligible;
    _event_cache_checked = _in_studio_tick;
    if (_event_cache_current()) return _event_cache->eligible;
    MainWindow& w = _main();
    const DailyBroadcastConfig& config = w.settings.daily_broadcast;
    EventCache cache{config.active_manifest.events, w._runtime_events, {}, config.occasions,
                     w.clock.local_zone().id(), {}};
    for (const ScheduledClip& clip : w.settings.scheduled_clips) cache.programmes.emplace_back(clip.id, clip.enabled, clip.profile);
    for (ProtectedEvent& event : _eligible_events()) {
        TimedEvent timed{std::move(event), std::nullopt, std::nullopt};
        const ProtectedEvent& e = timed.event;
        const bool before = !e.before_path.isEmpty();
        timed.start = _event_instant(e, before ? e.protected_start : e.event_time);
        if (!before) {
            timed.when = timed.start;
        } else if (!e.main_path.isEmpty()) {
            timed.when = _event_instant(e, e.event_time);
        }
        cache.eligible.push_back(std::move(timed));
    }
    _event_cache = std::move(cache);
    return _event_cache->eligible;
}

void StudioExtensions::_prepare_next_audio(const DateTime& now) {
    MainWindow& w = _main();
    _prepare_following_audio(now);
    const DateTime horizon = now.add_us(PRELOAD_AHEAD_US);
    const std::vector<TimedEvent>& events = _timed_events();
    const TimedEvent* next = nullptr;
    for (const TimedEvent& timed : events) {
        if (!timed.start || *timed.start < now || *timed.start > horizon) continue;
        if (!next || *timed.start < *next->start) next = &timed;
    }
    if (!next) return;
    // Copies: the cache is rebuilt if what the players do next changes the planned events.
    const ProtectedEvent event = next->event;
    const DateTime start = *next->start;
    // The same event may be planned by the rundown and again at run time.
    const bool alone = std::none_of(events.begin(), events.end(), [&](const TimedEvent& timed) {
        return timed.start && (timed.event.id != event.id || timed.event.kind != event.kind) &&
               std::abs(seconds_between(start, *timed.start)) <= ALONE_APART_SECONDS;
    });
    const QString path = event.before_path.isEmpty() ? event.main_path : event.before_path;
    // What the players do next may change the planned events.
    _event_cache_checked = false;
    if (event.kind == QStringLiteral("adhan") && event.before_path.isEmpty()) {
        AdhanCoordinator& adhan = *w.adhan_coordinator;
        if (!adhan.is_active() && !path.isEmpty() && adhan.player->source().toLocalFile() != path) {
            adhan.player->set_source(QUrl::fromLocalFile(path));
        }
    } else {
        w.scheduled_coordinator->preload(path);
    }
    const double seconds = seconds_between(now, start);
    if (event.kind == QStringLiteral("scheduled") && event.before_path.isEmpty()) {
        _start_programme_on_time(path, start, seconds, alone);
    }
    // The playlist fades out through the fade lead, to silence where the before clip begins.
    const double to_silence = event.before_path.isEmpty() ? seconds : seconds_between(now, programme_yields_at(event));
    if (to_silence <= w.settings.audio.fade_ms / 1000.0 + FADE_MARGIN_SECONDS) {
        w.playlist_controller->envelope->fade_before(to_silence);
    }
}

// A programme of its own (no before clip; the night remembrance among them) starts by itself on
// its minute, told a little ahead; the scheduler's tick at that minute takes it up, or calls it
// off when it does not start after all (see ScheduledClipCoordinator::drop_untaken_start). Told
// only while nothing would keep it from the air then: the tick's own start would find the air
// taken, and the clip would have sounded until that tick.
void StudioExtensions::_start_programme_on_time(const QString& path, const DateTime& start, double seconds, bool alone) {
    MainWindow& w = _main();
    if (w._transition_barred() || !alone) {
        w.scheduled_coordinator->call_off_timed_start();
    } else if (seconds <= PROGRAMME_TOLD_AHEAD_SECONDS) {
        w.scheduled_coordinator->start_on_time(path, start);
    }
}

// Loaded only as its turn comes, the Adhan of a prayer with a before clip started a second late
// on a busy machine, and its after clip as late after it.
void StudioExtensions::_prepare_following_audio(const DateTime& now) {
    MainWindow& w = _main();
    AdhanCoordinator& adhan = *w.adhan_coordinator;
    if (adhan.is_active()) {
        _event_cache_checked = false;
        w.scheduled_coordinator->preload(w._pending_post_transition);
        return;
    }
    const DateTime horizon = now.add_us(PRELOAD_AHEAD_US);
    for (const TimedEvent& timed : _timed_events()) {
        const ProtectedEvent& event = timed.event;
        if (event.kind != QStringLiteral("adhan") || event.before_path.isEmpty() || event.main_path.isEmpty()) continue;
        if (!timed.start || *timed.start > now || !timed.when || *timed.when < now || *timed.when > horizon) continue;
        if (adhan.player->source().toLocalFile() != event.main_path) {
            _event_cache_checked = false;
            adhan.player->set_source(QUrl::fromLocalFile(event.main_path));
        }
        return;
    }
}

void StudioExtensions::_show_upcoming_event(const DateTime& now) {
    MainWindow& w = _main();
    // The event deck's progress display, once the console has built it; looked for again only
    // when the bar or the display is another.
    if (_upcoming_deck_bar != w.scheduled_player_bar || !_upcoming_deck) {
        _upcoming_deck_bar = w.scheduled_player_bar;
        _upcoming_deck = w.scheduled_player_bar ? w.scheduled_player_bar->findChild<ProgressTrackDisplay*>() : nullptr;
    }
    ProgressTrackDisplay* deck = _upcoming_deck;
    const bool arabic = w.language() == QStringLiteral("ar");
    AdhanCoordinator& adhan = *w.adhan_coordinator;
    if (adhan.is_active()) {
        _upcoming_key.reset();
        if (!deck) return;
        deck->set_track((arabic ? QStringLiteral("الأذان: ") : QStringLiteral("Adhan: ")) +
                        base_file_name(adhan.player->source().toLocalFile()));
        deck->set_progress(adhan.player->position(), adhan.player->duration());
        return;
    }
    if (w.scheduled_coordinator->is_active()) {
        _upcoming_key.reset();
        return;
    }
    const TimedEvent* next = nullptr;
    for (const TimedEvent& timed : _timed_events()) {
        if (timed.event.main_path.isEmpty() || !timed.when || *timed.when <= now) continue;
        // Instants: the stored texts carry the offsets of their clocks (a clock programme the
        // computer's, a prayer the city's) and do not sort as times.
        if (!next || *timed.when < *next->when) next = &timed;
    }
    QString text;
    if (next) {
        const ProtectedEvent& event = next->event;
        const DateTime& when = *next->when;
        UpcomingKey key{event.id, event.event_time, event.main_path};
        if (_upcoming_key == key) return;
        _upcoming_key = key;
        const DateTime local = when.to_zone(w.clock.local_zone());
        const QString stamp = local.date() == now.date()
                                  ? hh_mm(local)
                                  : local.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + hh_mm(local);
        text = (arabic ? QStringLiteral("التالي: ") : QStringLiteral("Next: ")) + base_file_name(event.main_path) +
               QStringLiteral(" — ") + stamp;
    } else {
        _upcoming_key.reset();
        text = arabic ? QStringLiteral("لا توجد مقاطع مجدولة قادمة") : QStringLiteral("No upcoming scheduled clips");
    }
    if (!deck) return;
    deck->set_idle(text);
    deck->setToolTip(text);
}

}  // namespace raravu_rarive
