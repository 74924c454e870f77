#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kestrix_internal {

/// A number that no object that asked before was given in this process, so that a thread cannot
/// mistake a later object for one that it found something of before.
inline std::uint64_t takeLookupSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

/// Values that the threads reading one object find by key, such as a summary's memo of answers
/// under each set of rules. A value is made on first use and stays where it is until the object
/// goes. Callers ask for one key many times in a row, so a thread finds the value that it found
/// last without the lock as long as it asks the same object for the same key; every other look-up
/// takes the lock. Each type of lookup keeps one such last find a thread.
template <class Key, class T>
class ThreadLookup {
public:
    ThreadLookup() = default;
    ThreadLookup(const ThreadLookup&) = delete;
    ThreadLookup& operator=(const ThreadLookup&) = delete;

    /// The value of `key`, made from `args` if there is none yet.
    template <class... Args>
    T& find(const Key& key, Args&&... args) const {
        Found& last = lastFound();
        if (last.serial == serial_ && last.key == key && last.value)
            return *last.value;
        const std::lock_guard lock(lock_);
        T& value = values_.try_emplace(key, std::forward<Args>(args)...).first->second;
        last = {serial_, key, &value};
        return value;
    }

    /// The value of `key` if one was made, else null. Null also where another thread made it after
    /// this thread last looked for it without finding it: good enough for a hint.
    T* findMade(const Key& key) const {
        Found& last = lastFound();
        if (last.serial == serial_ && last.key == key)
            return last.value;
        const std::lock_guard lock(lock_);
        const auto made = values_.find(key);
        last = {serial_, key, made != values_.end() ? &made->second : nullptr};
        return last.value;
    }

private:
    struct Found {
        std::uint64_t serial = 0;
        Key key{};
        T* value = nullptr;
    };
    static Found& lastFound() {
        thread_local Found last;
        return last;
    }

    const std::uint64_t serial_ = takeLookupSerial();
    mutable std::mutex lock_;
    /// A map's values stay where they are while others are added.
    mutable std::map<Key, T> values_;
};

/// A value of `T` for each thread that reads one object, such as the blocks that a summary reads
/// from its results file: made on first use, and gone when the object goes.
template <class T>
class PerThread {
public:
    /// Compares no key: a thread's last find here is always its own.
    T& ofThisThread() const {
        Found& last = lastFound();
        if (last.serial == serial_)
            return *last.value;
        T& value = values_.find(std::this_thread::get_id());
        last = {serial_, &value};
        return value;
    }

private:
    struct Found {
        std::uint64_t serial = 0;
        T* value = nullptr;
    };
    static Found& lastFound() {
        thread_local constinit Found last;
        return last;
    }

    const std::uint64_t serial_ = takeLookupSerial();
    ThreadLookup<std::thread::id, T> values_;
};

} // namespace kestrix_internal
