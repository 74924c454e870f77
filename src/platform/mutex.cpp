#include "kestrix/platform/mutex.hpp"

#include "kestrix/platform/exceptions.hpp"

#include <cstdint>
#include <system_error>

namespace zentavo {

void zv_mutex::lock() {
    constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;
    try {
        mutex_.lock();
    } catch (const std::system_error&) {
        throw kWaitFailed;
    }
}

zv_mutex& getGlobalErrorMutex() {
    static zv_mutex& mutex = *new zv_mutex;
    return mutex;
}

} // namespace zentavo

namespace NARROW_CHAR_PAL {

void CriticalSection::enter() {
    try {
        mutex_.lock();
    } catch (const std::system_error& error) {
        throw WindowsError(static_cast<std::uint32_t>(error.code().value()), __LINE__, __FILE__);
    }
}

} // namespace NARROW_CHAR_PAL
