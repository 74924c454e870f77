#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace zentavo {

#ifdef SWIG
// Java reaches what these containers hold through the getters of the classes that have them.
template <class Ordered>
class zv_indexed;
template <class Key>
class zv_sorted_set;
#else
/// An ordered container (a `std::set` or `std::map`) that also gives its `n`th element, counted
/// from 0, without walking to it, so that a caller's loop over positions stays linear.
///
/// Look-ups and changes are those of the container. The first positional look-up after a change
/// lists the elements in order; every insertion, erasure or assignment drops that list. Changing
/// the mapped values of a map leaves the order, and so the list, as it is. Like the container, an
/// object belongs to one thread at a time: a positional look-up through a const object may build
/// the list.
template <class Ordered>
class zv_indexed : private Ordered {
public:
    using typename Ordered::const_iterator;
    using typename Ordered::iterator;
    using typename Ordered::key_type;
    using typename Ordered::size_type;
    using typename Ordered::value_type;

    zv_indexed() = default;
    zv_indexed(std::initializer_list<value_type> values) : Ordered(values) {}
    explicit zv_indexed(const Ordered& values) : Ordered(values) {}
    // The list points into its own container, so neither a copy nor a moved container keeps it.
    zv_indexed(const zv_indexed& other) : Ordered(other) {}
    zv_indexed(zv_indexed&& other) noexcept : Ordered(std::move(other)) { other.order_.clear(); }
    ~zv_indexed() = default;
    zv_indexed& operator=(const zv_indexed& other) {
        if (this != &other) {
            Ordered::operator=(other);
            order_.clear();
        }
        return *this;
    }
    zv_indexed& operator=(zv_indexed&& other) noexcept {
        Ordered::operator=(std::move(other));
        order_.clear();
        other.order_.clear();
        return *this;
    }
    zv_indexed& operator=(std::initializer_list<value_type> values) {
        Ordered::operator=(values);
        order_.clear();
        return *this;
    }

    using Ordered::begin;
    using Ordered::contains;
    using Ordered::count;
    using Ordered::empty;
    using Ordered::end;
    using Ordered::find;
    using Ordered::rbegin;
    using Ordered::rend;
    using Ordered::size;

    template <class... Arguments>
    decltype(auto) insert(Arguments&&... arguments) {
        order_.clear();
        return Ordered::insert(std::forward<Arguments>(arguments)...);
    }
    template <class... Arguments>
    decltype(auto) emplace(Arguments&&... arguments) {
        order_.clear();
        return Ordered::emplace(std::forward<Arguments>(arguments)...);
    }
    template <class... Arguments>
    decltype(auto) insert_or_assign(Arguments&&... arguments) {
        order_.clear();
        return Ordered::insert_or_assign(std::forward<Arguments>(arguments)...);
    }
    template <class... Arguments>
    decltype(auto) erase(Arguments&&... arguments) {
        order_.clear();
        return Ordered::erase(std::forward<Arguments>(arguments)...);
    }
    void clear() {
        order_.clear();
        Ordered::clear();
    }

    /// The element at position `n` (from 0) in the container's order; `n` must be below size().
    const value_type& nth(size_type n) const {
        if (order_.size() != size()) {
            order_.clear();
            order_.reserve(size());
            for (const value_type& value : *this)
                order_.push_back(&value);
        }
        return *order_[n];
    }

    /// The container itself, to read.
    const Ordered& ordered() const { return *this; }

    friend bool operator==(const zv_indexed& one, const zv_indexed& other) {
        return one.ordered() == other.ordered();
    }
    friend bool operator==(const zv_indexed& one, const Ordered& other) {
        return one.ordered() == other;
    }

private:
    mutable std::vector<const value_type*> order_;
};

/// A set held as one array in order, for the many small sets of a large quantitation: an element
/// costs its own size, and the `n`th (from 0) is at hand. Elements must be copyable and ordered
/// by `operator<`.
///
/// Insertion in ascending order keeps the array in order as it goes; any other insertion is
/// appended, and the next look-up, iteration or count sorts the array once and drops repeats, so
/// that filling a set in any order stays linear in time. Iterators and references are valid
/// until the next change. Like a `std::set`, an object belongs to one thread at a time: a read
/// through a const object may put the array in order.
template <class Key>
class zv_sorted_set {
public:
    using key_type = Key;
    using value_type = Key;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<Key>::const_iterator;
    using iterator = const_iterator;

    zv_sorted_set() = default;
    zv_sorted_set(std::initializer_list<Key> keys) : keys_(keys), inOrder_(keys.size() < 2) {}
    zv_sorted_set& operator=(std::initializer_list<Key> keys) {
        keys_.assign(keys);
        inOrder_ = keys_.size() < 2;
        return *this;
    }

    /// Whether the key was not there before, when that is known at once; an insertion out of
    /// order counts as new, and a repeat is dropped when the set is next read.
    bool insert(const Key& key) {
        if (inOrder_ && !keys_.empty() && !(keys_.back() < key)) {
            if (!(key < keys_.back()))
                return false;
            inOrder_ = false;
        }
        keys_.push_back(key);
        return true;
    }
    size_type erase(const Key& key) {
        settle();
        const auto place = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (place == keys_.end() || key < *place)
            return 0;
        keys_.erase(place);
        return 1;
    }
    void clear() {
        keys_.clear();
        inOrder_ = true;
    }
    /// Makes room for `count` elements in all.
    void reserve(size_type count) { keys_.reserve(count); }
    /// Puts the array in order and gives back the room it holds beyond its elements.
    void compact() {
        settle();
        keys_.shrink_to_fit();
    }

    bool empty() const { return keys_.empty(); }
    size_type size() const { return settled().size(); }
    const_iterator begin() const { return settled().begin(); }
    const_iterator end() const { return settled().end(); }
    const_iterator find(const Key& key) const {
        const auto& keys = settled();
        const auto place = std::lower_bound(keys.begin(), keys.end(), key);
        return place == keys.end() || key < *place ? keys.end() : place;
    }
    bool contains(const Key& key) const { return find(key) != end(); }
    size_type count(const Key& key) const { return contains(key) ? 1 : 0; }
    /// `n` must be below size().
    const Key& nth(size_type n) const { return settled()[n]; }

    friend bool operator==(const zv_sorted_set& one, const zv_sorted_set& other) {
        return one.settled() == other.settled();
    }

private:
    const std::vector<Key>& settled() const {
        settle();
        return keys_;
    }
    void settle() const {
        if (inOrder_)
            return;
        std::sort(keys_.begin(), keys_.end());
        const auto repeats =
            std::unique(keys_.begin(), keys_.end(),
                        [](const Key& a, const Key& b) { return !(a < b) && !(b < a); });
        keys_.erase(repeats, keys_.end());
        inOrder_ = true;
    }

    mutable std::vector<Key> keys_;
    mutable bool inOrder_ = true;
};
#endif

} // namespace zentavo
