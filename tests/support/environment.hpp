#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kestrix_test {

/// Whether the tests run under the address or the thread sanitizer, which hold freed memory back
/// and shadow the rest, so that a process's peak memory says little about the library. One
/// compiler says so by macros, the other by features.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryIsSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kMemoryIsSanitized = true;
#else
inline constexpr bool kMemoryIsSanitized = false;
#endif
#else
inline constexpr bool kMemoryIsSanitized = false;
#endif

/// Whether the tests run under the address sanitizer, which makes them many times slower. A test
/// that repeats a race to meet more of its orderings repeats it less there: the optimised run
/// repeats it in full, and the sanitizer needs each path taken once.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressesAreSanitized = true;
#else
inline constexpr bool kAddressesAreSanitized = false;
#endif

/// Sets an environment variable for as long as the object lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* const previous = std::getenv(name))
            previous_ = previous;
        ::setenv(name, value, /*overwrite=*/1);
    }

    ~ScopedVariable() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), /*overwrite=*/1);
        else
            ::unsetenv(name_.c_str());
    }

    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace kestrix_test
