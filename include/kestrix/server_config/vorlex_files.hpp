#pragma once

#include "kestrix/config/custom_property.hpp"

#include <string>

namespace zentavo {

/// The standard paths of four other configuration files.
///
/// The main configuration file may have a Files section, but it is neither read nor saved: these
/// values live in memory only.
class zv_vorlexfiles : public zv_customproperty {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_vorlexfiles* right);

    std::string getModifications() const { return modifications_; }
    void setModifications(const char* path);

    std::string getEnzymes() const { return enzymes_; }
    void setEnzymes(const char* path);

    std::string getFrequencies() const { return frequencies_; }
    void setFrequencies(const char* path);

    std::string getNodeListFile() const { return nodeListFile_; }
    void setNodeListFile(const char* path);

private:
    std::string modifications_ = "../config/mod_file";
    std::string enzymes_ = "../config/enzymes";
    std::string frequencies_ = "../config/freqs.dat";
    std::string nodeListFile_ = "../config/nodelist.txt";
};

} // namespace zentavo
