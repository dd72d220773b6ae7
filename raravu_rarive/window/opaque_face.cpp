#include "raravu_rarive/window/opaque_face.h"

#include "raravu_rarive/window/painted_backdrop.h"

#include <QPainter>

#include <algorithm>

namespace raravu_rarive {

const QPixmap* OpaqueFace::of(const PaintedBackdrop& backdrop, std::initializer_list<const QPixmap*> artwork) {
    const QPixmap& under = backdrop.picture();
    if (under.isNull()) return nullptr;
    // Compared in place: a list of the keys made at each paint costs more than the comparison.
    const bool same = keys_.size() == artwork.size() + 1 && keys_.front() == under.cacheKey() &&
                      std::equal(artwork.begin(), artwork.end(), keys_.begin() + 1,
                                 [](const QPixmap* picture, qint64 key) { return picture->cacheKey() == key; });
    if (!same) {
        keys_ = {under.cacheKey()};
        for (const QPixmap* picture : artwork) keys_.push_back(picture->cacheKey());
        // Whether the backdrop lets anything through is asked once per picture: the answer looks
        // its format up several times, and faces are asked for at every paint and push.
        face_ = QPixmap();
        if (!under.hasAlphaChannel()) {
            face_ = under.copy();
            face_.setDevicePixelRatio(under.devicePixelRatio());
            QPainter painter(&face_);
            for (const QPixmap* picture : artwork) painter.drawPixmap(0, 0, *picture);
        }
    }
    return face_.isNull() ? nullptr : &face_;
}

}  // namespace raravu_rarive
