// The section sources editor: the main content and separator lists of each broadcast section
// (general, Friday, one per occasion), the choice of the section being edited, the fade row,
// and the separators of the section on air on a given day.

#include "raravu_rarive/window/studio_extensions.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/path_row_delegate.h"
#include "raravu_rarive/window/reading_combo_box.h"
#include "raravu_rarive/window/reading_label.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace raravu_rarive {

namespace {

// These two ids are the item data of the fixed combo box entries and are also compared with what
// active_profile answers, so a changed value must agree with both uses.
const QString GENERAL = QStringLiteral("general");
const QString FRIDAY = QStringLiteral("friday");
constexpr int SOURCE_LIST_HEIGHT = 110;
constexpr int MAX_FADE_SECONDS = 15;

// A chosen path as stored: absolute, links followed, "." and ".." gone, native separators.
QString resolved(const QString& path) {
    const QFileInfo info(path);
    // canonicalFilePath is empty for a path that does not exist; such a path is only made absolute
    // and cleaned, with its links left unfollowed.
    const QString canonical = info.canonicalFilePath();
    return QDir::toNativeSeparators(canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical);
}

}  // namespace

// ---- Section choice ------------------------------------------------------------------------

QString StudioExtensions::_selected_profile() const {
    // Empty before the combo box is built and while no entry is chosen. Loading then clears both
    // lists, and adding or removing does nothing.
    return profile_combo ? profile_combo->currentData().toString() : QString();
}

// Rebuilds the entries from the settings and finds the former choice again by its id, so a renamed
// occasion stays chosen.
void StudioExtensions::_refresh_profile_choices() {
    if (!profile_combo) return;
    const MainWindow& w = _main();
    // Read before clear(), which drops the entries together with their data.
    const QVariant previous = profile_combo->currentData();
    // Refilling is no choice of the operator's: the section sources are not reloaded by it.
    const QSignalBlocker blocker(profile_combo);
    profile_combo->clear();
    profile_combo->addItem(w.t(QStringLiteral("general_broadcast_page")), GENERAL);
    profile_combo->addItem(w.t(QStringLiteral("friday_page")), FRIDAY);
    for (const OccasionProgram& occasion : w.settings.daily_broadcast.occasions) {
        profile_combo->addItem(occasion.name, occasion.id);
    }
    // General is at 0, Friday at 1 and the occasions start at 2. If the second occasion was chosen
    // and the first is deleted, the search by id moves the choice from 3 to 2; an id that is gone
    // gives -1.
    const int position = previous.isValid() ? profile_combo->findData(previous) : -1;
    // Once the section pages stand, a vanished choice (a deleted occasion) leaves none chosen;
    // while the window is built, the general section stands in.
    profile_combo->setCurrentIndex(w._workflow_ready ? position : std::max(0, position));
}

// Goes by the section on air on `day`, not by the one chosen in the combo box. Unlike
// _source_owner it changes no settings: the older single folder is answered as a one-entry list
// and stays in its field.
QStringList StudioExtensions::_separator_sources(const QDate& day) const {
    const DailyBroadcastConfig& config = _main().settings.daily_broadcast;
    const QString section = active_profile(config, day);
    if (section == FRIDAY) return config.friday_separator_sources;
    if (section == GENERAL) {
        // The list wins when both fields are filled; the folder counts only while the list is
        // empty.
        if (!config.separator_sources.isEmpty()) return config.separator_sources;
        return config.separator_folder.isEmpty() ? QStringList{} : QStringList{config.separator_folder};
    }
    for (const OccasionProgram& occasion : config.occasions) {
        // An occasion's empty list is answered as it is, as Friday's is above; neither falls back
        // here to the general separators.
        if (occasion.id == section) return occasion.separator_sources;
    }
    return {};
}

// ---- Section sources editor ----------------------------------------------------------------

