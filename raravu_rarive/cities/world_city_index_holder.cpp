/*
 * Holds one world city index that moves from a factory in _make, through a future in _building, to
 * a finished index or a stored exception. start hands the factory to a worker thread, and get
 * brings whichever stage it finds to the finished one. No lock guards the members, so these
 * methods belong on one thread; the worker uses only what its lambda captured.
 */
#include "raravu_rarive/cities/world_city_index_holder.h"

#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/core/first_paint.h"

#include <QScopeGuard>
#include <QWidget>

#include <chrono>
#include <stdexcept>

namespace raravu_rarive {

WorldCityIndexHolder::WorldCityIndexHolder() = default;

WorldCityIndexHolder::~WorldCityIndexHolder() { reset(); }

void WorldCityIndexHolder::build_after_first_paint(QWidget* window, Factory make, std::function<void()> built) {
    reset();
    _make = make ? std::move(make) : Factory([] { return std::make_unique<WorldCityIndex>(); });
    after_first_paint(window, [this, window, built = std::move(built)] { start(window, built); });
}

void WorldCityIndexHolder::start(QWidget* window, std::function<void()> built) {
    if (!_make) return;  // a reader has built it already, or an index was assigned
    // The window outlives the build: the holder, which it owns, waits for the build before it goes.
    _building = std::async(std::launch::async, [make = std::exchange(_make, {}), window, built = std::move(built)] {
        // The guard posts the callback on return and on exception alike. The future turns ready
        // only after the lambda has ended, so a callback that calls get may still wait briefly.
        const auto announce = qScopeGuard([&] { QMetaObject::invokeMethod(window, built, Qt::QueuedConnection); });
        return make();
    });
}

bool WorldCityIndexHolder::ready() const {
    // A zero wait only polls. Once get has taken the result the future is no longer valid, and the
    // stored index or failure answers instead.
    if (_building.valid()) return _building.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    return _index || _failure;
}

const WorldCityIndex& WorldCityIndexHolder::get() {
    if (_make) {
        // Read before the window has painted: built here and now.
        try {
            // Emptying _make before the call means a factory that throws is not run again; later
            // reads rethrow the stored failure.
            _index = std::exchange(_make, {})();
        } catch (...) {
            _failure = std::current_exception();
        }
    }
    take_build();
    if (_failure) std::rethrow_exception(_failure);
    if (!_index) throw std::logic_error("the world city index was read before it was built");
    return *_index;
}

WorldCityIndexHolder& WorldCityIndexHolder::operator=(std::unique_ptr<WorldCityIndex> index) {
    reset();
    _index = std::move(index);
    return *this;
}

void WorldCityIndexHolder::reset() {
    // wait does not rethrow, so a failed build is dropped here silently together with its future.
    if (_building.valid()) _building.wait();
    _make = {};
    _building = {};
    _index.reset();
    _failure = nullptr;
}

void WorldCityIndexHolder::take_build() {
    if (!_building.valid()) return;
    try {
        _index = _building.get();
    } catch (...) {
        _failure = std::current_exception();
    }
}

}  // namespace raravu_rarive
