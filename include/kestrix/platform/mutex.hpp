#pragma once

#include <mutex>

namespace zentavo {

/// The library's lock, for use with `std::lock_guard`.
///
/// The thread that holds it may lock it again, and unlocks once for each lock.
class zv_mutex {
public:
    /// Waits without a time limit. Throws the `std::uint32_t` 0xFFFFFFFF if the system refuses.
    void lock();
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

/// The lock that guards the entries of every error list. It is never destroyed, so errors may
/// still be recorded while the process exits.
zv_mutex& getGlobalErrorMutex();

} // namespace zentavo

namespace NARROW_CHAR_PAL {

/// The platform layer's lock. The thread that holds it may enter it again.
class CriticalSection {
public:
    /// Throws `WindowsError` if the system refuses.
    void enter();
    void leave() { mutex_.unlock(); }

    /// The names under which `std::lock_guard` enters and leaves.
    void lock() { enter(); }
    void unlock() { leave(); }

private:
    std::recursive_mutex mutex_;
};

} // namespace NARROW_CHAR_PAL
