// A C++ exception never crosses into the virtual machine: whatever a member throws becomes a
// java.lang.Exception with the exception's text.

%{
#include <exception>
#include <string>

namespace {

void throwJavaException(JNIEnv* env, const std::string& text) {
    if (env->ExceptionCheck())
        return;
    if (jclass type = env->FindClass("java/lang/Exception"))
        env->ThrowNew(type, text.c_str());
}

} // namespace
%}

%exception {
    try {
        $action
    } catch (const NARROW_CHAR_PAL::Exception& failure) {
        throwJavaException(jenv, failure.getDescription());
        return $null;
    } catch (const std::exception& failure) {
        throwJavaException(jenv, failure.what());
        return $null;
    } catch (...) {
        throwJavaException(jenv, "an unknown C++ exception");
        return $null;
    }
}

// A member called on an object that delete() has freed throws, rather than crash.
%typemap(check) SWIGTYPE* self %{
    if (!$1) {
        SWIG_JavaThrowException(jenv, SWIG_JavaNullPointerException, "the object was deleted");
        return $null;
    }
%}
