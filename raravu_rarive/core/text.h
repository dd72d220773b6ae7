#pragma once

#include <QString>

#include <cstdint>

namespace raravu_rarive {

// Full Unicode case folding ("Straße" -> "strasse"), unlike QString::toCaseFolded.
QString case_fold(const QString& text);

// Rounds halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double round_half_even(double value);
std::int64_t round_half_even_int(double value);

// The value with one decimal, as printf writes it ("0.2" for 0.25).
QString one_decimal(double value);

// Length and slicing in code points, not UTF-16 units.
qsizetype code_point_count(const QString& text);
QString code_point_left(const QString& text, qsizetype count);

}  // namespace raravu_rarive
