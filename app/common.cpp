/*
 * Supplies the steps around a host session: options bound to a CommonOptions, host start, journal
 * verbs for model files, and the closing saves, exports and persistent-data flush. Callers run
 * start() first and finish() last, and both turn host exceptions into printed lines and a status
 * or a count. Printing goes through std::cout and std::cerr, whose buffers
 * escape_controls_in_output() replaces with escaping ones. The replacement for standard output
 * stays reachable through a file-level pointer, so the command can ask at its end which write
 * error came first.
 */
#include "common.hpp"

#include <cerrno>
#include <iostream>
#include <streambuf>

#include "host/error.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/persistent.hpp"
#include "host/ui.hpp"
#include "host/view.hpp"

namespace fluvane {

// Parsing writes straight into the fields of `o`, so `o` must outlive the parse. Each subcommand
// passes its own CommonOptions.
void add_common(CLI::App* cmd, CommonOptions& o) {
  cmd->add_option("--install", o.host.install_dir, "installation folder (default: the shipped install/)");
  cmd->add_option("--state", o.host.state_file, "persistent-data file (default: $FLUVANE_STATE or ~/.config)");
  cmd->add_option("--modules", o.host.module_dir, "folder of the module libraries");
  cmd->add_option("--settings", o.host.settings_files, "site-settings file read after the shipped one");
  cmd->add_option("--save", o.save, "save the model to this file at the end");
  cmd->add_option("--export-step", o.export_step, "export the model as STEP at the end");
  cmd->add_flag("--keep-going", o.keep_going, "report journal errors and go on");
  cmd->add_flag("--no-modules", o.no_modules, "start the host without loading the modules");
}

void take_messages() { host::ui_log().take_new_messages(); }

namespace {

// Writes through to another buffer, every control character but line feed
// and Tab as \xHH (C1 ones, in UTF-8, as \u00HH).
class ControlEscapingBuf final : public std::streambuf {
public:
  explicit ControlEscapingBuf(std::streambuf* to) : to_(to) {}

protected:
  // No put area is ever set, so a single character arrives here and takes the same escaping path
  // as a block. An eof argument writes nothing and counts as success.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  // Ordinary bytes go out in runs, and an escape first writes the run pending before it. For the
  // four bytes 'a' 'b' 0x1b 'c', i = 2 writes "ab" and then \x1b, plain becomes 3, and the last
  // step writes "c". The result counts source bytes, not the longer escaped output, because the
  // stream compares it with n.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize plain = 0;  // start of the run written as it is
    // Writes the run before `at`, then the escape of byte u.
    auto escape = [&](std::streamsize at, bool c1, unsigned char u) {
      static const char* hex = "0123456789abcdef";
      // The high four bits pick the first digit and the low four the second: 0x1b gives hex[1] and
      // hex[11], so "1b".
      const std::string text = std::string(c1 ? "\\u00" : "\\x") + hex[u >> 4] + hex[u & 15];
      const auto len = static_cast<std::streamsize>(text.size());
      return (at == plain || put(s + plain, at - plain)) && put(text.data(), len);
    };
    for (std::streamsize i = 0; i < n; ++i) {
      const auto u = static_cast<unsigned char>(s[i]);
      const auto next = i + 1 < n ? static_cast<unsigned char>(s[i + 1]) : 0;
      if ((u < 0x20 && u != '\n' && u != '\t') || u == 0x7f) {
        if (!escape(i, false, u)) return 0;
        plain = i + 1;
      } else if (u == 0xc2 && next >= 0x80 && next <= 0x9f) {
        if (!escape(i, true, next)) return 0;
        plain = i + 2;
        ++i;
      }
    }
    if (n > plain && !put(s + plain, n - plain)) return 0;
    return n;
  }
  // The target may hold bytes back until a flush, so a failed flush is recorded like a failed
  // write.
  int sync() override {
    const int r = to_->pubsync();
    if (r != 0) failed();
    return r;
  }

public:
  // The error of the first write that failed, or 0.
  int error() const { return error_; }

private:
  bool put(const char* s, std::streamsize n) {
    if (to_->sputn(s, n) == n) return true;
    failed();
    return false;
  }
  void failed() {
    // The first error is kept, since later ones may only follow from it. EIO stands in when errno
    // is 0, because 0 here means that nothing failed.
    if (!error_) error_ = errno ? errno : EIO;
  }
  // Not owned; it must outlive this buffer.
  std::streambuf* to_;
  int error_ = 0;
};

// Null until escape_controls_in_output() runs; standard_output_error() then answers 0.
const ControlEscapingBuf* standard_output = nullptr;

}  // namespace

void escape_controls_in_output() {
  // Never freed: the streams are flushed once more after main returns.
  auto* out = new ControlEscapingBuf(std::cout.rdbuf());
  standard_output = out;
  std::cout.rdbuf(out);
  std::cerr.rdbuf(new ControlEscapingBuf(std::cerr.rdbuf()));
}

