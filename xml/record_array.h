#pragma once
// A growable array of plain records that grows by realloc: where the system can, a large block grows
// by remapping its pages instead of copying them into fresh memory that must be faulted in again.
// This is what a transfer does to the target's arrays when it copies a whole pool into them. A large
// block is advised for huge pages (platform/large_pages.h): the room past the records is not yet touched.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/large_pages.h"

namespace tessivar {

template <class T>
class RecordArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    RecordArray() = default;
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;
    RecordArray(RecordArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    RecordArray& operator=(RecordArray&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~RecordArray() { std::free(data_); }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] T& operator[](std::size_t i) { return data_[i]; }
    [[nodiscard]] const T& operator[](std::size_t i) const { return data_[i]; }
    [[nodiscard]] T& back() { return data_[size_ - 1]; }
    [[nodiscard]] const T* data() const { return data_; }

    void reserve(std::size_t n) {
        if (n > capacity_) {
            grow(n);
        }
    }
    // Room for more records beyond the size, growing by doubling so that repeated calls stay linear.
    void makeRoom(std::size_t more) {
        if (more > capacity_ - size_) {
            const std::size_t n = size_ + more;
            grow(n > 2 * capacity_ ? n : 2 * capacity_);
        }
    }
    void push_back(const T& value) {
        if (size_ == capacity_) {
            const T copy = value;  // value may be a record of this array
            grow(capacity_ < 8 ? 16 : 2 * capacity_);
            data_[size_++] = copy;
            return;
        }
        data_[size_++] = value;
    }
    T& emplace_back() {
        if (size_ == capacity_) {
            grow(capacity_ < 8 ? 16 : 2 * capacity_);
        }
        return *::new (static_cast<void*>(data_ + size_++)) T{};
    }
    // Only ever shrinks: the records past n are dropped.
    void truncate(std::size_t n) {
        if (n < size_) {
            size_ = n;
        }
    }

private:
    void grow(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* p = std::realloc(data_, n * sizeof(T));
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        data_ = static_cast<T*>(p);
        capacity_ = n;
        adviseLargeBlock(p, n * sizeof(T));
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace tessivar
