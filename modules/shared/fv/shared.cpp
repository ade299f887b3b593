// The shared library of the modules: component records, table readers and
// shared local operations live in this folder.
#include "fv/settings.hpp"
