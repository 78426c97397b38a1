#pragma once

// An array that grows without moving what it holds: its elements live in chunks of a fixed size,
// so growing adds chunks and never copies the entries already there (a vector that doubles
// moves every entry it has, which at a million entries holds the main thread for 100 ms).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace corvane {

template <typename T>
class ChunkedArray {
public:
    static constexpr std::size_t ChunkBits = 12;
    static constexpr std::size_t ChunkSize = std::size_t{1} << ChunkBits;

    ChunkedArray() = default;
    ChunkedArray(const ChunkedArray& other) { *this = other; }
    ChunkedArray& operator=(const ChunkedArray& other) {
        if (this == &other) return *this;
        ChunkedArray copy;
        copy.resize(other.size_);
        for (std::size_t i = 0; i < other.size_; ++i) copy[i] = other[i];
        swap(copy);
        return *this;
    }
    ChunkedArray(ChunkedArray&&) noexcept = default;
    ChunkedArray& operator=(ChunkedArray&&) noexcept = default;
    ~ChunkedArray() = default;

    T& operator[](std::size_t i) { return chunks_[i >> ChunkBits][i & (ChunkSize - 1)]; }
    const T& operator[](std::size_t i) const {
        return chunks_[i >> ChunkBits][i & (ChunkSize - 1)];
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The elements held without adding a chunk.
    std::size_t capacity() const { return chunks_.size() * ChunkSize; }

    // New elements are value-initialised; elements dropped are reset to T{} (their chunk freed
    // when it holds none). Raises std::bad_alloc when a chunk cannot be had; the array then
    // keeps its size.
    void resize(std::size_t n) {
        const std::size_t chunks = (n + ChunkSize - 1) / ChunkSize;
        while (chunks_.size() < chunks) chunks_.push_back(std::make_unique<T[]>(ChunkSize));
        for (std::size_t i = n; i < std::min(size_, chunks * ChunkSize); ++i) (*this)[i] = T{};
        chunks_.resize(chunks);
        size_ = n;
    }
    void swap(ChunkedArray& other) noexcept {
        chunks_.swap(other.chunks_);
        std::swap(size_, other.size_);
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};

}  // namespace corvane
