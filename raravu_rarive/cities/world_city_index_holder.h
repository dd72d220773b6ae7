#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>

class QWidget;

namespace raravu_rarive {

class WorldCityIndex;

// The window's world city index. Building it from the shipped data takes a few hundred
// milliseconds, so it is built on a worker thread once the window has painted for the first
// time, where it holds up nothing the operator sees. Whoever reads it waits for the build (or
// builds it, when the window has not painted yet), and a build that failed fails every read
// with its error. Assigning a new index replaces it for every later reader.
class WorldCityIndexHolder {
public:
    using Factory = std::function<std::unique_ptr<WorldCityIndex>()>;

    WorldCityIndexHolder();
    ~WorldCityIndexHolder();  // waits for a build that still runs

    // Builds with `make` (the index of the shipped data when empty) after the first paint of
    // `window`; `built` then runs on the window's thread once that build has ended, failed or not.
    void build_after_first_paint(QWidget* window, Factory make, std::function<void()> built);
    // True once an index or a failure is there to be read without waiting.
    bool ready() const;
    // The index; throws the build's failure.
    const WorldCityIndex& get();
    const WorldCityIndex* operator->() { return &get(); }
    const WorldCityIndex& operator*() { return get(); }
    WorldCityIndexHolder& operator=(std::unique_ptr<WorldCityIndex> index);
    // Waits for a build that still runs, then drops the index.
    void reset();

private:
    void start(QWidget* window, std::function<void()> built);
    void take_build();

    Factory _make;  // a build not started yet
    std::future<std::unique_ptr<WorldCityIndex>> _building;
    std::unique_ptr<WorldCityIndex> _index;
    std::exception_ptr _failure;
};

}  // namespace raravu_rarive
