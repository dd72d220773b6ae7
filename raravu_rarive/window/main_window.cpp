#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/adhan_coordinator.h"
#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/scheduled_clip_coordinator.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/audio_disposal.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/first_paint.h"
#include "raravu_rarive/settings/languages.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/time/prayer_calculator.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/computer/system_automation.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/platform/gst_deck.h"
#include "raravu_rarive/platform/private_files.h"
#include "raravu_rarive/platform/processes.h"
#include "raravu_rarive/platform/pulse_audio_system.h"
#include "raravu_rarive/window/caption_buddies.h"
#include "raravu_rarive/window/header_notice_layout.h"
#include "raravu_rarive/window/input_before_start.h"
#include "raravu_rarive/window/painted_accessibility.h"
#include "raravu_rarive/window/popup_direction.h"
#include "raravu_rarive/window/reading_combo_box.h"
#include "raravu_rarive/window/reading_status_bar.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "raravu_rarive/window/tab_order.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QScreen>
#include <QStatusBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBrowser>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <limits>

namespace raravu_rarive {

namespace {

const QString WINDOW_TITLE = QStringLiteral("DAZARO Rodiri Duver & Automated Audio Broadcasting");

// Position i is at once the button's place in nav_buttons, the page's index in the stack and
// the argument of _show_page.
const QStringList NAV_KEYS{
    QStringLiteral("dashboard"),        QStringLiteral("playing_now_page"),
    QStringLiteral("playlist_builder_page"), QStringLiteral("remembrances_page"),
    QStringLiteral("programs_page"),    QStringLiteral("mixer_page"),
    QStringLiteral("adhan"),            QStringLiteral("calculator"),
    QStringLiteral("cities"),           QStringLiteral("commands"),
    QStringLiteral("guide"),            QStringLiteral("contact"),
    QStringLiteral("settings"),
};
constexpr int DASHBOARD_PAGE = 0;
constexpr int PLAYER_PAGE = 1;
constexpr int MIXER_PAGE = 5;
constexpr int CITIES_PAGE = 8;
// A window shown but never exposed, so never painted, still starts its broadcast.
constexpr int UNPAINTED_START_MS = 3000;
// How long the start tells of a hidden sidebar.
constexpr int SIDEBAR_NOTICE_MS = 20000;
// How long the start measures lengths on the window's thread, a file's short decoding included:
// the window comes well within a second however many lengths are unknown.
constexpr qint64 MEASURE_AT_START_MS = 250;
// Lengths that land later show at most this often: each showing lays the list out again.
constexpr int LANDED_LENGTHS_SHOWN_MS = 1000;

void append_two_digits(QString& out, std::int64_t value) {
    out += QString::number(value).rightJustified(2, QLatin1Char('0'));
}

std::int64_t whole_seconds(std::int64_t milliseconds) {
    return std::max<std::int64_t>(0, milliseconds) / 1000;
}

// The language box is as wide as its longest native name. A combo box measures every entry,
// and the names in a dozen scripts made the font system find a font for each script before
// the window could paint; the names outside the Latin and Arabic scripts are a few glyphs
// each, narrower than the longest name of the Latin script.
class LanguageBox : public ReadingComboBox {
public:
    QSize sizeHint() const override { return fitted(); }
    QSize minimumSizeHint() const override { return fitted(); }

private:
    // The text room as QComboBox gives it, for the one name.
    QSize fitted() const {
        const QFontMetrics metrics = fontMetrics();
        const QSize text(metrics.boundingRect(longest_name()).width(),
                         std::max(qCeil(QFontMetricsF(metrics).height()), 14) + 2);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    }

    static const QString& longest_name() {
        static const QString name = [] {
            QString longest;
            for (const LanguageEntry& entry : LANGUAGES) {
                if (entry.native_name.size() > longest.size()) longest = entry.native_name;
            }
            return longest;
        }();
        return name;
    }
};

// The console shell asks for the least height its strips take, so that the page below it gets
// the rest: the strips' own wishes are a few pixels more, which on a laptop screen the last row
// of the dashboard's prayer cards would lose.
class ConsoleShell : public QFrame {
public:
    QSize sizeHint() const override { return minimumSizeHint(); }
};

// Showing a widget polishes it and lays its contents out at once, and a window's first show
// does all that again; a widget that is not hidden comes up with its window anyway.
void set_shown(QWidget* widget, bool shown) {
    if (widget->isHidden() == shown) widget->setVisible(shown);
}

// The most widgets one step of a page's joining restyles (a part larger than that, which cannot
// be divided, joins alone): the window's sheet takes a fraction of a millisecond a widget.
constexpr int JOINING_STEP_WIDGETS = 40;

int tree_size(const QWidget* widget) { return int(widget->findChildren<QWidget*>().size()) + 1; }

void polish_tree(QWidget* widget) {
    widget->ensurePolished();
    for (QWidget* child : widget->findChildren<QWidget*>()) child->ensurePolished();
}

// The box or grid layout, among those of `layout`, that holds `widget` itself.
QLayout* layout_holding(QLayout* layout, const QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            return qobject_cast<QBoxLayout*>(layout) || qobject_cast<QGridLayout*>(layout) ? layout : nullptr;
        }
        if (item->layout()) {
            if (QLayout* found = layout_holding(item->layout(), widget)) return found;
        }
    }
    return nullptr;
}

