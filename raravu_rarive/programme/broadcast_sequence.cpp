/*
 * Lists the audio files of a folder in natural order and picks from that list, in turn or by a
 * seeded draw. A pick from a folder begins with sequence_files, which reads the folder afresh, so
 * a stored position is applied to the files found at that moment. The previews leave the settings
 * record as it is; the take and consume functions write the new position or the last file into it.
 * A random pick seeds its generator from a text, so equal inputs over an equal list give the same
 * file.
 */
#include "raravu_rarive/programme/broadcast_sequence.h"

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/core/text.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace raravu_rarive {

const QStringList SUPPORTED_AUDIO_SUFFIXES{QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".m4a"),
                                           QStringLiteral(".aac"), QStringLiteral(".flac"), QStringLiteral(".ogg"),
                                           QStringLiteral(".wma")};

namespace {

// UTF-16 units mapped so that their order is the code point order: surrogates (which stand
// for characters above U+FFFF) move above U+E000..U+FFFF.
char16_t code_point_rank(char16_t unit) {
    if (unit >= 0xE000) return char16_t(unit - 0x800);
    if (unit >= 0xD800) return char16_t(unit + 0x2000);
    return unit;
}

// The reference array initialisation of the Mersenne Twister, offered to std::mt19937 as a
// seed sequence: the engine takes the 624 state words as they are.
class ArraySeed {
public:
    using result_type = std::uint32_t;
    explicit ArraySeed(std::vector<std::uint32_t> key) : key_(std::move(key)) {}

    template <typename Iterator>
    void generate(Iterator begin, Iterator end) const {
        constexpr std::size_t n = 624;
        std::array<std::uint32_t, n> mt{};
        mt[0] = 19650218u;
        for (std::size_t i = 1; i < n; ++i) {
            mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + std::uint32_t(i);
        }
        std::size_t i = 1;
        std::size_t j = 0;
        const std::size_t length = key_.size();
        // The larger count lets a short key reach all the state words and a long one be used to
        // its end. Word 0 takes over the last word at the wrap, because the step at i = 1 mixes in
        // mt[0].
        for (std::size_t k = std::max(n, length); k > 0; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key_[j] + std::uint32_t(j);
            ++i;
            ++j;
            if (i >= n) {
                mt[0] = mt[n - 1];
                i = 1;
            }
            if (j >= length) j = 0;
        }
        for (std::size_t k = n - 1; k > 0; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - std::uint32_t(i);
            ++i;
            if (i >= n) {
                mt[0] = mt[n - 1];
                i = 1;
            }
        }
        // Keeps the state from being all zero, which the generator could not leave.
        mt[0] = 0x80000000u;
        std::size_t index = 0;
        for (Iterator it = begin; it != end; ++it) *it = mt[index++ % n];
    }

private:
    std::vector<std::uint32_t> key_;
};

std::mt19937 generator_from_words(std::vector<std::uint32_t> words) {
    // ArraySeed reads key_[0] at once, so its key must hold a word; the number zero is the single
    // word 0.
    if (words.empty()) words.push_back(0);
    ArraySeed seed(std::move(words));
    return std::mt19937(seed);
}

}  // namespace

