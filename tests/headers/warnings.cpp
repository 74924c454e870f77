// A program's warnings reach into the headers that it includes, so the public headers compile
// clean under those that a careful program turns on; the build makes any of them an error here.

#include <kestrix/kestrix.hpp>