// The layout a part of a page can be taken out of and put back into, in the same place: a box or
// a grid of our own. A form row is never taken apart (its caption is found through its field),
// nor are the inner parts of Qt's own widgets.
QLayout* piece_layout(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    if (!parent || !parent->layout() || widget->objectName().startsWith(QLatin1String("qt_")) ||
        parent->objectName().startsWith(QLatin1String("qt_"))) {
        return nullptr;
    }
    return layout_holding(parent->layout(), widget);
}

}  // namespace

// ---- Duration formats ----------------------------------------------------------------------

QString format_duration(std::int64_t milliseconds) {
    const std::int64_t seconds = whole_seconds(milliseconds);
    QString text;
    append_two_digits(text, seconds / 60);
    text += QLatin1Char(':');
    append_two_digits(text, seconds % 60);
    return text;
}

QString format_span(std::int64_t milliseconds) {
    const std::int64_t seconds = whole_seconds(milliseconds);
    QString text;
    append_two_digits(text, seconds / 3600);
    text += QLatin1Char(':');
    append_two_digits(text, seconds % 3600 / 60);
    text += QLatin1Char(':');
    append_two_digits(text, seconds % 60);
    return text;
}

// ---- Small shared classes ------------------------------------------------------------------

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QLabel::mousePressEvent(event);
}

Card::Card(bool hero, QWidget* parent) : QFrame(parent) {
    setObjectName(hero ? QStringLiteral("HeroCard") : QStringLiteral("Card"));
}

void PrayerCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    Card::mousePressEvent(event);
}

namespace {

// Where a file dialog opens for a field that names `near`: that folder, or the folder of that
// file; when the field names nothing that is there, the folder last chosen in, or else the
// home folder (never the program's working folder, which means nothing to the operator).
QString dialog_folder(const QString& near, const QString& last) {
    const QString elsewhere = !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
    const QString path = QDir::fromNativeSeparators(near.trimmed());
    if (path.isEmpty()) return elsewhere;
    const QFileInfo named(path);
    if (named.isDir()) return named.absoluteFilePath();
    return named.absoluteDir().exists() ? named.absolutePath() : elsewhere;
}

// A dialog is a window of its own, which takes the application's direction, not its parent's.
void follow_direction(QWidget& dialog, const QWidget* parent) {
    if (parent) dialog.setLayoutDirection(parent->layoutDirection());
}

QStringList chosen_in(QFileDialog& dialog, const QWidget* parent) {
    follow_direction(dialog, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

}  // namespace

void WindowDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    follow_direction(box, parent);
    box.exec();
}

void WindowDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    follow_direction(box, parent);
    box.exec();
}