int compare_code_points(const QString& a, const QString& b) {
    const qsizetype shared = std::min(a.size(), b.size());
    const QChar* left = a.constData();
    const QChar* right = b.constData();
    qsizetype i = 0;
    // The paths of one folder share long beginnings: equal runs are passed four units at a time.
    for (std::uint64_t x = 0, y = 0; i + 4 <= shared; i += 4) {
        std::memcpy(&x, left + i, sizeof x);
        std::memcpy(&y, right + i, sizeof y);
        if (x != y) break;
    }
    // A block that differs leaves i at its first unit, and the order is decided here unit by unit:
    // the 64-bit values tell equality only, as their order depends on the machine's byte order.
    for (; i < shared; ++i) {
        const char16_t x = left[i].unicode();
        const char16_t y = right[i].unicode();
        if (x != y) return code_point_rank(x) < code_point_rank(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int NaturalSortKey::compare(const NaturalSortKey& a, const NaturalSortKey& b) {
    const std::size_t shared = std::min(a.pieces.size(), b.pieces.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const std::u32string& x = a.pieces[i];
        const std::u32string& y = b.pieces[i];
        // Odd pieces are digit runs without leading zeros, so the longer one is the larger number:
        // "10" comes after "9" without a conversion that could overflow.
        if (i % 2 == 1 && x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        const int order = x.compare(y);
        if (order != 0) return order < 0 ? -1 : 1;
    }
    if (a.pieces.size() == b.pieces.size()) return 0;
    return a.pieces.size() < b.pieces.size() ? -1 : 1;
}

// Text and digit runs alternate and text comes first, even when empty, which compare relies on:
// "Track 007b.mp3" gives "track ", "7", "b.mp3", and "9.mp3" gives "", "9", ".mp3".
NaturalSortKey natural_sort_key(const QString& path) {
    NaturalSortKey key;
    std::u32string text;
    std::u32string number;
    bool in_number = false;
    const auto close_number = [&] {
        const std::size_t first = number.find_first_not_of(U'0');
        key.pieces.push_back(first == std::u32string::npos ? std::u32string(U"0") : number.substr(first));
        number.clear();
    };
    for (const char32_t code : case_fold(path_file_name(path)).toUcs4()) {
        if (QChar::isDigit(code)) {
            if (!in_number) {
                key.pieces.push_back(text);
                text.clear();
                in_number = true;
            }
            number.push_back(char32_t(U'0' + QChar::digitValue(code)));
        } else {
            if (in_number) {
                close_number();
                in_number = false;
            }
            text.push_back(code);
        }
    }
    if (in_number) close_number();
    key.pieces.push_back(text);
    return key;
}

QStringList sequence_files(const QString& folder) {
    if (folder.isEmpty()) return {};
    try {
        if (entry_kind(folder) != EntryKind::FOLDER) return {};
    } catch (const OSError&) {
        return {};
    }
    const AudioWalk walk = walk_audio_files(folder);
    // A part of the folder would shift the positions that next_index counts, so a broken walk
    // gives no files at all.
    if (walk.failed) return {};
    struct Entry {
        QString path;
        QString folded;
        NaturalSortKey key;
    };
    std::vector<Entry> entries;
    QSet<QString> seen;
    for (const QString& path : walk.files) {
        if (seen.contains(path)) continue;
        seen.insert(path);
        entries.push_back({path, case_fold(path), natural_sort_key(path)});
    }
    // The key covers the file name alone, so sub-folders mix: "/b/1.mp3" comes before "/a/2.mp3".
    // Names such as "7.mp3" and "007.mp3" have equal keys and fall to the path comparisons; as the
    // paths are distinct, the order does not depend on the walk.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int by_key = NaturalSortKey::compare(a.key, b.key);
        if (by_key != 0) return by_key < 0;
        const int by_folded = compare_code_points(a.folded, b.folded);
        if (by_folded != 0) return by_folded < 0;
        return code_point_less(a.path, b.path);
    });
    QStringList result;
    result.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries) result.append(entry.path);
    return result;
}

std::optional<QString> preview_scheduled_file(const ScheduledClip& clip, const QString& event_key, int offset) {
    if (clip.source == QLatin1String("file")) {
        if (is_regular_file(clip.file)) return clip.file;
        return std::nullopt;
    }
    const QStringList listing = sequence_files(clip.folder);
    if (listing.isEmpty()) return std::nullopt;
    if (clip.source == QLatin1String("random")) {
        QStringList candidates;
        for (const QString& path : listing) {
            if (path != clip.last_selected_file) candidates.append(path);
        }
        if (candidates.isEmpty()) candidates = listing;
        const QString seed_text = clip.id + u'|' + event_key + u'|' + QString::number(offset);
        QByteArray material = seed_text.toUtf8();
        // The exact bytes, the text and then its digest, decide the draw: other separators or
        // another order would give other files for the same event.
        material += QCryptographicHash::hash(material, QCryptographicHash::Sha512);
        std::mt19937 generator = seeded_generator(material);
        return candidates.at(qsizetype(random_below(generator, std::size_t(candidates.size()))));
    }
    // Added in 64 bits, so two large ints cannot overflow; with 5 files, position 4 and offset 3
    // give 7 % 5 = row 2.
    const std::int64_t position = std::int64_t(std::max(0, clip.next_index)) + std::max(0, offset);
    return listing.at(qsizetype(position % listing.size()));
}

std::optional<QString> take_next_scheduled_file(ScheduledClip& clip, const QString& event_key) {
    std::optional<QString> chosen = preview_scheduled_file(clip, event_key, 0);
    if (chosen) consume_scheduled_file(clip, *chosen);
    return chosen;
}

void consume_scheduled_file(ScheduledClip& clip, const QString& selected) {
    const QStringList listing = sequence_files(clip.folder);
    if (listing.isEmpty() || !listing.contains(selected)) return;
    if (clip.source == QLatin1String("sequence")) {
        // The position follows from where the file stands now, not from the old index, so it also
        // holds after a preview with an offset or a change in the folder; the last of 5 files
        // gives (4 + 1) % 5 = 0.
        clip.next_index = int((listing.indexOf(selected) + 1) % listing.size());
    } else if (clip.source == QLatin1String("random")) {
        clip.last_selected_file = selected;
    }
}

QStringList preview_sequence(const BroadcastSequence& config, int count) {
    const QStringList listing = sequence_files(config.folder);
    if (listing.isEmpty() || count <= 0) return {};
    const qsizetype start = std::max(0, config.next_index);
    QStringList result;
    if (config.cycle) {
        // From row 2 of 3 files, a count of 5 gives rows 2, 0, 1, 2, 0; without cycle it gives row
        // 2 alone.
        for (qsizetype i = 0; i < count; ++i) result.append(listing.at((start + i) % listing.size()));
    } else {
        for (qsizetype i = start; i < std::min<qsizetype>(listing.size(), start + count); ++i) result.append(listing.at(i));
    }
    return result;
}

std::optional<QString> take_next_sequence_file(BroadcastSequence& config) {
    const QStringList listing = sequence_files(config.folder);
    if (listing.isEmpty()) return std::nullopt;
    qsizetype index = std::max(0, config.next_index);
    if (index >= listing.size()) {
        if (!config.cycle) return std::nullopt;
        index %= listing.size();
    }
    // Without cycle the index may come to equal the number of files, which marks the end: later
    // calls give nothing until the folder holds more.
    config.next_index = int(config.cycle ? (index + 1) % listing.size() : index + 1);
    return listing.at(index);
}

// Reads the bytes as one big-endian number: 01 02 03 04 05 gives the words 0x02030405 and
// 0x00000001. Leading zero bytes are passed over, since an extra zero word would lengthen the key
// and change the state.
std::mt19937 seeded_generator(const QByteArray& bytes) {
    qsizetype first = 0;
    while (first < bytes.size() && bytes.at(first) == '\0') ++first;
    std::vector<std::uint32_t> words;
    // 32-bit words from the least significant end; the most significant one may be short.
    for (qsizetype end = bytes.size(); end > first; end -= 4) {
        const qsizetype begin = std::max(first, end - 4);
        std::uint32_t word = 0;
        for (qsizetype i = begin; i < end; ++i) word = (word << 8) | std::uint8_t(bytes.at(i));
        words.push_back(word);
    }
    return generator_from_words(std::move(words));
}

std::mt19937 seeded_generator(std::uint64_t seed) {
    std::vector<std::uint32_t> words{std::uint32_t(seed & 0xFFFFFFFFu)};
    if (seed >> 32) words.push_back(std::uint32_t(seed >> 32));
    return generator_from_words(std::move(words));
}

std::uint64_t sha256_seed(const QString& text) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    std::uint64_t seed = 0;
    for (int i = 0; i < 8; ++i) seed = (seed << 8) | std::uint8_t(digest.at(i));
    return seed;
}

// Takes the top bits of a draw and draws again when the value is too large, which keeps the
// results equally likely: for 5 it takes 3 bits and rejects 5, 6 and 7. `count` must be at least 1
// and fit in 32 bits, as the shift needs a width of 1 to 32.
std::size_t random_below(std::mt19937& generator, std::size_t count) {
    const int bits = std::bit_width(count);
    while (true) {
        const std::size_t value = std::size_t(std::uint32_t(generator()) >> (32 - bits));
        if (value < count) return value;
    }
}

}  // namespace raravu_rarive
