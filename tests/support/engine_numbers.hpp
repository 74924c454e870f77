#pragma once

#include <memory>
#include <vector>

#include "summary/records/engine_numbers.hpp"

namespace kestrix_test {

/// Every short number still free, taken for `engine`, which must outlive them: an engine made
/// while they are held finds none. Letting them go frees them again.
inline std::vector<std::unique_ptr<kestrix_internal::EngineNumber>>
takeEveryEngineNumber(const kestrix_internal::zv_vorlexresultsbase& engine) {
    std::vector<std::unique_ptr<kestrix_internal::EngineNumber>> taken;
    while (true) {
        auto number = std::make_unique<kestrix_internal::EngineNumber>(engine);
        if (number->value() == kestrix_internal::EngineNumber::kNone)
            return taken;
        taken.push_back(std::move(number));
    }
}

} // namespace kestrix_test
