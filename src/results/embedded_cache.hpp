#pragma once

#include "kestrix/chemistry/crosslinking/method.hpp"
#include "kestrix/chemistry/modification.hpp"
#include "kestrix/quant_config/method.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kestrix_internal {

/// The method that a search used, or why it cannot be had.
template <typename Method>
struct LoadedMethod {
    std::optional<Method> method;
    std::string problem;
};

/// What a results file has made of its stored XML, so as to parse it only once.
struct EmbeddedCache {
    /// By number of the variable modification and index of the neutral loss.
    using MonoLinks = std::map<std::pair<int, int>, zentavo::zv_modification>;

    /// Guards the methods, which are kept by the schema location they were validated with.
    std::mutex mutex;
    std::map<std::string, LoadedMethod<zentavo::zv_quant_method>> quantitation;
    std::map<std::string, LoadedMethod<zentavo::zv_crosslinking_method>> crosslinking;

    std::once_flag monoLinksLoaded;
    MonoLinks monoLinks;
};

} // namespace kestrix_internal
