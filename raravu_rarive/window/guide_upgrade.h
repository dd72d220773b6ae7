#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace raravu_rarive {

// One numbered section of the updated operating guide; both languages side by side, so they
// always hold the same sections and the same number of items. The texts are plain text.
struct GuideSection {
    QString title_ar;
    QString title_en;
    std::vector<std::pair<QString, QString>> items;  // (Arabic, English)
};

// The ten sections that open the built-in guide, in order.
extern const std::vector<GuideSection> SECTIONS;

// The updated guide of one language as an HTML fragment (no html, head or body): its title,
// lead, links, the numbered sections and the closing title of the window reference. Only
// exactly "ar" gives Arabic; every other language gives English.
QString upgrade_guide(const QString& language);

}  // namespace raravu_rarive
