// Text between C++ and Java, whole both ways.
//
// The library's narrow text is UTF-8, though files written by older programs may hold Latin-1, and
// a std::string may hold any bytes, NUL among them. The JVM's own conversions (NewStringUTF and
// GetStringUTFChars) speak its modified UTF-8 instead: they stop at a NUL, garble a character
// beyond U+FFFF and may cut a string short at a byte that is not UTF-8. So every text passes
// through the functions below:
//
// - C++ to Java: each well-formed UTF-8 sequence becomes its character (one beyond U+FFFF a
//   surrogate pair), and each other byte the character of the same number, as Latin-1 reads it.
//   Nothing is dropped and nothing ends the text early.
// - Java to C++: standard UTF-8, a surrogate pair as the four bytes of its character. A surrogate
//   without its partner, which UTF-8 cannot hold, becomes U+FFFD. A NUL stays in a std::string;
//   a `const char*` ends there, as C++ reads it.
//
// Wide text keeps SWIG's typemaps, which pass UTF-16 units as they are; the library reads a
// surrogate pair in wide text as the character that it stands for.
//
// A result that needs its bytes exactly, such as compressed data, has a byte[] form as well.

%include <std_string.i>
%include <std_wstring.i>

%{
#include "platform/utf16_text.hpp"

#include <climits>
#include <string>
#include <string_view>

namespace {

/// Whether the JVM reads `text` as it stands: bytes 1 to 127 are the same in modified UTF-8.
bool isModifiedUtf8AsItStands(std::string_view text) {
    bool plain = true;
    // Without a branch for each byte; NUL wraps round to 255.
    for (const char byte : text)
        plain &= static_cast<unsigned char>(static_cast<unsigned char>(byte) - 1) < 0x7F;
    return plain;
}

/// `text` as a Java String; `text.data()[text.size()]` must be a NUL, as std::string and C
/// strings end. Null with an exception pending if the JVM has no room for it.
jstring javaStringOfTerminatedUtf8(JNIEnv* jenv, std::string_view text) {
    // Nearly all text is ASCII, which the JVM takes as it stands.
    if (isModifiedUtf8AsItStands(text))
        return jenv->NewStringUTF(text.data());
    const std::u16string units = kestrix_internal::utf16FromUtf8OrLatin1(text);
    if (units.size() > static_cast<std::size_t>(INT_MAX)) {
        SWIG_JavaThrowException(jenv, SWIG_JavaOutOfMemoryError,
                                "a text too long for a Java String");
        return nullptr;
    }
    return jenv->NewString(reinterpret_cast<const jchar*>(units.data()),
                           static_cast<jsize>(units.size()));
}

jstring javaStringOfUtf8(JNIEnv* jenv, const std::string& text) {
    return javaStringOfTerminatedUtf8(jenv, text);
}

jstring javaStringOfUtf8(JNIEnv* jenv, const char* text) {
    return javaStringOfTerminatedUtf8(jenv, text);
}

/// `text` in standard UTF-8 into `bytes`. False with an exception pending if it could not be read.
bool utf8OfJavaString(JNIEnv* jenv, jstring text, std::string& bytes) {
    std::u16string units(static_cast<std::size_t>(jenv->GetStringLength(text)), u'\0');
    jenv->GetStringRegion(text, 0, static_cast<jsize>(units.size()),
                          reinterpret_cast<jchar*>(units.data()));
    if (jenv->ExceptionCheck())
        return false;
    bytes = kestrix_internal::utf8FromUtf16(units);
    return true;
}

} // namespace
%}

// std::string and its constant reference.
%typemap(in) std::string %{
    if (!$input) {
        SWIG_JavaThrowException(jenv, SWIG_JavaNullPointerException, "null string");
        return $null;
    }
    if (!utf8OfJavaString(jenv, $input, $1))
        return $null;
%}
%typemap(out) std::string %{ $result = javaStringOfUtf8(jenv, $1); %}
%typemap(in) const std::string& ($*1_ltype text) %{
    if (!$input) {
        SWIG_JavaThrowException(jenv, SWIG_JavaNullPointerException, "null string");
        return $null;
    }
    if (!utf8OfJavaString(jenv, $input, text))
        return $null;
    $1 = &text;
%}
%typemap(out) const std::string& %{ $result = javaStringOfUtf8(jenv, *$1); %}

// A C string; null passes null both ways. What Java gives lasts for the call.
%typemap(in, noblock=1) char* (std::string text) {
    $1 = nullptr;
    if ($input) {
        if (!utf8OfJavaString(jenv, $input, text))
            return $null;
        $1 = ($1_ltype)text.c_str();
    }
}
%typemap(freearg) char* ""
%typemap(out, noblock=1) char* {
    if ($1)
        $result = javaStringOfUtf8(jenv, (const char*)$1);
}

// A view of text is given as a String; the view lasts for the call.
%typemap(jni) std::string_view "jstring"
%typemap(jtype) std::string_view "String"
%typemap(jstype) std::string_view "String"
%typemap(javain) std::string_view "$javainput"
%typemap(in) std::string_view (std::string text) {
    if (!$input) {
        SWIG_JavaThrowException(jenv, SWIG_JavaNullPointerException, "null string");
        return $null;
    }
    if (!utf8OfJavaString(jenv, $input, text))
        return $null;
    $1 = std::string_view(text);
}
%typemap(typecheck) std::string_view = char*;

// Text that a member fills in is a String[] of one element: the member reads element 0 (null
// reads as empty) and writes its answer there.
%typemap(jni) std::string& "jobjectArray"
%typemap(jtype) std::string& "String[]"
%typemap(jstype) std::string& "String[]"
%typemap(javain) std::string& "$javainput"
%typemap(in) std::string& (std::string text) {
    if (!$input || JCALL1(GetArrayLength, jenv, $input) < 1) {
        SWIG_JavaThrowException(jenv, SWIG_JavaIllegalArgumentException,
                                "an output text is a String array of at least one element");
        return $null;
    }
    jstring element = (jstring)JCALL2(GetObjectArrayElement, jenv, $input, 0);
    if (element) {
        const bool read = utf8OfJavaString(jenv, element, text);
        JCALL1(DeleteLocalRef, jenv, element);
        if (!read)
            return $null;
    }
    $1 = &text;
}
%typemap(argout) std::string& {
    if (jstring answer = javaStringOfUtf8(jenv, text$argnum)) {
        JCALL3(SetObjectArrayElement, jenv, $input, 0, answer);
        JCALL1(DeleteLocalRef, jenv, answer);
    }
}
%typemap(freearg) std::string& ""
%apply std::string& { std::string* };
// A constant text is an input only.
%typemap(argout) const std::string& ""
