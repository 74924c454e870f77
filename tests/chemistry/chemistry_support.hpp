#pragma once

#include "kestrix/chemistry/mass_type.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/logging/errors.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace kestrix_test {

inline constexpr auto kMono = zentavo::MASS_TYPE_MONO;
inline constexpr auto kAverage = zentavo::MASS_TYPE_AVE;

/// Finer than the six decimals that files carry.
inline constexpr double kMassTolerance = 1e-9;

inline std::string dataPath(const std::string& name) {
    return sourcePath("tests/chemistry/data/" + name);
}

inline std::vector<int> errorNumbers(const zentavo::zv_errs& errors) {
    std::vector<int> numbers;
    for (int i = 1; i <= errors.getNumberOfErrors(); ++i) {
        numbers.push_back(errors.getErrorNumber(i));
    }
    return numbers;
}

inline std::vector<int> errorNumbers(const zentavo::zv_errors& object) {
    return errorNumbers(*object.getErrorHandler());
}

/// The titles in a zv_modfile, zv_modvector or zv_umod_configfile.
template <class List>
std::vector<std::string> titlesOf(const List& list) {
    std::vector<std::string> titles;
    for (int i = 0; i < list.getNumberOfModifications(); ++i) {
        titles.push_back(list.getModificationByNumber(i)->getTitle());
    }
    return titles;
}

/// data/unimod.xml as it stands, with no visibility rules applied.
inline zentavo::zv_umod_configfile sampleUnimod() {
    zentavo::zv_umod_configfile unimod;
    unimod.read_buffer(readFile(dataPath("unimod.xml")).c_str());
    EXPECT_EQ(unimod.getLastErrorString(), "");
    return unimod;
}

struct Site {
    const char* site;
    const char* position = "Anywhere";
    int group = 1;
    bool hidden = false;
};

/// A Unimod record without a delta.
inline zentavo::zv_umod_modification unimodRecord(const char* title,
                                                  const std::vector<Site>& sites) {
    zentavo::zv_umod_modification mod;
    mod.setTitle(title);
    for (const Site& site : sites) {
        zentavo::zv_umod_specificity specificity;
        specificity.setSite(site.site);
        specificity.setPosition(site.position);
        specificity.setSpecGroup(site.group);
        specificity.setHidden(site.hidden);
        mod.appendSpecificity(&specificity);
    }
    return mod;
}

} // namespace kestrix_test
