#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace kestrix_internal {

/// A protein's list of rows: a range of an array that the protein's set shares among all its
/// proteins, or a vector of the protein's own once rows are added after that array was made. A
/// copy has its own rows. A list that shares keeps the array alive, since a protein can be moved
/// out of its set and outlive it.
template <class T>
class RowList {
public:
    RowList() = default;
    RowList(const RowList& other) : own_(other.begin(), other.end()) {}
    RowList& operator=(const RowList& other) {
        if (this != &other) {
            own_.assign(other.begin(), other.end());
            shared_ = {};
            keeper_.reset();
            isShared_ = false;
        }
        return *this;
    }
    RowList(RowList&& other) noexcept
        : own_(std::move(other.own_)), shared_(std::exchange(other.shared_, {})),
          keeper_(std::move(other.keeper_)), isShared_(std::exchange(other.isShared_, false)) {
        other.own_.clear();
    }
    RowList& operator=(RowList&& other) noexcept {
        own_ = std::move(other.own_);
        other.own_.clear();
        shared_ = std::exchange(other.shared_, {});
        keeper_ = std::move(other.keeper_);
        isShared_ = std::exchange(other.isShared_, false);
        return *this;
    }

    /// Makes the list that range of a shared array in place of its own rows; `keeper` owns the
    /// array, and is held for as long as the list shares it.
    void share(std::span<T> rows, std::shared_ptr<const void> keeper) {
        std::vector<T>().swap(own_);
        shared_ = rows;
        keeper_ = std::move(keeper);
        isShared_ = true;
    }

    std::size_t size() const { return isShared_ ? shared_.size() : own_.size(); }
    bool empty() const { return size() == 0; }
    T* data() { return isShared_ ? shared_.data() : own_.data(); }
    const T* data() const { return isShared_ ? shared_.data() : own_.data(); }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }
    operator std::span<T>() { return {data(), size()}; }
    operator std::span<const T>() const { return {data(), size()}; }

    /// These make the rows the list's own first.
    std::vector<T>& own() {
        if (isShared_) {
            own_.assign(shared_.begin(), shared_.end());
            shared_ = {};
            keeper_.reset();
            isShared_ = false;
        }
        return own_;
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return own().emplace_back(std::forward<Args>(args)...);
    }
    void push_back(const T& row) { own().push_back(row); }

    /// Gives back the spare room of the list's own rows.
    void shrink() {
        if (!isShared_)
            own_.shrink_to_fit();
    }

    void clear() {
        own_.clear();
        shared_ = {};
        keeper_.reset();
        isShared_ = false;
    }

private:
    std::vector<T> own_;
    std::span<T> shared_;
    std::shared_ptr<const void> keeper_;
    bool isShared_ = false;
};

} // namespace kestrix_internal
