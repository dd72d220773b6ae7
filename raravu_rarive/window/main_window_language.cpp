#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/settings/languages.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/settings/styles.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>

namespace raravu_rarive {

namespace {

// Buttons and actions read "&" as the mark of a shortcut key; a caption shows it as written.
QString caption_text(const QString& text) {
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

void MainWindow::apply_language() {
    setWindowTitle(t(QStringLiteral("app_name")));
    setLayoutDirection(RTL_LANGUAGES.contains(language()) ? Qt::RightToLeft : Qt::LeftToRight);

    // The Arabic brand name is the same in every language.
    brand_ar->setText(QStringLiteral("دازارو"));
    page_subtitle->setText(t(QStringLiteral("app_subtitle")));
    page_title->setToolTip(page_subtitle->text());
    sidebar_toggle_button->setToolTip(t(QStringLiteral("toggle_sidebar")));
    for (QPushButton* button : nav_buttons) {
        const QString caption = t(button->property("nav_key").toString());
        button->setText(caption_text(caption));
        button->setToolTip(caption);
    }
    _show_page(stack->currentIndex());
    const QString location = _location_text();
    sidebar_location->setText(QStringLiteral("◆  ") + location);
    header_city->setText(caption_text(location));
    _translate_studio_extensions();

    print_prayer_times_nav_button->setText(caption_text(t(QStringLiteral("print_prayer_times"))));
    print_prayer_times_nav_button->setToolTip(t(QStringLiteral("edit_print_prayer_times")));

    _translate_mixer_page();
    _apply_settings_pages_language();
    _apply_reference_pages_language();
    _translate_console();
    _update_clock();

    tray_show_action->setText(caption_text(t(QStringLiteral("tray_show"))));
    tray_quit_action->setText(caption_text(t(QStringLiteral("tray_quit"))));
}

QString MainWindow::_location_text() const {
    const ManualPrayerSchedule& schedule = settings.manual_prayer_schedule;
    const QString today = scheduler->now().date().toString(Qt::ISODate);
    const QString city = schedule.city_name.trimmed();
    if (schedule.enabled && schedule.day == today && !city.isEmpty()) return city;
    return settings.location.display_name(language());
}

void MainWindow::_apply_theme_stylesheet() {
    setStyleSheet(theme_stylesheet(settings.theme, resource_path(QStringLiteral("assets/chevron_down.svg")),
                                   settings.prayer_card_display.to_dict()["gradients"]));
}

void MainWindow::_language_changed() {
    const QString code = language_combo->currentData().toString();
    if (code.isEmpty() || code == settings.language) return;
    settings.language = code;
    // A failed write is reported like every other; the new code stays in the settings and
    // reaches the document with the next successful save, and the texts stay as they were.
    try {
        store->save(settings);
    } catch (const OSError& error) {
        _show_error(error.message());
        return;
    }
    apply_language();
}

}  // namespace raravu_rarive
