#pragma once

namespace raravu_rarive {

// Qt's hashing of long keys runs 256-bit vector code on processors with VAES and returns without
// clearing the upper halves of the vector registers (QtCore 6.4's qHash). While those halves are
// marked in use, scalar floating-point code built for SSE, ours and libm's alike, pays for
// merging them: a year of prayer days took a quarter longer on an AMD Zen 4, and processors that
// switch between SSE and AVX states pay more. Any QHash or QSet lookup of a long string leaves
// them so, and nothing else in the process clears them again.

// Marks the upper halves unused (vzeroupper), where the processor has them; a few cycles.
void clear_vector_upper_halves();

// Whether the upper halves are marked in use now; false where the processor cannot tell.
bool vector_upper_halves_in_use();

}  // namespace raravu_rarive
