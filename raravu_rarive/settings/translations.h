#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace raravu_rarive {

// The publisher's contact address: the copy button puts it on the clipboard and the
// confirmation text ends with it. The contact page links to the same address.
inline constexpr char CONTACT_EMAIL[] = "contact@dazaro.example";

// One of the two complete catalogues. Both hold the same keys in the same order; the
// tables are fixed data, built on first use and never changed afterwards.
struct TextCatalogue {
    int column;  // 0 English, 1 Arabic

    const QStringList& keys() const;
    qsizetype size() const;
    bool contains(const QString& key) const;
    // The text under the key, or a null text when the catalogue does not hold the key.
    QString text(const QString& key) const;
};

inline constexpr TextCatalogue EN{0};
inline constexpr TextCatalogue AR{1};

// The text of a key in a language: the language's own catalogue (Arabic, English or the
// core row), then English, then the key itself. With values, every "{name}" is replaced by
// the value of that name (numbers in plain decimal digits); values the text does not name
// are ignored. A placeholder without a value is a LookupError, a brace outside a
// placeholder a ValueError. Without values the text comes back unchanged.
// Inside Qt classes QObject::tr hides this function: call it qualified.
QString tr(const QString& language, const QString& key, const QVariantMap& values = {});

// The placeholder names of a text, in order of appearance.
QStringList placeholder_names(const QString& text);

}  // namespace raravu_rarive