int standard_output_error() { return standard_output ? standard_output->error() : 0; }

int start(CommonOptions& o) {
  // The flag is negative and the host's option positive, so it is turned over here, before
  // start_host reads it.
  o.host.load_modules = !o.no_modules;
  try {
    host::start_host(o.host);
  } catch (const std::exception& e) {
    take_messages();
    std::cerr << "fluvane: " << e.what() << '\n';
    return kExitUsage;
  }
  return kExitOk;
}

std::size_t part_count() {
  std::size_t n = 0;
  const host::Model& m = host::model();
  // A handle that resolves to no object is skipped.
  for (const auto& h : m.tree(m.root()))
    if (const host::Object* o = m.get(h); o && o->kind == host::ObjKind::Part) ++n;
  return n;
}

std::string parts_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " part" : " parts"); }

std::string parts_text() { return parts_text(part_count()); }

// Each step catches its own exception, so a failed save does not keep the export or the flush from
// running.
int finish(const CommonOptions& o) {
  int failures = 0;
  // Each output says what it wrote, as the journal's file verbs do.
  auto step = [&](const std::string& what, const std::string& did, const std::string& file, auto fn) {
    try {
      fn();
      std::cout << did << " " << file << ": " << parts_text() << '\n' << std::flush;
    } catch (const std::exception& e) {
      std::cerr << "fluvane: " << what << ": " << e.what() << '\n';
      ++failures;
    }
  };
  if (!o.save.empty()) step("save", "saved", o.save, [&] { host::save_model(o.save); });
  if (!o.export_step.empty()) step("export-step", "exported", o.export_step, [&] { host::export_step(o.export_step); });
  // The choices last, a command left open included: kept or not, once everything else is done.
  host::PersistentStore& store = host::persistent_store();
  // The flush comes before write_failure() is read, so that a failure of this last write is
  // counted too.
  store.flush();
  if (!store.write_failure().empty()) {
    std::cerr << "fluvane: persistent data: " << store.write_failure() << '\n';
    ++failures;
  }
  return failures;
}

void define_file_verbs(host::JournalRunner& r, std::function<void(const std::string& verb, const std::string& line)> done) {
  auto say = [done](const std::string& verb, const std::string& line) {
    if (done) done(verb, line);
  };
  // FILE, and for writers an optional :overwrite that replaces a read-only file.
  auto file_verb = [say](auto fn, const char* name, const char* did, bool writes) {
    // Captures by copy, because the verb runs long after file_verb has returned.
    return [=](host::JournalRunner&, const std::vector<host::Token>& t, std::size_t i) {
      const host::Token& f = host::JournalRunner::at(t, i);
      if (f.kind != host::Token::Kind::Text)
        throw host::JournalError(f.pos, std::string(name) + " needs a quoted file name");
      const host::Token& o = host::JournalRunner::at(t, i + 1);
      // For a verb that does not write, a following :overwrite is left unconsumed.
      const bool overwrite = writes && o.kind == host::Token::Kind::Keyword && o.value.is_keyword("overwrite");
      fn(f.text, overwrite);
      say(name, std::string(did) + " " + f.text + ": " + parts_text());
      // The index just past what was read: with the file name at i = 1, `save "a.fvm" :overwrite`
      // answers 3, and without the keyword 2.
      return i + (overwrite ? 2 : 1);
    };
  };
  r.define_verb("save", file_verb([](const std::string& f, bool o) { host::save_model(f, o); }, "save", "saved", true));
  r.define_verb("load",
                file_verb([](const std::string& f, bool) { host::load_model(f); }, "load", "loaded", false));
  r.define_verb("export-step", file_verb([](const std::string& f, bool o) { host::export_step(f, o); },
                                         "export-step", "exported", true));
  r.define_verb("view", file_verb([](const std::string& f, bool) { host::write_view(f); }, "view", "wrote", false));
  // save-package PART "FILE": the part alone as a part package.
  r.define_verb("save-package", [say](host::JournalRunner&, const std::vector<host::Token>& t, std::size_t i) {
    const host::Token& part = host::JournalRunner::at(t, i);
    if (part.kind != host::Token::Kind::Path) throw host::JournalError(part.pos, "save-package needs a part's path");
    const host::Token& f = host::JournalRunner::at(t, i + 1);
    if (f.kind != host::Token::Kind::Text) throw host::JournalError(f.pos, "save-package needs a quoted file name");
    // Both tokens are checked before this call, so a malformed statement writes nothing.
    host::save_package(host::Value(part.text), f.text);
    say("save-package", "saved " + part.text + " as a package: " + f.text);
    return i + 2;
  });
}

}  // namespace fluvane