bool WindowDialogs::ask(QWidget* parent, const QString& title, const QString& text, bool warning) {
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    follow_direction(box, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QStringList WindowDialogs::open_file_names(QWidget* parent, const QString& caption, const QString& filter,
                                           const QString& near) {
    QFileDialog dialog(parent, caption, dialog_folder(near, _last_folder), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList chosen = chosen_in(dialog, parent);
    if (!chosen.isEmpty()) _last_folder = QFileInfo(chosen.front()).absolutePath();
    return chosen;
}

QString WindowDialogs::existing_directory(QWidget* parent, const QString& caption, const QString& near) {
    QFileDialog dialog(parent, caption, dialog_folder(near, _last_folder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const QStringList chosen = chosen_in(dialog, parent);
    if (chosen.isEmpty()) return QString();
    _last_folder = chosen.front();
    return chosen.front();
}

QStringList MainWindow::_audio_dialog(const QString& near) {
    return dialogs->open_file_names(this, t(QStringLiteral("audio_files")), t(QStringLiteral("all_supported")), near);
}

// ---- Construction --------------------------------------------------------------------------

void MainWindow::_show_status_bar_when_needed() {
    const bool problem_shown = save_problem_label && !save_problem_label->isHidden();
    const bool notice_shown = air_status_label && !air_status_label->text().isEmpty();
    statusBar()->setVisible(problem_shown || notice_shown || !statusBar()->currentMessage().isEmpty());
}

// The window opens at its own size, or within the screen's available area where that is
// smaller (a laptop's 1280x800 or 1366x768 less its panels), frame included, at the area's
// corner: a window wider than the screen would hide the sidebar of a right-to-left window past
// its edge. The frame's size is known once the window is shown; a size given meanwhile stays.
void MainWindow::_fit_to_screen() {
    const QScreen* shown_on = screen();
    if (!shown_on) return;
    const QRect available = shown_on->availableGeometry();
    const QSize room = available.size() - (frameGeometry().size() - size());
    setMinimumSize(QSize(980, 680).boundedTo(room));
    resize(size().boundedTo(room));
    if (!available.contains(frameGeometry())) move(available.topLeft());
    _fitted_size = size();
}

MainWindow::MainWindow(std::unique_ptr<SettingsStore> given_store, Clock& clock_source, const WindowLayers& layers)
    : StudioExtensions(nullptr), clock(clock_source) {
    // The first text measured fills the font database from every installed font: a tenth of the
    // way to the first paint, done meanwhile on another core.
    _font_database_filled = std::async(std::launch::async, [] { (void)QFontDatabase::families(); });
    store = given_store ? std::move(given_store) : std::make_unique<SettingsStore>();
    settings = store->load();
    _init_studio_state();
    _refresh_duration_cache();

    setWindowTitle(WINDOW_TITLE);
    resize(1450, 820);
    _fit_to_screen();
    _apply_theme_stylesheet();
    const QIcon icon(resource_path(QStringLiteral("assets/dazaro.svg")));
    setWindowIcon(icon);

    // The controllers hold references into `settings`, never copies, so an edit made anywhere
    // in the window reaches them without being handed over again.
    playlist_controller = std::make_unique<PlaylistController>(
        settings.playlist, clock, this, &settings.audio, &settings.rejected_audio_files, layers.decks);
    // Read afresh at every call, so an edit of the weekly windows counts at once.
    playlist_controller->can_play = [this] { return on_air(settings.daily_broadcast, local_now(clock)); };
    playlist_controller->wait_for_row = [this](int row) { return _planned_wait_ms(row); };
    playlist_controller->planned_start_in = [this](int row) { return _planned_start_in_ms(row); };
    playlist_controller->envelope->planned_take = [this] { return _planned_cut_ms(); };
    adhan_coordinator =
        std::make_unique<AdhanCoordinator>(*playlist_controller, settings.audio, clock, this, layers.decks);
    scheduled_coordinator =
        std::make_unique<ScheduledClipCoordinator>(*playlist_controller, settings.audio, clock, this, layers.decks);

    broadcast_manager = std::make_unique<BroadcastManager>(settings.daily_broadcast, clock);
    broadcast_log = std::make_unique<BroadcastLog>(QDir(data_folder_path()).filePath(QStringLiteral("logs")), clock);
    audio_disposal = std::make_unique<AudioDisposal>(clock);
    _resumes_a_session =
        !QDir(broadcast_log->folder()).entryList({QStringLiteral("broadcast-*.jsonl")}, QDir::Files).isEmpty();

    // One generation at a time, off the GUI thread.
    rundown_thread_pool = new QThreadPool(this);
    rundown_thread_pool->setMaxThreadCount(1);
    _generation_in_progress = false;
    _queued_generation_day.reset();

    const SystemPrograms programs = layers.programs.value_or(SystemPrograms::standard());
    command_engine = std::make_unique<CommandEngine>(this, programs, layers.media_keys ? layers.media_keys() : nullptr);
    power_controller = std::make_unique<SystemPowerController>(
        programs, layers.keep_awake ? layers.keep_awake() : make_logind_keep_awake(), clock);
    const ChimeSoundFactory chime_sounds = layers.chime_sounds ? layers.chime_sounds : make_sound_effect;
    try {
        hourly_chime = std::make_unique<HourlyChime>(QDir(data_folder_path()).filePath(QStringLiteral("system-audio")),
                                                     this, chime_sounds);
    } catch (const OSError&) {
        // A data folder that takes no file keeps its place on the air: the tones are made in a
        // passing folder of the operator's alone.
        hourly_chime = std::make_unique<HourlyChime>(private_tone_folder(), this, chime_sounds);
    }
    hourly_chime->set_enabled(settings.hourly_chime.enabled);
    hourly_chime->set_volume(settings.hourly_chime.volume);

    scheduler = std::make_unique<PrayerScheduler>(
        std::make_unique<PrayerCalculator>(settings.location, settings.calculation), this, clock);
    scheduler->set_fixed_clips(settings.scheduled_clips);
    scheduler->set_daily_broadcast(settings.daily_broadcast);
    // The scheduler keeps its own copy of the manual schedule; the handlers that change the
    // stored one hand it over again. Its first refresh applies it.
    scheduler->manual_schedule = settings.manual_prayer_schedule;
    scheduler->set_transition(!settings.audio.transition_folder.isEmpty(),
                              settings.audio.transition_lead_minutes);

    _quitting = false;
    _startup_complete = false;
    _audio_system = layers.audio_system ? layers.audio_system() : std::make_shared<PulseAudioSystem>();
    _start_copy = layers.start_copy ? layers.start_copy : start_lasting_program;
    _world_city_factory = layers.world_city_index;

    // Built after the first paint rather than before it. A failed build surfaces once it has
    // ended, from the event loop, as a failure of the start-up.
    // The city pickers are filled once it is there, and a city search typed meanwhile runs then.
    world_city_index.build_after_first_paint(this, layers.world_city_index, [this] {
        (void)world_city_index.get();
        // A start still under way fills them as it completes.
        if (!_start_completed) return;
        _refresh_cities();
        _run_city_search();
    });

    _popup_direction = new PopupDirection(this);
    install_painted_accessibility();
    _build_status_bar();
    _build_frame();
    _build_tray(icon);
    pair_captions_with_fields(this);
    _show_first_screen();
    // The broadcast's first load, once the start completes, finds GStreamer started and the
    // decks' plugins loaded.
    if (!layers.decks) after_first_paint(this, warm_up_decks);
    _complete_start_after_first_paint();
}

// The status bar measures its text as it is made, and the first text measured waits for the font
// database that the constructor fills on another core: made after the work that needs no text,
// the bar leaves that fill the time to end.
void MainWindow::_build_status_bar() {
    setStatusBar(new ReadingStatusBar);
    // The status bar shows while it has something to say: an empty one would keep its height
    // and take it from the dashboard's last row of prayer cards.
    connect(statusBar(), &QStatusBar::messageChanged, this, &MainWindow::_show_status_bar_when_needed);
    _show_status_bar_when_needed();
}

void MainWindow::_complete_start_after_first_paint() {
    // The operator sees the window before its other pages are built and the broadcast starts:
    // they follow its first paint, before any handler can run, because nothing is wired and no
    // timer runs until then. A window that starts hidden, or one the desktop never exposes,
    // completes all the same, at once.
    after_first_paint(this, [this] {
        if (!_start_completed) _input_before_start = new InputBeforeStart(this, [this] { complete_start(); });
        // Each step waits for the input and the paints that came meanwhile, and for the other
        // timers due: a zero timer would come round again ahead of them.
        auto* steps = new QTimer(this);
        steps->setTimerType(Qt::PreciseTimer);
        connect(steps, &QTimer::timeout, this, [this, steps] {
            if (!_next_start_step()) {
                steps->stop();
                steps->deleteLater();
            }
        });
        steps->start(1);
    });
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) complete_start();
    });
    QTimer::singleShot(UNPAINTED_START_MS, this, [this] { complete_start(); });
}

void MainWindow::complete_start() {
    if (_start_completed) return;
    _build_pages();
    _finish_start();
}

bool MainWindow::_next_start_step() {
    // One page's build at a time, so that the window answers in between; nothing is wired
    // yet, so nothing but the builds runs meanwhile. The broadcast, posted by the start, goes
    // on the air before the first page joins.
    if (!_start_completed) {
        if (!_build_next_page()) _finish_start();
        return true;
    }
    if (!_pages_held()) return false;
    _attach_next_page();
    return true;
}

void MainWindow::_finish_start() {
    // In one pass: no handler, timer or tick may meet a window wired only in part.
    _start_completed = true;
    if (_input_before_start) {
        _input_before_start->stop();
        _input_before_start->deleteLater();
        _input_before_start = nullptr;
    }
    // On the application object it sees the wheel events of every widget, pages and dialogs.
    _combo_wheel_guard = new ComboWheelGuard(this);
    QApplication::instance()->installEventFilter(_combo_wheel_guard);
    _connect_signals();
    // Lengths found by decoding land on threads of their own.
    on_decoded_length([this](const QString& path) {
        QMetaObject::invokeMethod(this, [this, path] { _guarded([this, &path] { _decoded_length_landed(path); }); },
                                  Qt::QueuedConnection);
    });

    // Every signal is connected before a timer can fire or the scheduler ticks, so whatever the
    // first tick emits reaches its handler.
    auto make_timer = [this](int interval, bool start) {
        auto* timer = new QTimer(this);
        timer->setInterval(interval);
        if (start) timer->start();
        return timer;
    };
    // The clock's second is the scheduler's: its tick and the count-down it brings paint in the
    // same pass, and the second shows just after it begins. The live mode's second and the power
    // schedule's are that tick's too: on timers of their own, out of phase with it, they woke the
    // idle window twice more each second.
    connect(scheduler.get(), &PrayerScheduler::ticked, this, &MainWindow::_update_clock);
    connect(scheduler.get(), &PrayerScheduler::ticked, this, [this] { _guarded([this] { _live_tick(); }); });
    connect(scheduler.get(), &PrayerScheduler::ticked, this, &MainWindow::_power_automation_tick);
    live_pulse_timer = make_timer(650, false);
    live_fade_timer = make_timer(50, false);
    mixer_meter_timer = make_timer(120, true);
    connect(live_pulse_timer, &QTimer::timeout, this, &MainWindow::_live_pulse_tick);
    connect(live_fade_timer, &QTimer::timeout, this, &MainWindow::_live_fade_tick);
    connect(mixer_meter_timer, &QTimer::timeout, this, &MainWindow::_decay_mixer_meters);

    _with_one_timeline_refresh([this] {
        _refresh_all();
        apply_language();
        _ensure_daily_playlist();
    });
    playlist_controller->prepare_saved_track();
    _startup_complete = true;
    _check_settings_can_be_saved();
    scheduler->start();
    // A restart inside a protected window brings its sound back before the playlist is put on
    // the rundown; a damaged stored plan is reported and does not end the start-up.
    _guarded([this] { _recover_active_protected_event(); });
    _after(0, &MainWindow::_sync_to_rundown);
    _start_studio_timers();
}

MainWindow::~MainWindow() {
    // Reports of files out of place come to this window from any thread.
    set_unsafe_file_listener({});
    on_decoded_length({});
    _length_survey.reset();
    // Qt deletes children only after the window's own members are gone, and the controllers
    // hold references into `settings`: nothing may tick while they go, and each goes before
    // what it leans on (the two coordinators before the playlist player).
    for (QTimer* timer : {live_pulse_timer, live_fade_timer, mixer_meter_timer, studio_timer}) {
        if (timer) timer->stop();
    }
    if (scheduler) disconnect(scheduler.get(), &PrayerScheduler::ticked, this, nullptr);
    // The system-audio worker gives other programs their sound back (within its bound) while
    // the power controller it leans on still exists.
    _close_studio();
    if (scheduler) scheduler->stop();
    // A build still running may not outlive the players by much: the wait is bounded.
    _stop_generation();
    // A file being set aside may not outlive the journal its outcome goes to: the wait is bounded.
    audio_disposal.reset();
    // A failed background save reports to this window, so none may be left running.
    store->wait_for_background();
    scheduler.reset();
    hourly_chime.reset();
    power_controller.reset();
    command_engine.reset();
    broadcast_log.reset();
    broadcast_manager.reset();
    scheduled_coordinator.reset();
    adhan_coordinator.reset();
    playlist_controller.reset();
    world_city_index.reset();
}

void MainWindow::_refresh_duration_cache() {
    // Only files without a positive cached length are measured; entries of files that left the
    // playlist go. Nothing is saved: the cache reaches the document with the next save. A file
    // waits at most a short decoding here, but a whole library of unknown lengths held the
    // window back for hours: past a short while, the files go to the survey with no length yet.
    QElapsedTimer spent;
    spent.start();
    QStringList later;
    const auto measure_now = [&spent, &later](const QString& path) -> std::int64_t {
        if (spent.elapsed() < MEASURE_AT_START_MS) return audio_duration_ms(path);
        later.append(path);
        return 0;
    };
    PlaylistState& playlist = settings.playlist;
    playlist.durations_ms = refresh_durations(playlist.files, playlist.durations_ms, measure_now);
    for (const ScheduledClip& clip : settings.scheduled_clips) {
        if (!playlist.durations_ms.contains(clip.file)) playlist.durations_ms[clip.file] = measure_now(clip.file);
    }
    if (later.isEmpty()) return;
    _landed_lengths_shown = new QTimer(this);
    _landed_lengths_shown->setSingleShot(true);
    _landed_lengths_shown->setInterval(LANDED_LENGTHS_SHOWN_MS);
    connect(_landed_lengths_shown, &QTimer::timeout, this, [this] { _guarded([this] { _show_landed_lengths(); }); });
    _length_survey = std::make_unique<LengthSurvey>(
        std::move(later), [this](const LengthSurvey::Lengths& lengths, bool last) { _lengths_landed(lengths, last); });
}

void MainWindow::_show_landed_lengths() {
    // Until the start completes there are no rows to show them; the start shows them all.
    if (!_start_completed) return;
    playlist_rows->show_lengths();
    // The timeline counts each file of no known length as a second long: a library of them
    // fills the day with rows, laid out again at each showing.
    if (!_lengths_surveyed || !_timeline_behind_lengths) return;
    _timeline_behind_lengths = false;
    _refresh_timeline();
}

void MainWindow::_lengths_landed(const LengthSurvey::Lengths& lengths, bool last) {
    std::map<QString, std::int64_t>& durations = settings.playlist.durations_ms;
    bool stored = false;
    for (const auto& [path, length] : lengths) {
        // A file that left the playlist meanwhile took its entry with it; one measured again
        // meanwhile keeps that length.
        const auto entry = durations.find(path);
        if (length <= 0 || entry == durations.end() || entry->second > 0) continue;
        entry->second = length;
        stored = true;
    }
    _timeline_behind_lengths = _timeline_behind_lengths || stored;
    _lengths_surveyed = last;
    if ((stored || (last && _timeline_behind_lengths)) && !_landed_lengths_shown->isActive())
        _landed_lengths_shown->start();
}

QString MainWindow::language() const {
    return settings.language;
}

QString MainWindow::t(const QString& key, const QVariantMap& values) const {
    return raravu_rarive::tr(language(), key, values);
}

// ---- Frame ---------------------------------------------------------------------------------

QWidget* MainWindow::_placeholder_page(const QString& key) {
    // A page whose own builder has not been written yet: empty, named by its navigation key.
    auto* page = new QWidget;
    page->setObjectName(key);
    return page;
}

// A widget of a shown window that is lowered or goes repaints where it lies, hidden or not, and
// a page built apart, as its stand-in, lies at Qt's first 640x480 over the page shown: each page
// that joined repainted most of the dashboard twice. Past the stack's far corner, where nothing
// shows, neither repaints anything; the stack places a page as it shows it.
QWidget* MainWindow::_swap_page(int index, QWidget* page) {
    const QPoint out_of_sight(stack->width(), stack->height());
    QWidget* old = stack->widget(index);
    stack->removeWidget(old);
    old->move(out_of_sight);
    page->move(out_of_sight);
    stack->insertWidget(index, page);
    return old;
}

void MainWindow::_build_frame() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("Root"));
    setCentralWidget(root);
    auto* root_layout = new QHBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);

    sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("Sidebar"));
    sidebar->setFixedWidth(252);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(16, 18, 16, 14);
    side->setSpacing(4);

    brand_ar = new QLabel;
    brand_ar->setObjectName(QStringLiteral("BrandArabic"));
    brand_en = new MetallicBrand(QStringLiteral("DAZARO"));
    brand_en->setObjectName(QStringLiteral("BrandEnglish"));
    side->addWidget(brand_ar);
    side->addWidget(brand_en);
    side->addSpacing(10);

    for (int i = 0; i < NAV_KEYS.size(); ++i) {
        const QString& key = NAV_KEYS[i];
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("NavButton"));
        button->setCheckable(true);
        button->setProperty("nav_key", key);
        button->setProperty("navTone", key);
        button->setIcon(navigation_icon(key));
        button->setIconSize(QSize(22, 22));
        button->setMinimumHeight(43);
        connect(button, &QPushButton::clicked, this, [this, i] { _show_page(i); });
        nav_buttons.append(button);
        side->addWidget(button);
        if (key == QStringLiteral("calculator")) {
            print_prayer_times_nav_button = new QPushButton;
            print_prayer_times_nav_button->setObjectName(QStringLiteral("NavButton"));
            print_prayer_times_nav_button->setProperty("navTone", QStringLiteral("print"));
            print_prayer_times_nav_button->setIcon(navigation_icon(QStringLiteral("print")));
            print_prayer_times_nav_button->setIconSize(QSize(22, 22));
            print_prayer_times_nav_button->setMinimumHeight(43);
            side->addWidget(print_prayer_times_nav_button);
        }
    }
    nav_buttons.front()->setChecked(true);
    side->addStretch(1);

    sidebar_location = new QLabel;
    sidebar_location->setWordWrap(true);
    sidebar_location->setTextFormat(Qt::PlainText);
    sidebar_location->setStyleSheet(QStringLiteral("color:#bdd2ca; padding:8px;"));
    side->addWidget(sidebar_location);
    root_layout->addWidget(sidebar);

    auto* content = new QWidget;
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(14, 5, 14, 10);
    content_layout->setSpacing(5);

    auto* header_frame = new QFrame;
    header_frame->setObjectName(QStringLiteral("CompactHeader"));
    header_outer = new QVBoxLayout(header_frame);
    header_outer->setContentsMargins(7, 4, 7, 4);
    header_outer->setSpacing(3);
    auto* header = new QHBoxLayout;
    header_outer->addLayout(header);
    header->setContentsMargins(7, 4, 7, 4);
    header->setSpacing(7);

    sidebar_toggle_button = new QPushButton(QStringLiteral("☰"));
    sidebar_toggle_button->setObjectName(QStringLiteral("SidebarToggle"));
    sidebar_toggle_button->setFixedSize(34, 32);
    header->addWidget(sidebar_toggle_button);

    page_title = new QLabel;
    page_title->setObjectName(QStringLiteral("PageTitle"));
    page_subtitle = std::make_unique<QLabel>();
    page_subtitle->setObjectName(QStringLiteral("PageSubtitle"));
    page_subtitle->hide();
    header->addWidget(page_title);

    header_city = new QPushButton;
    header_city->setObjectName(QStringLiteral("HeaderCity"));
    header_city->setCursor(Qt::PointingHandCursor);
    connect(header_city, &QPushButton::clicked, this, [this] { _show_page(CITIES_PAGE); });
    header->addWidget(header_city);

    language_combo = new LanguageBox;
    for (const LanguageEntry& entry : LANGUAGES) language_combo->addItem(entry.native_name, entry.code);
    language_combo->setMinimumWidth(190);
    header->addWidget(language_combo);
    content_layout->addWidget(header_frame);

    receiver_console_shell = new ConsoleShell;
    receiver_console_shell->setObjectName(QStringLiteral("ReceiverConsoleShell"));
    auto* receiver_layout = new QVBoxLayout(receiver_console_shell);
    receiver_layout->setContentsMargins(6, 6, 6, 6);
    receiver_layout->setSpacing(0);
    clock_panel = _build_clock_panel();
    persistent_player_bar = _build_persistent_player_bar();
    scheduled_player_bar = _build_scheduled_player_bar();
    receiver_layout->addWidget(clock_panel);
    receiver_layout->addWidget(persistent_player_bar);
    receiver_layout->addWidget(scheduled_player_bar);
    content_layout->addWidget(receiver_console_shell);

    stack = new QStackedWidget;
    stack->addWidget(_build_dashboard_page());
    _build_air_notices();
    for (int i = stack->count(); i < NAV_KEYS.size(); ++i) stack->addWidget(_placeholder_page(NAV_KEYS[i]));
    content_layout->addWidget(stack, 1);

    _build_studio_frame(content_layout);
    _build_workflow_frame();
    _apply_sidebar_visibility();
    _held_pages_owner = std::make_unique<QWidget>();
    root_layout->addWidget(content, 1);
}

