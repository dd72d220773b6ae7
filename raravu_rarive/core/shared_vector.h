#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace raravu_rarive {

// A std::vector whose copies share one block of elements until either side changes it: a copy
// of the settings for the background save costs a counter per list, not a copy of each day's
// rundown. Every non-const access first gives this side a block of its own (copying the
// elements only while another copy holds them), so a reference or iterator taken from a
// non-const access must not be kept across a copy of the list that is then changed through it.
// The count is atomic and a block is changed in place only when its count reads one with
// acquire order: another thread may read a copy and drop it while this side changes its own.
template <typename T>
class SharedVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedVector() = default;
    SharedVector(std::vector<T> items) : block_(items.empty() ? nullptr : new Block{std::move(items)}) {}
    SharedVector(std::initializer_list<T> items) : SharedVector(std::vector<T>(items)) {}
    template <typename InputIt>
    SharedVector(InputIt first, InputIt last) : SharedVector(std::vector<T>(first, last)) {}
    SharedVector(const SharedVector& other) noexcept : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedVector(SharedVector&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedVector& operator=(SharedVector other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~SharedVector() { release(); }

    // Reading never copies.
    const std::vector<T>& vector() const { return block_ ? block_->items : none(); }
    operator const std::vector<T>&() const { return vector(); }
    size_type size() const { return vector().size(); }
    bool empty() const { return vector().empty(); }
    const T* data() const { return vector().data(); }
    const_iterator begin() const { return vector().begin(); }
    const_iterator end() const { return vector().end(); }
    const_iterator cbegin() const { return vector().cbegin(); }
    const_iterator cend() const { return vector().cend(); }
    const T& operator[](size_type index) const { return vector()[index]; }
    const T& front() const { return vector().front(); }
    const T& back() const { return vector().back(); }
    // True while both share one block: no change has been made to either since the copy.
    bool shares_with(const SharedVector& other) const { return block_ && block_ == other.block_; }

    // The elements of this side alone, to change.
    std::vector<T>& edit() {
        if (!block_) {
            block_ = new Block{};
        } else if (block_->refs.load(std::memory_order_acquire) != 1) {
            // The copy keeps the room the block had: it is made to be changed, often to grow.
            Block* own = new Block{};
            own->items.reserve(block_->items.capacity());
            own->items = block_->items;
            release();
            block_ = own;
        }
        return block_->items;
    }
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }
    T* data() { return edit().data(); }
    T& operator[](size_type index) { return edit()[index]; }
    T& front() { return edit().front(); }
    T& back() { return edit().back(); }
    void push_back(const T& item) { edit().push_back(item); }
    void push_back(T&& item) { edit().push_back(std::move(item)); }
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        return edit().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { edit().pop_back(); }
    void reserve(size_type count) { edit().reserve(count); }
    // Lets go of a shared block without copying it.
    void clear() {
        release();
        block_ = nullptr;
    }
    // A position is taken as its distance from the start, since the change may copy the block
    // it points into.
    template <typename... Args>
    iterator insert(const_iterator position, Args&&... args) {
        const difference_type at = position - cbegin();
        std::vector<T>& items = edit();
        return items.insert(items.cbegin() + at, std::forward<Args>(args)...);
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        const difference_type from = first - cbegin();
        const difference_type to = last - cbegin();
        std::vector<T>& items = edit();
        return items.erase(items.cbegin() + from, items.cbegin() + to);
    }

    friend bool operator==(const SharedVector& a, const SharedVector& b) {
        return a.block_ == b.block_ || a.vector() == b.vector();
    }

private:
    struct Block {
        std::vector<T> items;
        std::atomic<std::size_t> refs{1};
    };

    static const std::vector<T>& none() {
        static const std::vector<T> empty;
        return empty;
    }
    void release() {
        if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    }

    Block* block_ = nullptr;
};

}  // namespace raravu_rarive
