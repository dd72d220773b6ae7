#pragma once

#include <QString>

namespace raravu_rarive {

// The static operating guide of thirteen chapters, one HTML fragment per language, each
// starting with a line break. Written into the document exactly as stored.
extern const QString GUIDE_ARABIC;
extern const QString GUIDE_ENGLISH;

// The whole guide document: its style sheet tinted with the theme's accent and gold, the
// updated guide block, then the static guide. Only exactly "ar" gives Arabic, right to left.
QString guide_html(const QString& language, const QString& accent = QStringLiteral("#0e5748"),
                   const QString& gold = QStringLiteral("#b88930"));

}  // namespace raravu_rarive
