#pragma once

#include <QString>

namespace raravu_rarive {

// The product's web address; the support address is the contact address of the catalogue.
inline constexpr char PRODUCT_WEB_ADDRESS[] = "https://dazaro.example";

// The web link (its text the address without the scheme), `separator`, then the mail link to
// the support address: the links of the contact card and of the updated guide.
QString contact_links_html(const QString& separator);

// The contact and usage-rights document of the contact page. Only exactly "ar" gives the
// Arabic texts and right to left. Nothing is escaped: the texts are fixed and the version and
// colours are written as given.
QString contact_html(const QString& language, const QString& version, const QString& accent = QStringLiteral("#0e5748"),
                     const QString& gold = QStringLiteral("#b88930"));

}  // namespace raravu_rarive
