// Errors raised by the host. Actions turn them into failed results (see the
// action guard); other host code lets them reach the journal runner, which
// reports them with the journal position.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

class HostError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A modelling or selection action failed; the text is what the designer sees.
class ActionError : public HostError {
public:
  using HostError::HostError;
};

}  // namespace host
