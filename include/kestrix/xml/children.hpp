#pragma once

// The members in which XML-backed classes keep their values. They are here because public classes
// hold them; callers have no use for them.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrix_internal {

/// The text of a C string argument; null counts as empty.
inline std::string textOrEmpty(const char* text) {
    return text ? text : "";
}

/// What `copyFrom` does: assigns `*source`, unless that is null or the target itself.
template <class T>
void assignFrom(T& target, const T* source) {
    if (source && source != &target) {
        target = *source;
    }
}

/// Whether `name` is `wanted`, letter case ignored. Null matches nothing.
bool isSameName(const std::string& name, const char* wanted);

/// A child that may be absent.
template <class T>
class OptionalChild {
public:
    using value_type = T;

    bool has() const { return child_.has_value(); }
    const T* get() const { return child_ ? &*child_ : nullptr; }
    T* get() { return child_ ? &*child_ : nullptr; }
    void drop() { child_.reset(); }

    /// Stores a copy of `child`; null drops the one held.
    void set(const T* child) {
        if (!child) {
            child_.reset();
        } else if (child != get()) {
            child_.emplace(*child);
        }
    }

private:
    std::optional<T> child_;
};

/// Children numbered from 0. Each keeps its address while the list changes, and copies are deep.
template <class T>
class ChildList {
    using Items = std::vector<std::unique_ptr<T>>;

    template <class Item>
    struct Iterator {
        typename Items::const_iterator position;

        Item& operator*() const { return **position; }
        void operator++() { ++position; }
        bool operator==(const Iterator&) const = default;
    };

public:
    using value_type = T;

    ChildList() = default;
    ChildList(ChildList&&) noexcept = default;
    ChildList& operator=(ChildList&&) noexcept = default;

    ChildList(const ChildList& other) {
        items_.reserve(other.items_.size());
        for (const T& item : other) {
            append(&item);
        }
    }

    ChildList& operator=(const ChildList& other) {
        if (this != &other) {
            *this = ChildList(other);
        }
        return *this;
    }

    int size() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }

    /// Null for an index out of range.
    const T* at(int index) const { return holds(index) ? items_[index].get() : nullptr; }
    T* at(int index) { return holds(index) ? items_[index].get() : nullptr; }

    /// The index of the first child called `name`, letter case ignored; -1 if there is none.
    int find(const char* name) const { return find(name, &T::getName); }

    /// The same for children whose name is read with another member, such as `&T::getTitle`.
    template <class Getter>
    int find(const char* name, Getter nameOf) const {
        for (int index = 0; index < size(); ++index) {
            if (isSameName((*items_[index].*nameOf)(), name)) {
                return index;
            }
        }
        return -1;
    }

    /// Appends a copy; null is ignored.
    void append(const T* item) {
        if (item) {
            items_.push_back(std::make_unique<T>(*item));
        }
    }

    void adopt(std::unique_ptr<T> item) { items_.push_back(std::move(item)); }

    /// Copies `item` over a child. False for null or an index out of range.
    bool update(int index, const T* item) {
        if (!item || !holds(index)) {
            return false;
        }
        items_[index]->copyFrom(item);
        return true;
    }

    bool erase(int index) {
        if (!holds(index)) {
            return false;
        }
        items_.erase(items_.begin() + index);
        return true;
    }

    template <class Predicate>
    void eraseIf(Predicate isUnwanted) {
        std::erase_if(items_, [&](const std::unique_ptr<T>& item) { return isUnwanted(*item); });
    }

    /// Children that are equal under `isLess` keep their order.
    template <class Less>
    void sort(Less isLess) {
        std::stable_sort(items_.begin(), items_.end(),
                         [&](const auto& a, const auto& b) { return isLess(*a, *b); });
    }

    void clear() { items_.clear(); }

    Iterator<const T> begin() const { return {items_.begin()}; }
    Iterator<const T> end() const { return {items_.end()}; }
    Iterator<T> begin() { return {items_.begin()}; }
    Iterator<T> end() { return {items_.end()}; }

private:
    bool holds(int index) const { return index >= 0 && index < size(); }

    Items items_;
};

/// Texts numbered from 0, each the content of one child element.
class TextList {
public:
    int size() const { return static_cast<int>(texts_.size()); }
    bool empty() const { return texts_.empty(); }

    /// Empty for an index out of range.
    std::string at(int index) const;

    /// The index of the first text equal to `text`, letter case ignored; -1 if there is none.
    int find(const char* text) const;

    void append(std::string text) { texts_.push_back(std::move(text)); }
    bool update(int index, std::string text);
    bool erase(int index);
    void clear() { texts_.clear(); }

    std::vector<std::string>::const_iterator begin() const { return texts_.begin(); }
    std::vector<std::string>::const_iterator end() const { return texts_.end(); }

private:
    bool holds(int index) const { return index >= 0 && index < size(); }

    std::vector<std::string> texts_;
};

} // namespace kestrix_internal
