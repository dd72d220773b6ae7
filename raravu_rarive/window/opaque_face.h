#pragma once

#include <QPixmap>
#include <QtGlobal>

#include <initializer_list>
#include <vector>

namespace raravu_rarive {

class PaintedBackdrop;

// A painted widget's artwork that changes only with its size (a meter's panel and faces, a
// progress strip's frame) drawn over its backdrop's picture, into one opaque picture: a paint
// then copies the pixels that it blended from several pictures before, the same pixels. None
// while the backdrop has no picture, or one that lets anything through.
class OpaqueFace {
public:
    // `artwork` in the order it is drawn; made again when the backdrop or the artwork changed.
    const QPixmap* of(const PaintedBackdrop& backdrop, std::initializer_list<const QPixmap*> artwork);

private:
    std::vector<qint64> keys_;  // of the pictures the face was made of
    QPixmap face_;
};

}  // namespace raravu_rarive
