#pragma once

#include "raravu_rarive/core/models.h"

#include <vector>

namespace raravu_rarive {

// The twenty cities that ship inside the program; row 0 is the factory default location.
// The rows are built on first use and never changed; the accessor is a constant so that
// other static objects (default settings) may read it safely during start-up.
struct BuiltinCities {
    const std::vector<Location>& rows() const;
    operator const std::vector<Location>&() const { return rows(); }
    const Location& operator[](std::size_t row) const { return rows()[row]; }
    std::size_t size() const { return rows().size(); }
    std::vector<Location>::const_iterator begin() const { return rows().begin(); }
    std::vector<Location>::const_iterator end() const { return rows().end(); }
    const Location& front() const { return rows().front(); }
    const Location& back() const { return rows().back(); }
};
inline constexpr BuiltinCities BUILTIN_CITIES{};

// The built-in rows in catalogue order followed by the operator's custom cities in theirs.
std::vector<Location> all_cities(const std::vector<Location>& custom = {});

}  // namespace raravu_rarive