// ---- Pages built after the first paint -----------------------------------------------------

namespace {

// The builds of the other pages, in order, one per pass of the event loop. The player pages
// come after the player bar, whose shuffle and repeat controls they hold; the studio's and the
// sections' parts go into pages built before them. A page that is a styled widget itself (the
// guide's browser) keeps its own name, the others go by their navigation keys.
using PageBuild = void (*)(MainWindow&);
constexpr PageBuild PAGE_BUILDS[]{
    [](MainWindow& w) { w._build_player_pages(); },
    [](MainWindow& w) { w._hold_page(MIXER_PAGE, w._build_mixer_page()); },
    [](MainWindow& w) { w._hold_named_page(6, &MainWindow::_build_adhan_page); },
    [](MainWindow& w) { w._hold_named_page(7, &MainWindow::_build_calculator_page); },
    [](MainWindow& w) { w._hold_named_page(CITIES_PAGE, &MainWindow::_build_cities_page); },
    [](MainWindow& w) { w._hold_named_page(9, &MainWindow::_build_commands_page); },
    [](MainWindow& w) { w._hold_named_page(10, &MainWindow::_build_guide_page); },
    [](MainWindow& w) { w._hold_named_page(11, &MainWindow::_build_contact_page); },
    [](MainWindow& w) { w._hold_named_page(12, &MainWindow::_build_settings_page); },
    [](MainWindow& w) { w._build_studio_pages(); },
    [](MainWindow& w) { w._build_workflow_pages(); },
};

}  // namespace

