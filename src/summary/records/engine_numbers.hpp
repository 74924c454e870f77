#pragma once

#include <cstdint>

namespace kestrix_internal {

class zv_vorlexresultsbase;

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
    ~EngineNumber();

    Value value() const { return value_; }
    /// What names the engine where value() is kNone; 0 otherwise.
    std::uint64_t serial() const { return serial_; }

    /// The engine that holds `number`; null for kNone and for a number that no engine holds.
    static const zv_vorlexresultsbase* engineOf(Value number);
    /// The engine that has `serial`; null for 0 and once that engine is gone.
    static const zv_vorlexresultsbase* engineOfSerial(std::uint64_t serial);

    /// Keeps `number`, which an engine holds, from going to another engine until as many letGo()
    /// as hold() have been called for it. A copy of a match may outlive its engine, and must then
    /// find no engine behind its number rather than another one.
    static void hold(Value number);
    static void letGo(Value number);

private:
    Value value_ = kNone;
    std::uint64_t serial_ = 0;
};

} // namespace kestrix_internal
