// Time limits on the kernel's own work (not installed).
#pragma once

#include <sys/types.h>

#include <Message_ProgressIndicator.hxx>

#include <chrono>
#include <optional>

namespace host::geom::detail {

// A limit that decides whether the kernel's work succeeds (a body is sound, a
// body can be healed) counts the processor time that work took, never the
// wall clock: the same file or operation gets the same answer on a machine
// under load, swapping or running other processes beside it. The wall clock
// bounds only what takes no processor time at all (a child process that
// neither runs nor ends), and far more loosely.

// Processor time of the calling thread so far.
std::chrono::nanoseconds thread_processor_time();

// Processor time of a child process so far, its threads together; none once
// it cannot be read (the process was reaped).
std::optional<std::chrono::nanoseconds> process_processor_time(pid_t pid);

// Stops an algorithm that reports progress, run on this thread, once the
// thread's processor time passes `end`.
class Deadline : public Message_ProgressIndicator {
public:
  explicit Deadline(std::chrono::nanoseconds end) : end_(end) {}
  static Deadline* after(std::chrono::nanoseconds budget) { return new Deadline(thread_processor_time() + budget); }
  Standard_Boolean UserBreak() override { return thread_processor_time() > end_; }
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
  std::chrono::nanoseconds end_;
};

}  // namespace host::geom::detail