void MainWindow::_build_pages() {
    while (_build_next_page()) {
    }
}

bool MainWindow::_build_next_page() {
    if (_page_builds_done == std::size(PAGE_BUILDS)) return false;
    PAGE_BUILDS[_page_builds_done++](*this);
    return true;
}

void MainWindow::_build_player_pages() {
    _hold_page(PLAYER_PAGE, _build_player_page());
    int player_index = PLAYER_PAGE;
    for (QWidget* page : std::initializer_list<QWidget*>{playlist_builder_page, remembrances_page, programs_page})
        _hold_page(++player_index, page);
}

void MainWindow::_hold_named_page(int index, QWidget* (MainWindow::*build)()) {
    QWidget* page = (this->*build)();
    if (page->objectName().isEmpty()) page->setObjectName(NAV_KEYS[index]);
    _hold_page(index, page);
}

void MainWindow::_hold_page(int index, QWidget* page) {
    // The style sheet restyles every widget that joins the window, and showing the window
    // polishes and measures every page in it. A page is built outside the window and waits
    // there under a stand-in of its name; the pages follow one at a time from the event loop,
    // or at once when the operator opens one first.
    stack->widget(index)->setObjectName(page->objectName());
    pair_captions_with_fields(page);
    page->setParent(_held_pages_owner.get());
    _held_pages[index] = page;
}

