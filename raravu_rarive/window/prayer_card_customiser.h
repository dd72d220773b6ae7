#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QPushButton;

namespace raravu_rarive {

class MainWindow;

// The pop-up editor of one prayer card's two gradient colours. It holds no copy of them:
// every change goes into the window's settings, is applied to the whole window and saved at
// once, and there is nothing to confirm or cancel.
class PrayerCardCustomiser : public QDialog {
    Q_OBJECT

public:
    // `prayer` must be a key of the stored gradients.
    PrayerCardCustomiser(MainWindow& window, const QString& prayer);

    // The stored pair on the two buttons and in the preview.
    void refresh_preview();
    // Applies the stored pair to the window, saves, and shows it here.
    void save_colours();
    // The operator picks the start (0) or the end (1) colour; the same colour at both ends
    // is refused, since the gradient would vanish.
    void choose_colour(int index);
    void swap_colours();
    // The prayer's built-in pair, saved also when it is already the stored one.
    void reset_colours();

    QFrame* preview = nullptr;
    QPushButton* first_button = nullptr;
    QPushButton* second_button = nullptr;
    QPushButton* swap_button = nullptr;
    QPushButton* reset_button = nullptr;

private:
    std::pair<QString, QString>& colours();

    MainWindow& window_;
    QString prayer_;
};

}  // namespace raravu_rarive
