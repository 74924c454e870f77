#pragma once

#include "fragments/digester.hpp"
#include "fragments/search_chemistry.hpp"

#include <optional>

namespace kestrix_internal {

/// What a zv_aahelper holds.
struct CalculatorState {
    SearchChemistry chemistry;
    Digester digester;
};

/// The caller's error list or, if the caller gave none, one that nobody reads.
class CallerErrors {
public:
    explicit CallerErrors(zentavo::zv_errs* given)
        : list_(given != nullptr ? *given : unread_.emplace()) {}

    zentavo::zv_errs& operator*() const { return list_; }
    zentavo::zv_errs* operator->() const { return &list_; }

private:
    std::optional<zentavo::zv_errs> unread_;
    zentavo::zv_errs& list_;
};

} // namespace kestrix_internal