QWidget* MainWindow::_page(int index) const {
    const auto held = _held_pages.find(index);
    return held == _held_pages.end() ? stack->widget(index) : held->second;
}

void MainWindow::_attach_page(int index) {
    _join_page(index);
    _join_pieces(index, std::numeric_limits<int>::max());
}

void MainWindow::_join_page(int index) {
    const auto held = _held_pages.find(index);
    if (held == _held_pages.end()) return;
    QWidget* page = held->second;
    _held_pages.erase(held);
    // Every widget that joins is restyled by the window's sheet as it comes in: a large page
    // comes in parts, one step of the event loop each, so the operator's input is never held up
    // for a whole page.
    std::vector<HeldPiece> pieces;
    _take_out_pieces(page, pieces);
    delete _swap_page(index, page);
    // Polished here, as the window's show polishes the pages in it, so that opening the page
    // later costs no more than it did. Each widget on its own: a parent polished before a child
    // joined it does not pass the polish on.
    polish_tree(page);
    if (pieces.empty()) {
        _complete_joined_page(index);
    } else {
        _held_pieces[index] = std::move(pieces);
    }
}

void MainWindow::_take_out_pieces(QWidget* widget, std::vector<HeldPiece>& pieces) {
    if (tree_size(widget) <= JOINING_STEP_WIDGETS) return;
    const QList<QWidget*> children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (!child->isWindow()) _take_out_pieces(child, pieces);
    }
    const QList<QPointer<QWidget>> siblings(children.begin(), children.end());
    // The largest first, until what stays is small enough.
    QList<QWidget*> largest = children;
    std::stable_sort(largest.begin(), largest.end(),
                     [](QWidget* a, QWidget* b) { return tree_size(a) > tree_size(b); });
    for (QWidget* child : largest) {
        if (tree_size(widget) <= JOINING_STEP_WIDGETS) return;
        QLayout* layout = piece_layout(child);
        if (!layout) continue;
        HeldPiece piece{child, new QWidget, layout,
                        child->testAttribute(Qt::WA_WState_ExplicitShowHide), child->isHidden(), siblings};
        // Hidden, the stand-in takes no room and no spacing; the layout keeps the part's
        // stretch and alignment for it.
        piece.stand_in->hide();
        delete layout->replaceWidget(child, piece.stand_in, Qt::FindDirectChildrenOnly);
        child->setParent(_held_pages_owner.get());
        pieces.push_back(std::move(piece));
    }
}

