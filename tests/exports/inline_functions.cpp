// Compiled with every inline function of the public headers kept, and linked as a program's own
// shared library would be, with nothing left undefined: a function of those headers that calls
// into the library fails this build when the library does not export what it calls.

#include <kestrix/kestrix.hpp>
