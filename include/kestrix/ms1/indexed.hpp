#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace zentavo {

#ifdef SWIG
// Java reaches what these containers hold through the getters of the classes that have them.
template <class Ordered>
class zv_indexed;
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
#endif

} // namespace zentavo
