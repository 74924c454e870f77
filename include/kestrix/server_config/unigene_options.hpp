#pragma once

#include "kestrix/config/custom_property.hpp"

namespace zentavo {

/// The UniGene section of the main configuration file: the server's settings for files of gene
/// clusters (see zv_unigene). The library interprets none of them; use the members of
/// zv_customproperty to read and edit the lines.
class zv_unigeneoptions : public zv_customproperty {
public:
    virtual ~zv_unigeneoptions() = default;

    virtual void defaultValues() { *this = zv_unigeneoptions(); }

    void copyFrom(const zv_unigeneoptions* right) {
        if (right != nullptr)
            *this = *right;
    }

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

private:
    bool sectionAvailable_ = false;
};

} // namespace zentavo
