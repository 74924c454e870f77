#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace zentavo {

/// The name of one quantified peptide, in one of several forms (its type):
///
/// | type | form | set by the constructor taking |
/// |---|---|---|
/// | 0 | nil: names nothing | nothing |
/// | 1 | a match of a peptide summary | query, rank |
/// | 2 | that match at one precursor charge | query, rank, charge |
/// | 3 | a caller's identifier | an int |
/// | 4 | a caller's opaque text | a string |
/// | 5 | opaque text and identifier | a string and an int |
///
/// Queries and ranks count from 1. A field that the form lacks is -1, and the text is absent (an
/// absent text and an empty one differ). Keys are values: copied, compared, ordered (by type, then
/// query, rank, charge, identifier and text) and written as text and read back. A key read from
/// text may have any type; one outside 0 to 5 answers false to every getter and is not nil.
class zv_peptide_quant_key {
public:
    zv_peptide_quant_key() = default;
    zv_peptide_quant_key(const zv_peptide_quant_key& other)
        : type_(other.type_), query_(other.query_), rank_(other.rank_), charge_(other.charge_),
          id_(other.id_),
          text_(other.text_ ? std::make_unique<const std::string>(*other.text_) : nullptr) {}
    zv_peptide_quant_key(zv_peptide_quant_key&& other) noexcept = default;
    zv_peptide_quant_key& operator=(const zv_peptide_quant_key& other) {
        if (this != &other)
            *this = zv_peptide_quant_key(other);
        return *this;
    }
    zv_peptide_quant_key& operator=(zv_peptide_quant_key&& other) noexcept = default;
    ~zv_peptide_quant_key() = default;
    zv_peptide_quant_key(int query, int rank);
    zv_peptide_quant_key(int query, int rank, int charge);
    explicit zv_peptide_quant_key(int id);
    explicit zv_peptide_quant_key(const std::string& text);
    zv_peptide_quant_key(const std::string& text, int id);

    bool isNil() const { return type_ == 0; }

    // Each getter writes its outputs from the fields whatever it returns: -1 or an empty text for
    // a field that the key's form lacks.

    /// True for types 1 and 2.
    bool getQueryAndRank(int& query, int& rank) const;
    /// True for type 2.
    bool getCharge(int& charge) const;
    /// True for type 3.
    bool getID(int& id) const;
    /// True for type 4.
    bool getOpaqueString(std::string& text) const;
    /// True for types 3, 4 and 5.
    bool getOpaqueStringAndID(std::string& text, int& id) const;

    friend bool operator==(const zv_peptide_quant_key& left, const zv_peptide_quant_key& right);
    // In the header: the large sets and maps of keys compare little else.
    bool operator<(const zv_peptide_quant_key& other) const {
        if (type_ != other.type_)
            return type_ < other.type_;
        if (query_ != other.query_)
            return query_ < other.query_;
        if (rank_ != other.rank_)
            return rank_ < other.rank_;
        if (charge_ != other.charge_)
            return charge_ < other.charge_;
        if (id_ != other.id_)
            return id_ < other.id_;
        return other.text_ != nullptr && textBefore(other);
    }
    bool operator<=(const zv_peptide_quant_key& other) const { return !(other < *this); }
    bool operator>(const zv_peptide_quant_key& other) const { return other < *this; }
    bool operator>=(const zv_peptide_quant_key& other) const { return !(*this < other); }

    /// The five numbers in decimal, each followed by the byte 0x03, then, when the key has a text
    /// (even an empty one), '"' and the text unchanged. Query 12, rank 1 gives "1␃12␃1␃-1␃-1␃".
    std::string serialise() const;
    /// Reads `serialise`'s form; the text, if any, runs to the end. The nil key when the five
    /// numbers and their separators are not there; what follows them and is not '␃"' is ignored.
    static zv_peptide_quant_key fromSerialisedString(const std::string& text);
    /// "20140813".
    static std::string serialisationFormatVersion();

private:
    /// Whether this key's text orders before `other`'s, which has one; no text comes first.
    bool textBefore(const zv_peptide_quant_key& other) const;

    int type_ = 0;
    int query_ = -1;
    int rank_ = -1;
    int charge_ = -1;
    int id_ = -1;
    // Apart from the numbers, as few keys have one, so that a key takes 32 bytes in the large sets
    // of keys of query and rank.
    std::unique_ptr<const std::string> text_;
};

/// A list of keys, numbered from 0. An index outside the list gives the nil key to `get`,
/// changes nothing in `set`; `pop` of an empty list gives the nil key.
class zv_peptide_quant_key_vector {
public:
    zv_peptide_quant_key_vector() = default;
    explicit zv_peptide_quant_key_vector(const std::list<zv_peptide_quant_key>& keys);
    explicit zv_peptide_quant_key_vector(std::vector<zv_peptide_quant_key> keys);

    int size() const { return static_cast<int>(keys_.size()); }
    bool empty() const { return keys_.empty(); }
    void clear() { keys_.clear(); }

    zv_peptide_quant_key get(int index) const;
    void set(int index, const zv_peptide_quant_key& key);
    void push(const zv_peptide_quant_key& key) { keys_.push_back(key); }
    /// Removes the last key and returns it.
    zv_peptide_quant_key pop();
    /// Appends copies of `other`'s keys, in order.
    void append(const zv_peptide_quant_key_vector& other);
    /// Replaces the keys by copies of `other`'s.
    void copyFrom(const zv_peptide_quant_key_vector* other);
    void swap(zv_peptide_quant_key_vector& other) noexcept { keys_.swap(other.keys_); }

    const std::vector<zv_peptide_quant_key>& toVector() const { return keys_; }

private:
    std::vector<zv_peptide_quant_key> keys_;
};

} // namespace zentavo
