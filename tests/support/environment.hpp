#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kestrix_test {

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
