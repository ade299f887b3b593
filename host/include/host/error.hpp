// Errors raised by the host. Actions turn them into failed results (see the
// action guard); other host code lets them reach the journal runner, which
// reports them with the journal position.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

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

// Called inside a catch block: the exception being handled, when it is one
// of OpenCASCADE's (Standard_Failure and its kin, which are no
// std::exception), is thrown again as a HostError "<what>: kernel error
// (<its class>: <its message>)"; any other exception is thrown again as it is. The
// host's entries (files, views, inquiries) and the journal runner end with
// it, so that no kernel exception ends a program.
[[noreturn]] void rethrow_kernel_failure(std::string_view what);

}  // namespace host