void StudioExtensions::_build_profile_editor() {
    MainWindow& w = _main();
    profile_sources_group = new QGroupBox(QStringLiteral("مصادر الأقسام وفواصلها / Programme sources and separators"));
    profile_sources_group->setStyleSheet(_studio_group_style());
    auto* column = new QVBoxLayout(profile_sources_group);

    profile_combo = new ReadingComboBox;
    _refresh_profile_choices();
    column->addWidget(profile_combo);
    connect(profile_combo, &QComboBox::currentIndexChanged, this, [this] { _load_profile_sources(); });

    profile_sources = new QListWidget;
    profile_separators = new QListWidget;
    // Each list has a delegate of its own, since Qt advises against sharing one between views.
    for (QListWidget* list : {profile_sources, profile_separators}) list->setItemDelegate(new PathRowDelegate(list));
    _add_source_row(column, QStringLiteral("المواد الرئيسية / Main content"), profile_sources, false);
    _add_source_row(column, QStringLiteral("الفواصل / Separators"), profile_separators, true);

    auto* note = _label(new QLabel,
                        QStringLiteral("الأولوية: الجمعة ثم المناسبة ثم العام. المواد والفواصل والبرامج المجدولة في هذه "
                                       "النافذة تخص هذا القسم وحده. أضف المادة إلى كل قسم تريد استخدامها فيه."),
                        QStringLiteral("Priority: Friday, occasion, general. This page's content, separators and "
                                       "programmes belong to this section only. Add a shared item to each section "
                                       "that needs it."));
    note->setWordWrap(true);
    column->addWidget(note);
    _page_layout(w.programs_page)->insertWidget(0, profile_sources_group);

    schedule_profile_label = new QLabel;
    schedule_profile_label->setTextFormat(Qt::PlainText);
    // A section's name is the operator's and may be of any length: the line wraps within the
    // page's width and never widens the page.
    schedule_profile_label->setWordWrap(true);
    // Word wrap alone would still let one long unbroken word hold a minimum width; Ignored makes
    // the layout disregard the label's width hint.
    schedule_profile_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The form is reached through the name field's parent, so that field must already sit in its
    // form when this runs. Inserting at a position needs a box layout; another kind, or none, ends
    // the build with the error below.
    auto* form = qobject_cast<QBoxLayout*>(w.fixed_group_name_input->parentWidget()->layout());
    if (!form) throw ValueError(QStringLiteral("The scheduled-programme form has no box layout"));
    form->insertWidget(0, schedule_profile_label);

    // The combo box was filled with its signals blocked, so the first load is called by hand, once
    // both lists and the schedule caption exist.
    _load_profile_sources();
    // Separators are a list per section now; the older single folder row is folded into it.
    for (QWidget* older : std::initializer_list<QWidget*>{w.separator_folder_input, w.separator_folder_label,
                                                         w.choose_separator_folder_button,
                                                         w.clear_separator_folder_button}) {
        // Hidden rather than deleted, so the window's pointers to these widgets stay valid.
        older->hide();
    }
    _page_layout(w._page(SETTINGS_PAGE))->insertLayout(1, _build_fade_row());
}

// The buttons capture the `separators` flag and no section: their handlers look the section up at
// each click, so one set of buttons serves whichever section is chosen by then.
void StudioExtensions::_add_source_row(QVBoxLayout* column, const QString& caption, QListWidget* list,
                                       bool separators) {
    column->addWidget(new ReadingLabel(caption));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setFixedHeight(SOURCE_LIST_HEIGHT);
    column->addWidget(list);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_button(QStringLiteral("إضافة مجلد"), QStringLiteral("Add folder"),
                               [this, separators] { _add_profile_sources(separators, true); }));
    buttons->addWidget(_button(QStringLiteral("إضافة مقاطع"), QStringLiteral("Add files"),
                               [this, separators] { _add_profile_sources(separators, false); }));
    buttons->addWidget(_button(QStringLiteral("حذف المحدد"), QStringLiteral("Remove selected"),
                               [this, separators] { _remove_profile_sources(separators); }));
    column->addLayout(buttons);
}

QHBoxLayout* StudioExtensions::_build_fade_row() {
    const AudioConfig& audio = _main().settings.audio;
    auto* row = new QHBoxLayout;
    row->addWidget(_label(new QLabel, QStringLiteral("مدة الفيدنج بالثواني"), QStringLiteral("Fade duration (seconds)")));
    fade_seconds = new QSpinBox;
    fade_seconds->setRange(0, MAX_FADE_SECONDS);
    // The box counts whole seconds and the settings milliseconds. The division drops the remainder
    // and the clamp holds the range: 2500 shows as 2, 20000 as 15 and a negative value as 0.
    fade_seconds->setValue(int(std::clamp<std::int64_t>(audio.fade_ms / 1000, 0, MAX_FADE_SECONDS)));
    fade_mode = new ReadingComboBox;
    fade_mode->addItem(QStringLiteral("دون تداخل الكلام / Sequential"), QStringLiteral("sequential"));
    fade_mode->addItem(QStringLiteral("تداخل صوتي / Crossfade"), QStringLiteral("crossfade"));
    // findData gives -1 for a stored mode that is not in the list, and the first entry,
    // sequential, is shown instead.
    fade_mode->setCurrentIndex(std::max(0, fade_mode->findData(audio.fade_mode)));
    row->addWidget(fade_seconds);
    row->addWidget(fade_mode);
    // Connected after the stored values are shown: setting the row up writes nothing.
    connect(fade_seconds, &QSpinBox::valueChanged, this, [this] { _fade_settings(); });
    connect(fade_mode, &QComboBox::currentIndexChanged, this, [this] { _fade_settings(); });
    return row;
}

// Stores both values whichever control changed, the seconds as milliseconds (3 becomes 3000), and
// then saves. fade_mode is made after fade_seconds, so the check on it covers both.
void StudioExtensions::_fade_settings() {
    if (!fade_mode) return;
    MainWindow& w = _main();
    w.settings.audio.fade_ms = fade_seconds->value() * 1000;
    w.settings.audio.fade_mode = fade_mode->currentData().toString();
    w._autosave();
}

