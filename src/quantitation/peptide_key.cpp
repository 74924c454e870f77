/*
 * Implements a key that names a peptide by query and rank, by identifier or by opaque text, and a
 * vector of such keys. A type number says which fields count, and the getters return whether the
 * key is of a fitting kind. serialise turns a key into text and fromSerialisedString reads it
 * back, so the two must keep the same field order.
 */
#include "kestrix/quantitation/peptide_key.hpp"

#include "platform/numbers.hpp"
#include "platform/vectors.hpp"

#include <string_view>
#include <tuple>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// serialise writes these values as the first number, so changing one would change the meaning of
// text already written.
enum KeyType {
    kNil = 0,
    kQueryAndRank = 1,
    kQueryRankAndCharge = 2,
    kIdentifier = 3,
    kOpaqueText = 4,
    kOpaqueTextAndIdentifier = 5,
};

constexpr char kSeparator = '\x03';
// Announces text, which keeps a key with empty text apart from one without any.
constexpr char kTextMark = '"';

/// A decimal integer and the separator after it, from the front of `rest`.
bool takeNumber(std::string_view& rest, int& value) {
    const auto number = readInteger<int>(rest);
    // The length test comes first so that the separator is looked up only inside `rest`; a number
    // at the very end fails.
    if (!number || number.outOfRange || number.length >= rest.size() ||
        rest[number.length] != kSeparator)
        return false;
    value = number.value;
    rest.remove_prefix(number.length + 1);
    return true;
}

} // namespace

zv_peptide_quant_key::zv_peptide_quant_key(int query, int rank)
    : type_(kQueryAndRank), query_(query), rank_(rank) {}

zv_peptide_quant_key::zv_peptide_quant_key(int query, int rank, int charge)
    : type_(kQueryRankAndCharge), query_(query), rank_(rank), charge_(charge) {}

zv_peptide_quant_key::zv_peptide_quant_key(int id) : type_(kIdentifier), id_(id) {}

zv_peptide_quant_key::zv_peptide_quant_key(const std::string& text)
    : type_(kOpaqueText), text_(std::make_unique<const std::string>(text)) {}

zv_peptide_quant_key::zv_peptide_quant_key(const std::string& text, int id)
    : type_(kOpaqueTextAndIdentifier), id_(id), text_(std::make_unique<const std::string>(text)) {}

// Fills the outputs whatever the kind, so check the return value before using them. The other
// getters do the same.
bool zv_peptide_quant_key::getQueryAndRank(int& query, int& rank) const {
    query = query_;
    rank = rank_;
    return type_ == kQueryAndRank || type_ == kQueryRankAndCharge;
}

bool zv_peptide_quant_key::getCharge(int& charge) const {
    charge = charge_;
    return type_ == kQueryRankAndCharge;
}

bool zv_peptide_quant_key::getID(int& id) const {
    id = id_;
    return type_ == kIdentifier;
}

bool zv_peptide_quant_key::getOpaqueString(std::string& text) const {
    text = text_ ? *text_ : std::string();
    return type_ == kOpaqueText;
}

// Also accepts a key with only one of the two parts; without text the string is empty.
bool zv_peptide_quant_key::getOpaqueStringAndID(std::string& text, int& id) const {
    text = text_ ? *text_ : std::string();
    id = id_;
    return type_ == kIdentifier || type_ == kOpaqueText || type_ == kOpaqueTextAndIdentifier;
}

// When this key has text, `other` must have it too, because its text is dereferenced.
bool zv_peptide_quant_key::textBefore(const zv_peptide_quant_key& other) const {
    if (!text_)
        return true;
    // std::string compares its bytes as unsigned characters.
    return *text_ < *other.text_;
}

bool operator==(const zv_peptide_quant_key& left, const zv_peptide_quant_key& right) {
    const auto numbers = [](const zv_peptide_quant_key& key) {
        return std::tie(key.type_, key.query_, key.rank_, key.charge_, key.id_);
    };
    // The kind counts too, so key (5, 1) differs from (5, 1, 0). Past this test either both keys
    // have text or neither has.
    if (numbers(left) != numbers(right) || !left.text_ != !right.text_)
        return false;
    return !left.text_ || left.text_ == right.text_ || *left.text_ == *right.text_;
}

// With | for the separator, key (12, 3) starts 1|12|3| and goes on with charge and identifier. The
// text comes last and unescaped, as the reader takes all that remains.
std::string zv_peptide_quant_key::serialise() const {
    std::string text;
    for (const int number : {type_, query_, rank_, charge_, id_}) {
        text += std::to_string(number);
        text += kSeparator;
    }
    if (text_) {
        text += kTextMark;
        text += *text_;
    }
    return text;
}

zv_peptide_quant_key zv_peptide_quant_key::fromSerialisedString(const std::string& text) {
    std::string_view rest = text;
    zv_peptide_quant_key key;
    if (!takeNumber(rest, key.type_) || !takeNumber(rest, key.query_) ||
        !takeNumber(rest, key.rank_) || !takeNumber(rest, key.charge_))
        return {};
    // The last number's separator also opens the text, if there is one.
    const auto id = readInteger<int>(rest);
    if (!id || id.outOfRange)
        return {};
    key.id_ = id.value;
    rest.remove_prefix(id.length);
    // A key without text leaves a lone separator here, so text needs at least two characters.
    if (rest.size() >= 2 && rest[0] == kSeparator && rest[1] == kTextMark)
        key.text_ = std::make_unique<const std::string>(rest.substr(2));
    return key;
}

std::string zv_peptide_quant_key::serialisationFormatVersion() {
    return "20140813";
}

zv_peptide_quant_key_vector::zv_peptide_quant_key_vector(
    const std::list<zv_peptide_quant_key>& keys)
    : keys_(keys.begin(), keys.end()) {}

zv_peptide_quant_key_vector::zv_peptide_quant_key_vector(std::vector<zv_peptide_quant_key> keys)
    : keys_(std::move(keys)) {}

zv_peptide_quant_key zv_peptide_quant_key_vector::get(int index) const {
    // An index out of range gives a default key; set ignores one.
    if (index < 0 || index >= size())
        return {};
    return keys_[index];
}

void zv_peptide_quant_key_vector::set(int index, const zv_peptide_quant_key& key) {
    if (index >= 0 && index < size())
        keys_[index] = key;
}

zv_peptide_quant_key zv_peptide_quant_key_vector::pop() {
    return kestrix_internal::takeLast(keys_);
}

void zv_peptide_quant_key_vector::append(const zv_peptide_quant_key_vector& other) {
    // A vector cannot insert a range of its own elements, so they are pushed singly. The count is
    // fixed first because the size grows: a, b becomes a, b, a, b.
    if (&other == this) {
        const auto count = keys_.size();
        for (std::size_t i = 0; i < count; ++i)
            keys_.push_back(keys_[i]);
        return;
    }
    keys_.insert(keys_.end(), other.keys_.begin(), other.keys_.end());
}

void zv_peptide_quant_key_vector::copyFrom(const zv_peptide_quant_key_vector* other) {
    if (other && other != this)
        keys_ = other->keys_;
}

} // namespace zentavo