void MainWindow::_join_pieces(int index, int budget) {
    const auto held = _held_pieces.find(index);
    if (held == _held_pieces.end()) return;
    std::vector<HeldPiece>& pieces = held->second;
    int joined = 0;
    // The last taken out first: a part's stand-in may lie in a part taken out after it.
    while (!pieces.empty() && joined < budget) {
        const HeldPiece piece = pieces.back();
        pieces.pop_back();
        // A part that another page took meanwhile (the shared section editors) stays there.
        if (piece.widget && piece.stand_in && piece.layout && piece.widget->parentWidget() == _held_pages_owner.get()) {
            delete piece.layout->replaceWidget(piece.stand_in, piece.widget, Qt::FindDirectChildrenOnly);
            if (piece.shown_or_hidden_by_hand) piece.widget->setVisible(!piece.hidden);
            // Raised in their first order, the parent's children stand as they were built.
            for (QWidget* sibling : piece.siblings) {
                if (sibling && sibling->parentWidget() == piece.widget->parentWidget()) sibling->raise();
            }
            polish_tree(piece.widget);
            joined += tree_size(piece.widget);
        }
        delete piece.stand_in;
    }
    if (!pieces.empty()) return;
    _held_pieces.erase(held);
    _complete_joined_page(index);
}

void MainWindow::_complete_joined_page(int index) {
    QWidget* page = stack->widget(index);
    polish_tree(page);
    // A list lays out all its rows at every style change: the zones come once the style is in,
    // and so do the reference documents.
    if (page->isAncestorOf(timezone_input)) _fill_timezone_choices();
    for (QTextBrowser* browser : {guide_browser, contact_browser}) {
        if (browser == page || page->isAncestorOf(browser)) _fill_reference_document(browser, settings.theme);
    }
}

void MainWindow::_attach_next_page() {
    if (!_pages_held()) return;
    if (!_held_pieces.empty()) {
        _join_pieces(_held_pieces.begin()->first, JOINING_STEP_WIDGETS);
    } else {
        _join_page(_held_pages.begin()->first);
    }
}

void MainWindow::_attach_all_pages() {
    while (!_held_pages.empty()) _attach_page(_held_pages.begin()->first);
    while (!_held_pieces.empty()) _attach_page(_held_pieces.begin()->first);
}

bool MainWindow::_pages_held() const {
    return !_held_pages.empty() || !_held_pieces.empty();
}

// ---- Navigation, console and sidebar -------------------------------------------------------

