#pragma once

#include <thread>
#include <tuple>
#include <utility>

namespace raravu_rarive {

// Frees `values` on a thread of their own. A day's rundown, its playlist and what was looked at
// for it each hold a text for every one of their rows, tens of thousands of them: freed one by
// one, they held the window for milliseconds on end. Only values whose shared parts count their
// holders atomically (Qt's implicitly shared types, SharedVector) may go this way.
template <typename... T>
void let_go(T... values) {
    std::thread([gone = std::make_tuple(std::move(values)...)] {}).detach();
}

}  // namespace raravu_rarive
