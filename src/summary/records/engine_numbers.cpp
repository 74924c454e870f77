#include "summary/records/engine_numbers.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <type_traits>
#include <unordered_map>

#include "platform/thread_lookup.hpp"

namespace kestrix_internal {
namespace {

constexpr std::size_t kNumbers = std::size_t{std::numeric_limits<EngineNumber::Value>::max()} + 1;

struct Register {
    /// By number; element kNone stays null. Pages that no number has reached are never touched.
    std::array<std::atomic<const zv_vorlexresultsbase*>, kNumbers> engines{};
    /// By number: how many copies of matches still name it.
    std::array<std::atomic<std::uint32_t>, kNumbers> holds{};
    std::mutex lock;
    /// Where the search for a free number starts: just past the one taken last, so that a number
    /// given back is taken again as late as possible.
    std::size_t next = 1;
};

// Nothing to destroy, so an engine in a static object of a caller's may outlive it; and made
// before any code runs, in memory that only the numbers taken bring in.
static_assert(std::is_trivially_destructible_v<Register>);

Register& numbers() {
    constinit static Register known;
    return known;
}

/// The engines that found no number free, by serial.
struct SerialRegister {
    std::mutex lock;
    std::unordered_map<std::uint64_t, const zv_vorlexresultsbase*> engines;
};

SerialRegister& serials() {
    // Never destroyed, like the numbers.
    static auto* const known = new SerialRegister();
    return *known;
}

/// A free number for `engine`, or kNone.
EngineNumber::Value takeNumber(const zv_vorlexresultsbase& engine) {
    Register& known = numbers();
    const std::lock_guard hold(known.lock);
    for (std::size_t tried = 1; tried < kNumbers; ++tried) {
        const std::size_t number = known.next;
        known.next = number + 1 < kNumbers ? number + 1 : 1;
        // A number that no engine holds gains a hold only from a copy of a match that holds it;
        // the holds taken while its engine lived are seen once its end is.
        if (known.engines[number].load(std::memory_order_acquire) == nullptr &&
            known.holds[number].load(std::memory_order_acquire) == 0) {
            known.engines[number].store(&engine, std::memory_order_release);
            return static_cast<EngineNumber::Value>(number);
        }
    }
    return EngineNumber::kNone;
}

} // namespace

EngineNumber::EngineNumber(const zv_vorlexresultsbase& engine) : value_(takeNumber(engine)) {
    if (value_ != kNone)
        return;
    SerialRegister& known = serials();
    const std::uint64_t serial = takeLookupSerial();
    const std::lock_guard hold(known.lock);
    known.engines.emplace(serial, &engine);
    serial_ = serial;
}

EngineNumber::~EngineNumber() {
    if (value_ != kNone) {
        numbers().engines[value_].store(nullptr, std::memory_order_release);
        return;
    }
    SerialRegister& known = serials();
    const std::lock_guard hold(known.lock);
    known.engines.erase(serial_);
}

const zv_vorlexresultsbase* EngineNumber::engineOf(Value number) {
    return numbers().engines[number].load(std::memory_order_acquire);
}

const zv_vorlexresultsbase* EngineNumber::engineOfSerial(std::uint64_t serial) {
    SerialRegister& known = serials();
    const std::lock_guard hold(known.lock);
    const auto found = known.engines.find(serial);
    return found != known.engines.end() ? found->second : nullptr;
}

void EngineNumber::hold(Value number) {
    numbers().holds[number].fetch_add(1, std::memory_order_relaxed);
}

void EngineNumber::letGo(Value number) {
    numbers().holds[number].fetch_sub(1, std::memory_order_release);
}

} // namespace kestrix_internal
