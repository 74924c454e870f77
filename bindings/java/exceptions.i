// A C++ exception never crosses into the virtual machine: whatever a member throws becomes a
// java.lang.Exception with the exception's text.

%{
#include <exception>
#include <string>

namespace {

/// Throws a java.lang.Exception whose message is `text`, converted as every other text is:
/// ThrowNew would read it as modified UTF-8, and garble or cut a message that quotes the input.
void throwJavaException(JNIEnv* env, const std::string& text) {
    if (env->ExceptionCheck())
        return;
    // Each step that fails leaves its own exception pending, such as an OutOfMemoryError.
    const jclass type = env->FindClass("java/lang/Exception");
    if (!type)
        return;
    const jmethodID withMessage = env->GetMethodID(type, "<init>", "(Ljava/lang/String;)V");
    if (const jstring message = withMessage ? javaStringOfUtf8(env, text) : nullptr) {
        if (const jobject exception = env->NewObject(type, withMessage, message)) {
            env->Throw(static_cast<jthrowable>(exception));
            env->DeleteLocalRef(exception);
        }
        env->DeleteLocalRef(message);
    }
    env->DeleteLocalRef(type);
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
