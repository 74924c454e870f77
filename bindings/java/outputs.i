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

%{
#include <algorithm>
#include <vector>
%}

// Bytes. A buffer and its length (`const void*` and `std::size_t`) are one Java byte[], whose
// length is the length; null passes no bytes.
%typemap(jni) (const void* BYTES, std::size_t LENGTH) "jbyteArray"
%typemap(jtype) (const void* BYTES, std::size_t LENGTH) "byte[]"
%typemap(jstype) (const void* BYTES, std::size_t LENGTH) "byte[]"
%typemap(javain) (const void* BYTES, std::size_t LENGTH) "$javainput"
%typemap(in) (const void* BYTES, std::size_t LENGTH) (std::vector<char> bytes) {
    if ($input) {
        bytes.resize(JCALL1(GetArrayLength, jenv, $input));
        JCALL4(GetByteArrayRegion, jenv, $input, 0, (jsize)bytes.size(), (jbyte*)bytes.data());
    }
    $1 = bytes.data();
    $2 = bytes.size();
}
%typemap(freearg) (const void* BYTES, std::size_t LENGTH) ""
%apply (const void* BYTES, std::size_t LENGTH) {
    (const void* data, std::size_t length), (const void* input, std::size_t inputLength),
    (const void* bytes, std::size_t length)
};
// A buffer that the member fills is the byte[] itself, its length the most that the member
// writes; a member that writes less leaves the rest as it was.
%typemap(jni) (void* BUFFER, std::size_t SIZE) "jbyteArray"
%typemap(jtype) (void* BUFFER, std::size_t SIZE) "byte[]"
%typemap(jstype) (void* BUFFER, std::size_t SIZE) "byte[]"
%typemap(javain) (void* BUFFER, std::size_t SIZE) "$javainput"
%typemap(in) (void* BUFFER, std::size_t SIZE) (std::vector<char> bytes) {
    if (!$input) {
        SWIG_JavaThrowException(jenv, SWIG_JavaNullPointerException, "null byte array");
        return $null;
    }
    bytes.resize(JCALL1(GetArrayLength, jenv, $input));
    JCALL4(GetByteArrayRegion, jenv, $input, 0, (jsize)bytes.size(), (jbyte*)bytes.data());
    $1 = bytes.data();
    $2 = bytes.size();
}
%typemap(argout) (void* BUFFER, std::size_t SIZE) {
    JCALL4(SetByteArrayRegion, jenv, $input, 0, (jsize)bytes$argnum.size(), (const jbyte*)bytes$argnum.data());
}
%typemap(freearg) (void* BUFFER, std::size_t SIZE) ""
%apply (void* BUFFER, std::size_t SIZE) {
    (void* destination, std::size_t length), (void* buffer, std::size_t maximum)
};
// zv_zip's compressMore and decompressMore fill `output` with at most its length of bytes; the
// length of the chunk is then getZippedLen() or getUnZippedLen(). A null array, as a null
// pointer in C++, leaves the chunk for getZipped or getUnZipped.
%typemap(jni) (void* output, std::size_t* outputLength) "jbyteArray"
%typemap(jtype) (void* output, std::size_t* outputLength) "byte[]"
%typemap(jstype) (void* output, std::size_t* outputLength) "byte[]"
%typemap(javain) (void* output, std::size_t* outputLength) "$javainput"
%typemap(in) (void* output, std::size_t* outputLength) (std::vector<char> bytes, std::size_t length) {
    length = 0;
    $1 = nullptr;
    $2 = nullptr;
    if ($input) {
        bytes.resize(JCALL1(GetArrayLength, jenv, $input));
        length = bytes.size();
        $1 = bytes.data();
        $2 = &length;
    }
}
%typemap(argout) (void* output, std::size_t* outputLength) {
    if ($input && length$argnum > 0)
        JCALL4(SetByteArrayRegion, jenv, $input, 0, (jsize)std::min(length$argnum, bytes$argnum.size()), (const jbyte*)bytes$argnum.data());
}
%typemap(freearg) (void* output, std::size_t* outputLength) ""

// A match that getPeptide hands out through a pointer is element 0 of a one-element zv_peptide
// array, or null; it stays the summary's, as a match returned by pointer does.
%typemap(jni) zentavo::zv_peptide*& peptide "jlongArray"
%typemap(jtype) zentavo::zv_peptide*& peptide "long[]"
%typemap(jstype) zentavo::zv_peptide*& peptide "zv_peptide[]"
%typemap(javain, pre="    if ($javainput == null || $javainput.length < 1)\n      throw new IllegalArgumentException(\"an output object is an array of at least one element\");\n    long[] $javainputPointer = {0};", post="      $javainput[0] = $javainputPointer[0] == 0 ? null : new zv_peptide($javainputPointer[0], false);\n      if ($javainput[0] != null)\n        $javainput[0].swigKeep(this, swigOwned);") zentavo::zv_peptide*& peptide "$javainputPointer"
%typemap(in) zentavo::zv_peptide*& peptide (zentavo::zv_peptide* pointer) {
    pointer = nullptr;
    $1 = &pointer;
}
%typemap(argout) zentavo::zv_peptide*& peptide {
    jlong address = 0;
    *(zentavo::zv_peptide**)&address = pointer$argnum;
    JCALL4(SetLongArrayRegion, jenv, $input, 0, 1, &address);
}

// The distance matrix of getTreeClusterNodes is a VecVecdouble: an empty one receives the matrix
// (size rows of size distances, row i holding the distances to members 0 to i - 1), and one
// that holds a matrix passes it in again; null asks for none. The binding frees the C++ copy.
%typemap(jni) (double*** distanceMatrix, unsigned int* matrixSize) "jlong"
%typemap(jtype) (double*** distanceMatrix, unsigned int* matrixSize) "long"
%typemap(jstype) (double*** distanceMatrix, unsigned int* matrixSize) "VecVecdouble"
%typemap(javain) (double*** distanceMatrix, unsigned int* matrixSize) "VecVecdouble.getCPtr($javainput)"
%typemap(in) (double*** distanceMatrix, unsigned int* matrixSize) (std::vector<std::vector<double>>* rows, std::vector<std::unique_ptr<double[]>> givenRows, std::unique_ptr<double*[]> given, double** matrix, unsigned int count) {
    rows = *(std::vector<std::vector<double>>**)&$input;
    matrix = nullptr;
    count = 0;
    $1 = nullptr;
    $2 = nullptr;
    if (rows) {
        count = (unsigned int)rows->size();
        if (count > 0) {
            given.reset(new double*[count]);
            for (unsigned int i = 0; i < count; ++i) {
                givenRows.emplace_back(new double[count]());
                const std::vector<double>& row = (*rows)[i];
                std::copy_n(row.begin(), std::min<std::size_t>(row.size(), count), givenRows.back().get());
                given[i] = givenRows.back().get();
            }
            matrix = given.get();
        }
        $1 = &matrix;
        $2 = &count;
    }
}
%typemap(argout) (double*** distanceMatrix, unsigned int* matrixSize) {
    if (rows$argnum && matrix$argnum && matrix$argnum != given$argnum.get()) {
        std::unique_ptr<double*[]> made(matrix$argnum);
        rows$argnum->assign(count$argnum, std::vector<double>(count$argnum));
        for (unsigned int i = 0; i < count$argnum; ++i) {
            std::unique_ptr<double[]> row(made[i]);
            std::copy_n(row.get(), count$argnum, (*rows$argnum)[i].begin());
        }
    }
}
%typemap(freearg) (double*** distanceMatrix, unsigned int* matrixSize) ""
