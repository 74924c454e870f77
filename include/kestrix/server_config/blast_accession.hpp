#pragma once

#include <string>

namespace kestrix_internal {
class OptionReader;
}

namespace zentavo {

/// The GetSeqBlastAccession option: how the server finds the accession (a protein's identifier)
/// in the title of a sequence that comes from a BLAST index.
///
/// The file says either "REGEX", for the database's own parse rule, or "(START),(STOP),(N)": the
/// characters before and after the accession, and its least length.
class zv_blastaccession {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_blastaccession* right);

    bool isUseRegex() const { return useRegex_; }
    void setUseRegex(bool value) { useRegex_ = value; }

    int getMinLength() const { return minLength_; }
    void setMinLength(int value) { minLength_ = value; }

    /// At most 254 characters each; valid until this object changes or goes.
    const char* getStart() const { return start_.c_str(); }
    const char* getStop() const { return stop_.c_str(); }

private:
    friend class kestrix_internal::OptionReader;

    bool useRegex_ = false;
    int minLength_ = 3;
    std::string start_ = " ";
    std::string stop_ = "| ";
};

} // namespace zentavo
