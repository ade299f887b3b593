// Settings that the modules read but do not define (name prefixes, colours):
// supplied by the host's start-up configuration, see host/settings.hpp.
#pragma once
