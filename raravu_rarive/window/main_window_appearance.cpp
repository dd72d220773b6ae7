#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/settings/languages.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/settings/styles.h"
#include "raravu_rarive/window/clock_customiser.h"
#include "raravu_rarive/window/prayer_card_customiser.h"

#include <QColorDialog>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace raravu_rarive {

namespace {

constexpr int CLOCK_SMALLEST_SIZE = 18;
constexpr int CLOCK_WIDTH_MARGIN = 14;
constexpr int CLOCK_SMALLEST_ROOM = 120;
constexpr int CLOCK_WEIGHT = 850;
constexpr int CLOCK_LETTER_SPACING = 2;

// The face the clock's sheet gives it, so that the sample is fitted in what is shown and no
// other face is loaded just to measure it.
QFont clock_font(const QString& family, int pixel_size) {
    QFont font(family);
    font.setPixelSize(pixel_size);
    font.setWeight(QFont::Weight(CLOCK_WEIGHT));
    font.setLetterSpacing(QFont::AbsoluteSpacing, CLOCK_LETTER_SPACING);
    return font;
}

}  // namespace

QColor WindowDialogs::colour(QWidget* parent, const QColor& initial, const QString& title) {
    return QColorDialog::getColor(initial, parent, title);
}

// ---- Style sheets and skins ----------------------------------------------------------------

void MainWindow::_apply_theme_stylesheet() {
    const bool right_to_left = RTL_LANGUAGES.contains(language());
    _sheet_right_to_left = right_to_left;
    setStyleSheet(theme_stylesheet(settings.theme, resource_path(QStringLiteral("assets/chevron_down.svg")),
                                   settings.prayer_card_display.to_dict()["gradients"]) +
                  (right_to_left ? right_to_left_stylesheet() : QString()));
    // The badge's own sheet is matched to the highlighted prayer's gradient, which may just have
    // changed; before the dashboard exists there is nothing to match.
    if (hero_countdown && !_highlighted_prayer.isEmpty()) _apply_countdown_contrast(_highlighted_prayer);
}

void MainWindow::_apply_clock_style() {
    const ClockDisplayConfig& config = settings.clock_display;
    int size = std::max(CLOCK_SMALLEST_SIZE, config.font_size);
    const int room = std::max(CLOCK_SMALLEST_ROOM, large_clock->width() - CLOCK_WIDTH_MARGIN);
    const QStringList widest = _widest_clock_texts(config);
    const auto fits = [&](int candidate) {
        const QFontMetrics metrics(clock_font(config.font_family, candidate));
        return std::all_of(widest.cbegin(), widest.cend(),
                           [&](const QString& text) { return metrics.horizontalAdvance(text) <= room; });
    };
    while (size > CLOCK_SMALLEST_SIZE && !fits(size)) --size;
    // A stored colour that reads as none is shown in the built-in one; the stored text stays.
    const QString colour = QColor(config.color).isValid() ? config.color : ClockDisplayConfig{}.color;
    large_clock->setStyleSheet(QStringLiteral("font-family: \"") + config.font_family +
                               QStringLiteral("\"; font-size:") + QString::number(size) +
                               QStringLiteral("px; font-weight:") + QString::number(CLOCK_WEIGHT) +
                               QStringLiteral("; color:") + colour + QStringLiteral("; letter-spacing:") +
                               QString::number(CLOCK_LETTER_SPACING) + QStringLiteral("px;"));
}

void MainWindow::_apply_studio_skin() {
    for (QWidget* bar : {persistent_player_bar, scheduled_player_bar}) {
        // Restyled only for another skin: a restyle repaints the console and drops the pictures
        // its meters keep of what lies beneath them, and the start shows the skin twice.
        if (bar->property("studioSkin") == QVariant(settings.studio_skin)) continue;
        bar->setProperty("studioSkin", settings.studio_skin);
        bar->style()->unpolish(bar);
        bar->style()->polish(bar);
    }
}

void MainWindow::_style_colour_button(QPushButton* button, const QString& colour) {
    const QString caption_colour = QColor(colour).lightnessF() >= 0.62 ? QStringLiteral("#17251f") : QStringLiteral("#ffffff");
    button->setText(colour.toUpper());
    button->setStyleSheet(QStringLiteral("background:") + colour + QStringLiteral("; color:") + caption_colour +
                          QStringLiteral("; border:2px solid rgba(0,0,0,70);border-radius:8px; padding:9px 14px; "
                                         "font-weight:750;"));
}

// ---- Customisers ---------------------------------------------------------------------------

void MainWindow::_show_clock_customizer() {
    ClockCustomiser dialog(*this);
    dialog.move(large_clock->mapToGlobal(large_clock->rect().bottomLeft()));
    dialog.exec();
}

void MainWindow::_show_prayer_card_customizer(const QString& prayer) {
    if (!settings.prayer_card_display.gradients.contains(prayer)) return;
    PrayerCardCustomiser dialog(*this, prayer);
    QWidget* card = prayer_cards.at(prayer);
    dialog.move(card->mapToGlobal(card->rect().bottomLeft()));
    dialog.exec();
}

void MainWindow::_connect_appearance_signals() {
    for (const auto& [prayer, card] : prayer_cards) {
        connect(card, &PrayerCard::clicked, this, [this, key = prayer] { _show_prayer_card_customizer(key); });
    }
}

}  // namespace raravu_rarive
