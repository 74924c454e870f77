#pragma once

#include <cstdint>

namespace kestrix_internal {

class zv_vorlexresultsbase;
class EngineUse;
class EngineHold;

/// Small numbers for the engines that are alive, so that a match names its engine in two bytes
/// rather than in a pointer of eight: a summary holds millions of matches.
///
/// A number stays taken while its EngineNumber lives, and while a copy of one of its matches that
/// holds it lives (see hold()); it is then free for another engine. Any thread may take, give back,
/// hold and look up numbers.
///
/// An engine made while every number is taken has none; its matches name it by a serial, which no
/// other engine is ever given and which therefore needs no holding.
class EngineNumber {
public:
    using Value = std::uint16_t;
    /// Stands for no engine.
    static constexpr Value kNone = 0;

    /// Takes a number for `engine`, which must outlive this object; kNone, and a serial, where
    /// every number is taken.
    explicit EngineNumber(const zv_vorlexresultsbase& engine);
    EngineNumber(const EngineNumber&) = delete;
    EngineNumber& operator=(const EngineNumber&) = delete;
    /// Closes the engine to copies (see close()) if that was not done before, and gives the
    /// number back.
    ~EngineNumber();

    Value value() const { return value_; }
    /// What names the engine where value() is kNone; 0 otherwise.
    std::uint64_t serial() const { return serial_; }

    /// The engine that holds `number`; null for kNone and for a number that no engine holds.
    static const zv_vorlexresultsbase* engineOf(Value number);
    /// The engine that has `serial`; null for 0 and once that engine is gone.
    static const zv_vorlexresultsbase* engineOfSerial(std::uint64_t serial);

    /// The engine behind `number`, or `serial` where that is kNone, as a copy of one of its
    /// matches finds it: kept whole while the EngineUse lives. None once the engine is closed
    /// (see close()) or gone. Within an EngineHold of the same engine on this thread, what the
    /// hold found.
    static EngineUse use(Value number, std::uint64_t serial);

    /// Keeps copies of the engine's matches from finding it from now on, and waits until those
    /// that use it now have done: called first as the engine is destroyed, while it is still
    /// whole, since a copy may be read on another thread. The engine's own matches still find
    /// it through engineOf() and engineOfSerial() until this object is destroyed.
    void close();

    /// Keeps `number`, which an engine holds, from going to another engine until as many letGo()
    /// as hold() have been called for it. A copy of a match may outlive its engine, and must then
    /// find no engine behind its number rather than another one.
    static void hold(Value number);
    static void letGo(Value number);

private:
    friend class EngineUse;
    friend class EngineHold;
    /// Ends a use that use() began.
    static void endUse(Value number, std::uint64_t serial);

    Value value_ = kNone;
    std::uint64_t serial_ = 0;
};

/// An engine as a match finds it: for a copy of a match (see EngineNumber::use()), kept from being
/// destroyed while this lives; for the engine's own matches, which go before it does, just the
/// engine.
class EngineUse {
public:
    EngineUse() = default;
    /// Keeps nothing.
    explicit EngineUse(const zv_vorlexresultsbase* engine) : engine_(engine) {}
    EngineUse(const EngineUse&) = delete;
    EngineUse& operator=(const EngineUse&) = delete;
    ~EngineUse() {
        if (kept_)
            EngineNumber::endUse(number_, serial_);
    }

    const zv_vorlexresultsbase* get() const { return engine_; }
    const zv_vorlexresultsbase* operator->() const { return engine_; }
    const zv_vorlexresultsbase& operator*() const { return *engine_; }
    explicit operator bool() const { return engine_ != nullptr; }

private:
    friend class EngineNumber;
    EngineUse(const zv_vorlexresultsbase* engine, EngineNumber::Value number, std::uint64_t serial)
        : engine_(engine), serial_(serial), number_(number), kept_(true) {}

    const zv_vorlexresultsbase* engine_ = nullptr;
    std::uint64_t serial_ = 0;
    EngineNumber::Value number_ = EngineNumber::kNone;
    bool kept_ = false;
};

/// One use of the engine of a copy for the whole of one answer that reaches it more than once,
/// such as a reload of the copy's details followed by a lookup in the results file: while the hold
/// lives, every use() of the same engine on this thread finds what the hold found. The answer is
/// then wholly from while the engine lived or wholly from once it is gone, never half of each,
/// though the engine's destruction may begin on another thread in between.
class EngineHold {
public:
    /// Holds nothing.
    EngineHold() = default;
    EngineHold(EngineNumber::Value number, std::uint64_t serial);
    EngineHold(const EngineHold&) = delete;
    EngineHold& operator=(const EngineHold&) = delete;
    ~EngineHold();

private:
    friend class EngineNumber;

    EngineUse use_;
    EngineNumber::Value number_ = EngineNumber::kNone;
    std::uint64_t serial_ = 0;
    /// The hold that was innermost on this thread before this one; see EngineNumber::use().
    const EngineHold* outer_ = nullptr;
    bool holds_ = false;
};

} // namespace kestrix_internal
