/*
 * Lets the operator edit one prayer's gradient directly in the main window's settings. Each change
 * takes the same path: the stored pair is altered through colours(), then save_colours() restyles
 * the window, saves and redraws the preview. The settings must therefore be written before
 * save_colours() is called.
 */
#include "raravu_rarive/window/prayer_card_customiser.h"

#include "raravu_rarive/window/main_window.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <utility>

namespace raravu_rarive {

// The window is the parent and also holds the edited settings, so it must outlive this dialog.
// `prayer` is both the key of the gradient and the text key of the prayer's translated name.
PrayerCardCustomiser::PrayerCardCustomiser(MainWindow& window, const QString& prayer)
    : QDialog(&window, Qt::Popup), window_(window), prayer_(prayer) {
    setObjectName(QStringLiteral("PrayerCardCustomizer"));
    setWindowTitle(window.t(QStringLiteral("prayer_card_colours")));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(18, 16, 18, 16);

    auto* title = new QLabel(window.t(QStringLiteral("prayer_card_colours")) + QStringLiteral(" — ") + window.t(prayer));
    title->setObjectName(QStringLiteral("SectionTitle"));
    preview = new QFrame;
    preview->setMinimumHeight(54);
    first_button = new QPushButton;
    second_button = new QPushButton;
    swap_button = new QPushButton(window.t(QStringLiteral("swap_gradient_colours")));
    swap_button->setObjectName(QStringLiteral("Secondary"));
    reset_button = new QPushButton(window.t(QStringLiteral("restore_default")));
    reset_button->setObjectName(QStringLiteral("Secondary"));

    form->addRow(title);
    form->addRow(window.t(QStringLiteral("gradient_start_colour")), first_button);
    form->addRow(window.t(QStringLiteral("gradient_end_colour")), second_button);
    form->addRow(window.t(QStringLiteral("gradient_preview")), preview);
    form->addRow(swap_button, reset_button);

    connect(first_button, &QPushButton::clicked, this, [this] { choose_colour(0); });
    connect(second_button, &QPushButton::clicked, this, [this] { choose_colour(1); });
    connect(swap_button, &QPushButton::clicked, this, [this] { swap_colours(); });
    connect(reset_button, &QPushButton::clicked, this, [this] { reset_colours(); });
    refresh_preview();
}

// Hands out a reference, not a copy, so assigning to it changes the settings themselves.
std::pair<QString, QString>& PrayerCardCustomiser::colours() {
    return window_.settings.prayer_card_display.gradients[prayer_];
}

void PrayerCardCustomiser::refresh_preview() {
    const auto& [first, second] = colours();
    MainWindow::_style_colour_button(first_button, first);
    MainWindow::_style_colour_button(second_button, second);
    // The gradient runs from the top left corner (0,0) to the bottom right (1,1). The stored texts
    // are pasted in unchanged, so each must be a colour that a Qt style sheet can read.
    preview->setStyleSheet(QStringLiteral("QFrame {border:1px solid rgba(0,0,0,70); border-radius:12px;"
                                          "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 ") +
                           first + QStringLiteral(",stop:1 ") + second + QStringLiteral(");}"));
}

void PrayerCardCustomiser::save_colours() {
    window_._apply_theme_stylesheet();
    window_._apply_clock_style();
    window_._autosave();
    refresh_preview();
}

void PrayerCardCustomiser::choose_colour(int index) {
    // These are copies: writing to them would not reach the settings, so the assignment below
    // calls colours() again.
    const auto [first, second] = colours();
    const QString title = window_.t(index == 0 ? QStringLiteral("gradient_start_colour") : QStringLiteral("gradient_end_colour"));
    const QColor picked = window_.dialogs->colour(&window_, QColor(index == 0 ? first : second), title);
    if (!picked.isValid()) return;
    const QString chosen = picked.name().toLower();
    // Compared with the opposite end, both in lower case: with #AABBCC stored as the end, picking
    // that colour as the start gives #aabbcc and is refused.
    if (chosen == (index == 0 ? second : first).toLower()) {
        window_.dialogs->information(this, window_.t(QStringLiteral("prayer_card_colours")),
                                     window_.t(QStringLiteral("gradient_colours_must_differ")));
        return;
    }
    (index == 0 ? colours().first : colours().second) = chosen;
    save_colours();
}

void PrayerCardCustomiser::swap_colours() {
    auto& pair = colours();
    std::swap(pair.first, pair.second);
    save_colours();
}

void PrayerCardCustomiser::reset_colours() {
    // A prayer without a built-in pair keeps its stored one, and the save still runs.
    for (const auto& [key, pair] : DEFAULT_PRAYER_GRADIENTS) {
        if (key == prayer_) colours() = pair;
    }
    save_colours();
}

}  // namespace raravu_rarive
