#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace raravu_rarive {

struct LanguageEntry {
    QString code;
    QString native_name;
};

// The 25 interface languages in menu order; the menu shows the native name and carries the code.
struct LanguageTable {
    const std::vector<LanguageEntry>& rows() const;
    std::size_t size() const { return rows().size(); }
    const LanguageEntry& operator[](std::size_t row) const { return rows()[row]; }
    std::vector<LanguageEntry>::const_iterator begin() const { return rows().begin(); }
    std::vector<LanguageEntry>::const_iterator end() const { return rows().end(); }
};
inline constexpr LanguageTable LANGUAGES{};

// The languages laid out right to left.
struct RtlLanguageSet {
    bool contains(const QString& code) const;
    const QStringList& codes() const;
};
inline constexpr RtlLanguageSet RTL_LANGUAGES{};

// The 22 keys that every language translates, in row order.
struct CoreKeyList {
    const QStringList& keys() const;
    qsizetype size() const { return keys().size(); }
    const QString& operator[](qsizetype index) const { return keys()[index]; }
    QStringList::const_iterator begin() const { return keys().begin(); }
    QStringList::const_iterator end() const { return keys().end(); }
    bool contains(const QString& key) const { return keys().contains(key); }
};
inline constexpr CoreKeyList CORE_KEYS{};

// One language's translation of the core texts, in CORE_KEYS order.
struct CoreRow {
    QString code;
    QStringList texts;
};

using CoreTranslationMap = QHash<QString, QHash<QString, QString>>;

// The rows of every language but Arabic and English, in the order of LANGUAGES.
const std::vector<CoreRow>& core_rows();

// Pairs the n-th core key with the n-th text of each row. A row that does not hold exactly
// one text per core key is a ValueError: a short table must stop the start, not be padded.
CoreTranslationMap build_core_translations(const std::vector<CoreRow>& rows);

struct CoreTranslationTable {
    const CoreTranslationMap& map() const;
    bool contains(const QString& code) const { return map().contains(code); }
    // The language's core texts by key, or nullptr for a language without a row.
    const QHash<QString, QString>* row(const QString& code) const;
};
inline constexpr CoreTranslationTable CORE_TRANSLATIONS{};

}  // namespace raravu_rarive
