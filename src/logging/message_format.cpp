/*
 * Fills arguments into message patterns by two routes. Log messages go to Boost.Format as a whole,
 * and their arguments must match in number. Error messages are scanned for printf placeholders,
 * each of which is formatted alone after its argument is converted to what the placeholder reads,
 * so too few or too many arguments do no harm to the rest of the text. Arguments from a C variable
 * argument list are first collected by the same scan, which tells the type of each.
 */
#include "logging/message_format.hpp"

#include <boost/format.hpp>

#include <limits>
#include <locale>
#include <optional>
#include <sstream>

namespace kestrix_internal {
namespace {

using Kind = MessageArgument::Kind;

/// A printf placeholder such as "%-8s" or "%I64d".
struct Placeholder {
    // Index of the percent sign; end is one past the conversion letter. In "a %-8s" begin is 2,
    // flags is "-8", size is empty and end is 6.
    std::size_t begin;
    std::size_t end;
    std::string_view flags; ///< with width and precision
    std::string_view size;  ///< "l", "I64" and the like
    char conversion;

    bool isOneOf(std::string_view conversions) const {
        return conversions.find(conversion) != std::string_view::npos;
    }
    bool takesReal() const { return isOneOf("eEfFgGaA"); }
    bool takesUnsigned() const { return isOneOf("uxXo"); }
    bool takesInteger() const { return isOneOf("di") || takesUnsigned(); }
    /// A single "l" means 32 bits in the catalogues.
    bool takes64Bits() const { return size == "I64" || size == "ll" || size == "z"; }
};

// Skips flags first and size letters second, and takes the next character as the conversion.
// "%I64d" gives size "I64" and conversion 'd'; "%%" gives conversion '%'. If the text ends before
// a conversion, as in "100%", there is no placeholder and the rest stays plain text.
std::optional<Placeholder> findPlaceholder(std::string_view text, std::size_t from) {
    constexpr auto npos = std::string_view::npos;
    const std::size_t begin = text.find('%', from);
    if (begin == npos)
        return std::nullopt;
    const std::size_t size = text.find_first_not_of("-+ #.0123456789", begin + 1);
    const std::size_t conversion = text.find_first_not_of("hlzI2346", size);
    if (conversion == npos)
        return std::nullopt;
    return Placeholder{begin, conversion + 1, text.substr(begin + 1, size - begin - 1),
                       text.substr(size, conversion - size), text[conversion]};
}

/// The classic locale, its character table filled. Boost.Format narrows each character of a
/// pattern through the locale's ctype facet, which fills that table on first use from whichever
/// threads get there at once; filling it here, once, leaves them only reading.
const std::locale& classicLocale() {
    static const std::locale& classic = []() -> const std::locale& {
        const auto& ctype = std::use_facet<std::ctype<char>>(std::locale::classic());
        for (int code = 1; code <= std::numeric_limits<unsigned char>::max(); ++code)
            ctype.narrow(static_cast<char>(code), '\0');
        return std::locale::classic();
    }();
    return classic;
}

boost::format parseFormat(const std::string& text) {
    return boost::format(text, classicLocale());
}

/// Adapts an object of the caller's own type to Boost.Format.
struct Streamable {
    const MessageArgument& argument;

