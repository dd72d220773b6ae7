#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace raravu_rarive {

// Keeps rows of a card side by side while the card's room holds what their controls ask for, and
// wrapped onto more lines while it does not, so that a choice shows its whole text instead of
// an elided one. The form follows the card's width and the texts in force: a change of language
// or of a choice's items asks for a new look as the card lays itself out again.
class RowWrap : public QObject {
public:
    // `wide_width` answers the width the side-by-side form needs inside the card's margins;
    // `arrange` lays the card out side by side (true) or wrapped (false). The card starts side
    // by side.
    RowWrap(QWidget* card, std::function<int()> wide_width, std::function<void(bool)> arrange);

    bool wide() const { return _wide; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QWidget* _card;
    std::function<int()> _wide_width;
    std::function<void(bool)> _arrange;
    bool _wide = true;
};

}  // namespace raravu_rarive
