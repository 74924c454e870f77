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
class EngineNumber {
public:
    using Value = std::uint16_t;
    /// Stands for no engine.
    static constexpr Value kNone = 0;

    /// Takes a number for `engine`, which must outlive this object; kNone where every number is
    /// taken.
    explicit EngineNumber(const zv_vorlexresultsbase& engine);
    EngineNumber(const EngineNumber&) = delete;
    EngineNumber& operator=(const EngineNumber&) = delete;
    ~EngineNumber();

    Value value() const { return value_; }

    /// The engine that holds `number`; null for kNone and for a number that no engine holds.
    static const zv_vorlexresultsbase* engineOf(Value number);

    /// Keeps `number`, which an engine holds, from going to another engine until as many letGo()
    /// as hold() have been called for it. A copy of a match may outlive its engine, and must then
    /// find no engine behind its number rather than another one.
    static void hold(Value number);
    static void letGo(Value number);

private:
    Value value_ = kNone;
};

} // namespace kestrix_internal
