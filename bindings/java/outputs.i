// Output arguments. A number, flag or text that a member fills in (`int&`, `double&`,
// `std::string&` and so on) is a one-element Java array: the member reads element 0 and writes
// its answer there. A container that a member fills is the Java container object itself.
//
//     int[] task = {0}, percent = {0}, hit = {0}, query = {0};
//     String[] accession = {""}, text = {""};
//     file.getKeepAlive(task, percent, accession, hit, query, text);

%include <typemaps.i>

%apply bool& INOUT { bool&, bool* };
%apply int& INOUT { int&, int* };
%apply unsigned int& INOUT { unsigned int&, unsigned int* };
%apply long& INOUT { long&, long* };
%apply long long& INOUT { long long&, long long* };
%apply unsigned long& INOUT { unsigned long&, unsigned long* };
%apply double& INOUT { double&, double* };
%apply float& INOUT { float&, float* };
%apply std::int64_t& INOUT { std::int64_t&, std::int64_t* };
%apply std::uint64_t& INOUT { std::uint64_t&, std::uint64_t* };

// A constant reference or pointer is an input only: it keeps SWIG's own typemaps.
%typemap(argout) const bool&, const int&, const unsigned int&, const long&, const long long&, const unsigned long&, const double&, const float&, const std::int64_t&, const std::uint64_t& ""
%typemap(freearg) const bool&, const int&, const unsigned int&, const long&, const long long&, const unsigned long&, const double&, const float&, const std::int64_t&, const std::uint64_t& ""

// Text, both ways, through String[1].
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
        const char* chars = JCALL2(GetStringUTFChars, jenv, element, 0);
        if (!chars)
            return $null;
        text = chars;
        JCALL2(ReleaseStringUTFChars, jenv, element, chars);
        JCALL1(DeleteLocalRef, jenv, element);
    }
    $1 = &text;
}
%typemap(argout) std::string& {
    jstring answer = JCALL1(NewStringUTF, jenv, text$argnum.c_str());
    JCALL3(SetObjectArrayElement, jenv, $input, 0, answer);
    JCALL1(DeleteLocalRef, jenv, answer);
}
%typemap(freearg) std::string& ""
// The same for a pointer.
%typemap(jni) std::string* "jobjectArray"
%typemap(jtype) std::string* "String[]"
%typemap(jstype) std::string* "String[]"
%typemap(javain) std::string* "$javainput"
%typemap(in) std::string* (std::string text) {
    if (!$input || JCALL1(GetArrayLength, jenv, $input) < 1) {
        SWIG_JavaThrowException(jenv, SWIG_JavaIllegalArgumentException,
                                "an output text is a String array of at least one element");
        return $null;
    }
    jstring element = (jstring)JCALL2(GetObjectArrayElement, jenv, $input, 0);
    if (element) {
        const char* chars = JCALL2(GetStringUTFChars, jenv, element, 0);
        if (!chars)
            return $null;
        text = chars;
        JCALL2(ReleaseStringUTFChars, jenv, element, chars);
        JCALL1(DeleteLocalRef, jenv, element);
    }
    $1 = &text;
}
%typemap(argout) std::string* {
    jstring answer = JCALL1(NewStringUTF, jenv, text$argnum.c_str());
    JCALL3(SetObjectArrayElement, jenv, $input, 0, answer);
    JCALL1(DeleteLocalRef, jenv, answer);
}
%typemap(freearg) std::string* ""
// A constant text is an input only, as std_string.i passes it.
%typemap(argout) const std::string& ""

// Enumeration values, both ways, through int[1] (by reference or pointer); they are plain int constants in Java.
%typemap(jni) enum SWIGTYPE& "jintArray"
%typemap(jtype) enum SWIGTYPE& "int[]"
%typemap(jstype) enum SWIGTYPE& "int[]"
%typemap(javain) enum SWIGTYPE& "$javainput"
%typemap(in) enum SWIGTYPE& ($*1_ltype value) {
    if (!$input || JCALL1(GetArrayLength, jenv, $input) < 1) {
        SWIG_JavaThrowException(jenv, SWIG_JavaIllegalArgumentException,
                                "an output value is an int array of at least one element");
        return $null;
    }
    jint element = 0;
    JCALL4(GetIntArrayRegion, jenv, $input, 0, 1, &element);
    value = ($*1_ltype)element;
    $1 = &value;
}
%typemap(argout) enum SWIGTYPE& {
    jint answer = (jint)value$argnum;
    JCALL4(SetIntArrayRegion, jenv, $input, 0, 1, &answer);
}
// The same through a pointer.
%typemap(jni) enum SWIGTYPE* "jintArray"
%typemap(jtype) enum SWIGTYPE* "int[]"
%typemap(jstype) enum SWIGTYPE* "int[]"
%typemap(javain) enum SWIGTYPE* "$javainput"
%typemap(in) enum SWIGTYPE* ($*1_ltype value) {
    if (!$input || JCALL1(GetArrayLength, jenv, $input) < 1) {
        SWIG_JavaThrowException(jenv, SWIG_JavaIllegalArgumentException,
                                "an output value is an int array of at least one element");
        return $null;
    }
    jint element = 0;
    JCALL4(GetIntArrayRegion, jenv, $input, 0, 1, &element);
    value = ($*1_ltype)element;
    $1 = &value;
}
%typemap(argout) enum SWIGTYPE* {
    jint answer = (jint)value$argnum;
    JCALL4(SetIntArrayRegion, jenv, $input, 0, 1, &answer);
}
// A constant reference to a value is an input only.
%typemap(jni) const enum SWIGTYPE& "jint"
%typemap(jtype) const enum SWIGTYPE& "int"
%typemap(jstype) const enum SWIGTYPE& "int"
%typemap(javain) const enum SWIGTYPE& "$javainput"
%typemap(in) const enum SWIGTYPE& ($*1_ltype value) %{
    value = ($*1_ltype)$input;
    $1 = &value;
%}
%typemap(argout) const enum SWIGTYPE& ""