    friend std::ostream& operator<<(std::ostream& out, const Streamable& self) {
        self.argument.write(out, self.argument.pointer);
        return out;
    }
};

boost::format& feed(boost::format& format, const MessageArgument& argument) {
    switch (argument.kind) {
    case Kind::kSigned:
        // The width shows when a negative number is written in hexadecimal.
        return argument.isWide ? format % argument.integer
                               : format % static_cast<std::int32_t>(argument.integer);
    case Kind::kUnsigned:
        // Unsigned values need no such distinction: without a sign to extend, the digits are the
        // same at either width.
        return format % static_cast<std::uint64_t>(argument.integer);
    case Kind::kReal:
        return format % argument.real;
    case Kind::kCharacter:
        return format % static_cast<char>(argument.integer);
    case Kind::kText:
        return format % argument.text;
    case Kind::kPointer:
        return format % argument.pointer;
    case Kind::kStreamable:
        break;
    }
    return format % Streamable{argument};
}

/// An integer or a character as the placeholder reads it; any other argument as it is.
MessageArgument convertFor(const Placeholder& placeholder, const MessageArgument& argument) {
    const bool isIntegral = argument.kind == Kind::kSigned || argument.kind == Kind::kUnsigned ||
                            argument.kind == Kind::kCharacter;
    if (!isIntegral)
        return argument;
    // Boost.Format prints by the type of the argument rather than by the conversion letter, so the
    // type has to be changed here. The character 'A' for "%d" becomes the number 65, and a 32-bit
    // -1 for "%u" becomes 4294967295.
    if (placeholder.conversion == 'c')
        return MessageArgument(static_cast<char>(argument.integer));
    if (placeholder.takesReal())
        return MessageArgument(static_cast<double>(argument.integer));
    if (placeholder.takesUnsigned() && !argument.isWide)
        return MessageArgument(static_cast<std::uint32_t>(argument.integer));
    if (placeholder.takesInteger() && argument.kind == Kind::kCharacter)
        return MessageArgument(argument.integer);
    return argument;
}

std::string formatOne(const Placeholder& placeholder, const MessageArgument& argument) {
    // The size is left out, since the argument carries its own width: "%-8lld" is parsed as
    // "%-8d".
    auto format = parseFormat('%' + std::string(placeholder.flags) + placeholder.conversion);
    return feed(format, convertFor(placeholder, argument)).str();
}

} // namespace

std::string formatLogMessage(const std::string& text, std::span<const MessageArgument> arguments) {
    auto format = parseFormat(text);
    // Boost.Format throws by default when given too many arguments or asked for the result with
    // too few, so on a mismatch the pattern is returned unfilled.
    if (format.expected_args() != std::ssize(arguments))
        return text;
    for (const MessageArgument& argument : arguments)
        feed(format, argument);
    return format.str();
}

std::string formatErrorMessage(std::string_view text, std::span<const MessageArgument> arguments) {
    std::string result;
    std::size_t position = 0;
    auto argument = arguments.begin();
    // Only the pattern is scanned, so a percent sign in an inserted value has no effect. "Load %s:
    // %d%%" with "x" and 5 gives "Load x: 5%"; with "x" alone, the "%d" stays in the text. Surplus
    // arguments are ignored.
    while (const auto placeholder = findPlaceholder(text, position)) {
        result += text.substr(position, placeholder->begin - position);
        if (placeholder->conversion == '%')
            result += '%';
        else if (argument != arguments.end())
            result += formatOne(*placeholder, *argument++);
        else
            result += text.substr(placeholder->begin, placeholder->end - placeholder->begin);
        position = placeholder->end;
    }
    return result += text.substr(position);
}

// The list does not know its own types, so the caller must have passed what the placeholders say,
// in their order. Types narrower than int arrive promoted to int, and float as double, so "%c" and
// "%hd" are read as int. "%%" takes nothing from the list.
std::vector<MessageArgument> takeArguments(std::string_view text, std::va_list list) {
    std::vector<MessageArgument> arguments;
    for (auto next = findPlaceholder(text, 0); next; next = findPlaceholder(text, next->end)) {
        if (next->conversion == 's')
            arguments.emplace_back(va_arg(list, const char*));
        else if (next->conversion == 'p')
            arguments.emplace_back(va_arg(list, const void*));
        else if (next->takesReal())
            arguments.emplace_back(va_arg(list, double));
        else if (next->takes64Bits() && next->takesUnsigned())
            arguments.emplace_back(va_arg(list, std::uint64_t));
        else if (next->takes64Bits())
            arguments.emplace_back(va_arg(list, std::int64_t));
        else if (next->conversion != '%')
            arguments.emplace_back(va_arg(list, int));
    }
    return arguments;
}

} // namespace kestrix_internal
