// The Java binding of kestrix: every public class of include/kestrix, in package zentavo.kestrix.
//
// A new public header needs one line in headers.i. bindings/java/check-complete fails the build
// when a header is missing there or when a member could not be wrapped and is not listed, with its
// reason, in unwrapped.i.

%module kestrix

// The classes load the native library themselves; java.library.path must lead to it.
%pragma(java) jniclasscode=%{
    static {
        System.loadLibrary("kestrix_java");
    }
%}

%{
#include "kestrix/kestrix.hpp"
%}

// SWIG does not parse a constraint, which does not change what Java sees. Nor does it parse a
// constexpr friend: headers.i wraps the headers that have one in kestrix_friend_constexpr.
%define requires(...) %enddef

// Text first, so that the containers of text instantiated below convert it in the same way.
%include "strings.i"
%include "exceptions.i"
%include "ownership.i"
%include "containers.i"
%include "values.i"
%include "outputs.i"
%include "unwrapped.i"

// Opening a results file gives the caller the file.
%unique_ptr(zentavo::zv_vorlexresfilebase)
%unique_ptr(zentavo::zv_vorlexresfile_dat)
%unique_ptr(zentavo::zv_vorlexresfile_vxq)
// So does opening stored precursor quantitation results.
%unique_ptr(zentavo::zv_ms1quantitation)

// Enumeration values are int constants, so that flags combine with `|` as in C++. Each value,
// like each constant, is read from the library through its own `_get` function.
%include <enumsimple.swg>
%javaconst(0);

%include "headers.i"
%include "classcontainers.i"
