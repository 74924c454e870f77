#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace xmlu {

/// A double as XML Schema writes it: "NaN", "INF", "-INF", or with `precision` decimals if `fixed`
/// and that many significant digits if not. A negative precision means 6.
std::string XCS_formatDouble(double value, int precision, bool fixed);

/// Writes one XML document to a stream as it is told, indented with tabs and with LF line ends.
///
/// Texts must be UTF-8; they are escaped, and end at their first NUL. Names are written as they
/// are. A call that would make the document ill-formed (a second root, an attribute after content,
/// text outside the root) throws `AssertFailure` and writes nothing. Write errors show only in the
/// state of the stream.
class XCS_XMLTextWriter {
public:
    /// Writes the XML declaration. The stream must outlive the writer.
    explicit XCS_XMLTextWriter(std::ostream& output);

    /// Flushes, but ends no element.
    ~XCS_XMLTextWriter();

    XCS_XMLTextWriter(const XCS_XMLTextWriter&) = delete;
    XCS_XMLTextWriter& operator=(const XCS_XMLTextWriter&) = delete;

    XCS_XMLTextWriter& startElement(const char* name);
    XCS_XMLTextWriter& startElement(const std::string& name) { return startElement(name.c_str()); }

    XCS_XMLTextWriter& attribute(const char* name, std::string_view value);
    XCS_XMLTextWriter& attribute(const std::string& name, std::string_view value) {
        return attribute(name.c_str(), value);
    }

    /// Whether a text is written as it stands: it is ASCII and has no character to escape, nor a
    /// NUL. Such a text needs no transcoding either.
    static bool isVerbatim(std::string_view value);

    /// As `attribute`, for a value that `isVerbatim`.
    XCS_XMLTextWriter& verbatimAttribute(std::string_view name, std::string_view value);

    XCS_XMLTextWriter& text(std::string_view value);
    XCS_XMLTextWriter& endElement();

    /// A whole element that holds only text.
    XCS_XMLTextWriter& element(const std::string& name, std::string_view value);

    /// Hands the buffer to the stream. Inside the root that waits for a full block, unless forced.
    void flush(bool force);

private:
    enum class State { Prolog, StartTagOpen, Content, Epilog };

    bool isInsideRoot() const { return state_ == State::StartTagOpen || state_ == State::Content; }
    void closeStartTag();
    void startIndentedLine();
    void appendEscaped(std::string_view value, bool inAttribute);
    void append(std::string_view bytes);
    void append(char byte);
    /// Room for `count` more bytes after the `used_` ones.
    char* reserve(std::size_t count) {
        if (buffer_.size() - used_ < count) {
            grow(count);
        }
        return buffer_.data() + used_;
    }
    void grow(std::size_t count);

    std::ostream& output_;
    // The bytes not yet handed to the stream are the first `used_`; the rest is room.
    std::string buffer_;
    std::size_t used_ = 0;
    // The names of the open elements, one after another; each ends where the next begins.
    std::string openNames_;
    std::vector<std::size_t> nameStarts_;
    State state_ = State::Prolog;
    bool atLineStart_ = true;
    /// The innermost element has no child yet, so its end tag stays on the line of its text.
    bool leaf_ = false;
};

} // namespace xmlu
