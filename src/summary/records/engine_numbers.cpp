#include "summary/records/engine_numbers.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <type_traits>
#include <unordered_map>

#include "platform/thread_lookup.hpp"

namespace kestrix_internal {
namespace {

constexpr std::size_t kNumbers = std::size_t{std::numeric_limits<EngineNumber::Value>::max()} + 1;

/// What the register keeps of one number.
struct Slot {
    /// Null for a number that no engine holds.
    std::atomic<const zv_vorlexresultsbase*> engine{};
    /// How many copies of matches still name it.
    std::atomic<std::uint32_t> holds{};
    /// How many copies of matches use the engine now, with kClosed once they may no longer.
    std::atomic<std::uint32_t> uses{};
};

/// In Slot::uses: the engine is being destroyed.
constexpr std::uint32_t kClosed = std::uint32_t{1} << 31;

struct Register {
    /// By number; element kNone stays empty. Pages that no number has reached are never touched.
    std::array<Slot, kNumbers> slots{};
    std::mutex lock;
    /// The number taken last, or kNone: the search for a free one starts just past it, so that a
    /// number given back is taken again as late as possible. Zero, as everything here is, so that
    /// the register takes no room in the library's file and only the pages in use in memory.
    std::size_t last = EngineNumber::kNone;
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
    struct Entry {
        const zv_vorlexresultsbase* engine;
        /// As in Slot::uses, but guarded by the lock.
        std::uint32_t uses = 0;
        bool closed = false;
    };
    std::mutex lock;
    /// Told when the last use of a closed engine ends.
    std::condition_variable useEnded;
    std::unordered_map<std::uint64_t, Entry> engines;
};

SerialRegister& serials() {
    // Never destroyed, like the numbers.
    static auto* const known = new SerialRegister();
    return *known;
}

/// The innermost EngineHold of this thread, which links to those around it.
thread_local const EngineHold* innermostHold = nullptr;

/// A free number for `engine`, or kNone.
EngineNumber::Value takeNumber(const zv_vorlexresultsbase& engine) {
    Register& known = numbers();
    const std::lock_guard hold(known.lock);
    for (std::size_t tried = 1; tried < kNumbers; ++tried) {
        const std::size_t number = known.last + 1 < kNumbers ? known.last + 1 : 1;
        known.last = number;
        // A number that no engine holds gains a hold only from a copy of a match that holds it;
        // the holds taken while its engine lived are seen once its end is.
        Slot& slot = known.slots[number];
        if (slot.engine.load(std::memory_order_acquire) == nullptr &&
            slot.holds.load(std::memory_order_acquire) == 0) {
            slot.engine.store(&engine, std::memory_order_release);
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
    known.engines.emplace(serial, SerialRegister::Entry{&engine});
    serial_ = serial;
}

EngineNumber::~EngineNumber() {
    close();
    if (value_ != kNone) {
        Slot& slot = numbers().slots[value_];
        slot.engine.store(nullptr, std::memory_order_release);
        // A copy that still holds the number finds no engine behind it, closed or not.
        slot.uses.fetch_and(~kClosed, std::memory_order_release);
        return;
    }
    SerialRegister& known = serials();
    const std::lock_guard hold(known.lock);
    known.engines.erase(serial_);
}

void EngineNumber::close() {
    if (value_ != kNone) {
        std::atomic<std::uint32_t>& uses = numbers().slots[value_].uses;
        // A use begun before this is counted, and one begun after it sees kClosed: both are
        // changes of the one count.
        uses.fetch_or(kClosed, std::memory_order_acq_rel);
        for (std::uint32_t now = uses.load(std::memory_order_acquire); now != kClosed;
             now = uses.load(std::memory_order_acquire))
            uses.wait(now, std::memory_order_acquire);
        return;
    }
    SerialRegister& known = serials();
    std::unique_lock hold(known.lock);
    const auto found = known.engines.find(serial_);
    if (found == known.engines.end())
        return;
    SerialRegister::Entry& entry = found->second;
    entry.closed = true;
    known.useEnded.wait(hold, [&] { return entry.uses == 0; });
}

const zv_vorlexresultsbase* EngineNumber::engineOf(Value number) {
    return numbers().slots[number].engine.load(std::memory_order_acquire);
}

const zv_vorlexresultsbase* EngineNumber::engineOfSerial(std::uint64_t serial) {
    SerialRegister& known = serials();
    const std::lock_guard hold(known.lock);
    const auto found = known.engines.find(serial);
    return found != known.engines.end() ? found->second.engine : nullptr;
}

EngineUse EngineNumber::use(Value number, std::uint64_t serial) {
    for (const EngineHold* hold = innermostHold; hold; hold = hold->outer_) {
        if (hold->number_ == number && hold->serial_ == serial)
            return EngineUse(hold->use_.get());
    }
    if (number != kNone) {
        Slot& slot = numbers().slots[number];
        if ((slot.uses.fetch_add(1, std::memory_order_acquire) & kClosed) == 0) {
            if (const zv_vorlexresultsbase* engine = slot.engine.load(std::memory_order_acquire))
                return EngineUse(engine, number, 0);
        }
        endUse(number, 0);
        return {};
    }
    if (serial == 0)
        return {};
    SerialRegister& known = serials();
    const std::lock_guard hold(known.lock);
    const auto found = known.engines.find(serial);
    if (found == known.engines.end() || found->second.closed)
        return {};
    ++found->second.uses;
    return EngineUse(found->second.engine, kNone, serial);
}

void EngineNumber::endUse(Value number, std::uint64_t serial) {
    if (number != kNone) {
        std::atomic<std::uint32_t>& uses = numbers().slots[number].uses;
        if (uses.fetch_sub(1, std::memory_order_release) == (kClosed | 1))
            uses.notify_all();
        return;
    }
    SerialRegister& known = serials();
    const std::lock_guard hold(known.lock);
    const auto found = known.engines.find(serial);
    if (found == known.engines.end())
        return;
    SerialRegister::Entry& entry = found->second;
    if (--entry.uses == 0 && entry.closed)
        known.useEnded.notify_all();
}

EngineHold::EngineHold(EngineNumber::Value number, std::uint64_t serial)
    : use_(EngineNumber::use(number, serial)), number_(number), serial_(serial),
      outer_(innermostHold), holds_(true) {
    innermostHold = this;
}

EngineHold::~EngineHold() {
    if (holds_)
        innermostHold = outer_;
}

void EngineNumber::hold(Value number) {
    numbers().slots[number].holds.fetch_add(1, std::memory_order_relaxed);
}

void EngineNumber::letGo(Value number) {
    numbers().slots[number].holds.fetch_sub(1, std::memory_order_release);
}

} // namespace kestrix_internal