void MainWindow::_show_page(int index) {
    // Any page but the first screen's needs the start completed.
    if (index != stack->currentIndex()) complete_start();
    _attach_page(index);
    _activate_profile_page(index);
    // The page has its whole content now, the shared editors too.
    tab_in_reading_order(stack->widget(index));
    name_uncaptioned_fields(stack->widget(index));
    stack->setCurrentIndex(index);
    for (int i = 0; i < nav_buttons.size(); ++i) nav_buttons[i]->setChecked(i == index);
    page_title->setText(t(nav_buttons[index]->property("nav_key").toString()));
    _apply_console_visibility(index);
    // The new title changes the room the header notice has.
    if (header_notice_layout) header_notice_layout->request();
}

void MainWindow::_apply_console_visibility(std::optional<int> page_index) {
    const int index = page_index.value_or(stack->currentIndex());
    const bool dashboard = index == DASHBOARD_PAGE;
    const QString& mode = settings.console_visibility_mode;
    const bool full = dashboard || mode == QStringLiteral("full_everywhere");
    const bool hidden = !dashboard && mode == QStringLiteral("hidden_elsewhere");
    set_shown(receiver_console_shell, !hidden);
    // Hidden leaves the inner presentation as it was, ready for the way back.
    if (hidden) return;
    for (QWidget* widget : std::initializer_list<QWidget*>{clock_panel, scheduled_player_bar, now_caption, prev_button,
                                                          stop_button, next_button})
        set_shown(widget, full);
    set_shown(persistent_bottom_widget, false);
    set_shown(mini_dashboard_button, !full);
    persistent_player_bar->setMinimumHeight(full ? 46 : 42);
    persistent_player_bar->setMaximumHeight(full ? 52 : 48);
    // Restyled only as it changes, as the skin is.
    if (receiver_console_shell->property("compactConsole") == QVariant(!full)) return;
    receiver_console_shell->setProperty("compactConsole", !full);
    receiver_console_shell->style()->unpolish(receiver_console_shell);
    receiver_console_shell->style()->polish(receiver_console_shell);
}

void MainWindow::_toggle_sidebar() {
    settings.sidebar_collapsed = !settings.sidebar_collapsed;
    _apply_sidebar_visibility();
    _autosave();
}

void MainWindow::_apply_sidebar_visibility() {
    set_shown(sidebar, !settings.sidebar_collapsed);
    sidebar_toggle_button->setText(settings.sidebar_collapsed ? QStringLiteral("☰")
                                                              : QStringLiteral("×"));
    // The key's sign says nothing to assistive technology, and a hidden sidebar is said.
    sidebar_toggle_button->setAccessibleName(t(QStringLiteral("toggle_sidebar")));
    sidebar_toggle_button->setAccessibleDescription(settings.sidebar_collapsed ? t(QStringLiteral("sidebar_hidden"))
                                                                               : QString());
}

// ---- Tray ----------------------------------------------------------------------------------

void MainWindow::_build_tray(const QIcon& icon) {
    tray = new QSystemTrayIcon(icon, this);
    auto* menu = new QMenu(this);
    tray_show_action = new QAction(this);
    connect(tray_show_action, &QAction::triggered, this, [this] { _show_from_tray(); });
    tray_quit_action = new QAction(this);
    connect(tray_quit_action, &QAction::triggered, this, [this] { _quit(); });
    menu->addAction(tray_show_action);
    menu->addSeparator();
    menu->addAction(tray_quit_action);
    tray->setContextMenu(menu);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) _show_from_tray();
    });
    // Decided once: without a tray the icon stays hidden, and closing then quits.
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray->show();
}

// ---- Full refresh --------------------------------------------------------------------------

void select_by_data(QComboBox* combo, const QVariant& value) {
    combo->setCurrentIndex(std::max(0, combo->findData(value)));
}

void MainWindow::_refresh_all() {
    // Not blocked: a moved selection runs its handler as operator input would.
    select_by_data(language_combo, language());
    // The playlist's rows are built by the language that follows, with their markers' words.
    _refresh_daily_broadcast_controls();
    _refresh_occasion_selector();
    select_by_data(studio_skin_combo, settings.studio_skin);
    _apply_studio_skin();
    _refresh_mixer_controls();
    _show_console_values();
    _update_playlist_policy_visuals();
    select_by_data(start_anchor_combo, settings.playlist.start_anchor);
    _apply_console_visibility();
    _load_settings_pages();
}

void MainWindow::_show_console_values() {
    volume_slider->setValue(settings.playlist.volume);
    master_volume_knob->setValue(settings.playlist.volume);
    shuffle_check->setChecked(settings.playlist.shuffle);
    select_by_data(repeat_combo.get(), settings.playlist.repeat_mode);
    scheduled_volume_slider->setValue(settings.audio.scheduled_volume);
    scheduled_volume_knob->setValue(settings.audio.scheduled_volume);
}

void MainWindow::_show_first_screen() {
    select_by_data(language_combo, language());
    _show_console_values();
    _apply_studio_skin();
    _apply_clock_style();
    _show_mode_lamps();
    _translate_frame();
    // A sidebar hidden in an earlier session comes back hidden: the start says so, and how to
    // bring it back.
    if (settings.sidebar_collapsed) statusBar()->showMessage(t(QStringLiteral("sidebar_hidden")), SIDEBAR_NOTICE_MS);
    _translate_console();
    _translate_studio_labels();
    _colour_workflow_controls();
    const DateTime now = scheduler->now();
    _show_clock_face(now);
    // The scheduler starts, and its signals reach the window, only once the start completes.
    scheduler->refresh();
    if (scheduler->today) _show_prayer_times(*scheduler->today);
    if (const auto next = scheduler->countdown(now)) _show_countdown(next->key, int(next->remaining_seconds));
}

}  // namespace raravu_rarive