// Answers a pointer straight into the settings, so callers edit the stored list in place, or null
// when no section matches. An occasion's pointer depends on the occasions staying as they are: ask
// again for each action and do not keep it.
QStringList* StudioExtensions::_source_owner(bool separators) {
    DailyBroadcastConfig& config = _main().settings.daily_broadcast;
    const QString section = _selected_profile();
    if (section == GENERAL) {
        if (!separators) return &config.content_folders;
        // The older single separator folder becomes the list's one entry; the next save of
        // any kind stores both fields that way.
        if (config.separator_sources.isEmpty() && !config.separator_folder.isEmpty()) {
            config.separator_sources = {config.separator_folder};
            // Emptying the field makes the move happen once. Were it left filled, the folder would
            // come back as soon as the operator removed the last separator.
            config.separator_folder.clear();
        }
        return &config.separator_sources;
    }
    if (section == FRIDAY) return separators ? &config.friday_separator_sources : &config.friday_folders;
    for (OccasionProgram& occasion : config.occasions) {
        if (occasion.id == section) return separators ? &occasion.separator_sources : &occasion.folders;
    }
    return nullptr;
}

// Refills both lists from the settings, which hold the real state; the widgets only show it.
// Adding and removing therefore change the settings first and then call this.
void StudioExtensions::_load_profile_sources() {
    if (!profile_sources) return;
    MainWindow& w = _main();
    if (_selected_profile().isEmpty()) {
        profile_sources->clear();
        profile_separators->clear();
        // The caption is made after the lists, so while it is null a load touches the lists alone
        // and leaves the fixed clips as they are.
        if (schedule_profile_label) {
            w._refresh_fixed_clips();
            schedule_profile_label->clear();
        }
        return;
    }
    for (const auto& [list, separators] : {std::pair{profile_sources, false}, std::pair{profile_separators, true}}) {
        // A section that no occasion carries any more: the tick rebuilds the choice soon.
        const QStringList* stored = _source_owner(separators);
        // Whether a section is found does not depend on the flag, so this return comes on the
        // first pass or not at all: the two lists never show different sections.
        if (!stored) return;
        list->clear();
        list->addItems(*stored);
    }
    if (schedule_profile_label) {
        w._refresh_fixed_clips();
        const QString caption = w.language() == QStringLiteral("ar") ? QStringLiteral("البرامج المجدولة — ")
                                                                    : QStringLiteral("Scheduled programmes — ");
        schedule_profile_label->setText(caption + profile_combo->currentText());
    }
}

void StudioExtensions::_add_profile_sources(bool separators, bool folder) {
    if (_selected_profile().isEmpty()) return;
    MainWindow& w = _main();
    const QStringList candidates =
        folder ? QStringList{w.dialogs->existing_directory(&w, w.t(QStringLiteral("choose_folder")), {})} : w._audio_dialog();
    // Asked for only after the dialog has closed. Other events may be handled while it is open,
    // and a pointer taken earlier could outlast the occasion it points into.
    QStringList* stored = _source_owner(separators);
    if (!stored) return;
    QStringList entries = *stored;
    for (const QString& candidate : candidates) {
        // An empty answer from the folder dialog adds no entry here, though the list is still
        // shown and saved again below.
        if (!candidate.isEmpty()) entries << resolved(candidate);
    }
    // The first occurrence of each text stays, compared exactly, in order.
    QStringList kept;
    // insert reports whether the text is new: a stored A, B with B, C chosen becomes A, B, C.
    // Paths that differ only in case count as two entries.
    std::set<QString> seen;
    for (const QString& entry : entries) {
        if (seen.insert(entry).second) kept << entry;
    }
    *stored = kept;
    _load_profile_sources();
    w._refresh_daily_broadcast_controls();
    w._autosave();
}

// Matches by text and not by row number, which works because _load_profile_sources fills the rows
// with the stored texts unchanged. With nothing selected the stored list stays the same, but the
// refresh and the save still run.
void StudioExtensions::_remove_profile_sources(bool separators) {
    if (_selected_profile().isEmpty()) return;
    MainWindow& w = _main();
    QListWidget* list = separators ? profile_separators : profile_sources;
    std::set<QString> selected;
    for (const QListWidgetItem* item : list->selectedItems()) selected.insert(item->text());
    QStringList* stored = _source_owner(separators);
    if (!stored) return;
    // Every equal entry goes, not just the selected row: a stored A, B, A with one A selected
    // becomes B.
    stored->removeIf([&selected](const QString& entry) { return selected.count(entry) > 0; });
    // This clears the list's items, so no item pointer from the selection may be used after it;
    // the set above holds copies of the texts.
    _load_profile_sources();
    w._refresh_daily_broadcast_controls();
    w._autosave();
}

}  // namespace raravu_rarive
