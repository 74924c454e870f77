#pragma once

#include <string>

namespace zentavo {

/// A source of XML text that arrives in pieces. Derive from it to feed a reader from memory, a
/// socket or anywhere else; an object of this class itself is an empty document.
class zv_input_string_stream {
public:
    virtual ~zv_input_string_stream() = default;

    /// Called once before the first piece is read.
    virtual void beginRead() {}

    /// The next piece, of any length. The empty text ends the document.
    virtual std::string read() { return {}; }

    /// Called once after the last piece.
    virtual void endRead() {}
};

} // namespace zentavo
