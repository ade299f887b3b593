// Files and folders: the installation folder, file inquiries, wildcard
// listings, line-by-line reading, safe path joining and atomic writing.
//
// Paths are host paths with "/" separators (the host runs on POSIX, where the
// platform form is the same). Relative paths are relative to the process's
// working directory, which the host never changes; callers build absolute
// paths from the installation folder.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/value.hpp"

namespace host {

// Sets the installation folder that frame2_ui::sd_get_current_working_directory
// answers. Set once at start (the application or the journal runner); the
// process's own working directory is left alone. Stored as given (a trailing
// "/" stays). Until set, the folder is the build's install folder.
void set_current_working_directory(std::string_view folder);

enum class FileStatus : std::uint8_t { Existence, ReadAccess };

// The names of the files in a folder that match a glob ("dir/*.txt": the
// folder part is taken as it stands, '*' in the last part matches any run of
// characters as oli::sd_string_match_pattern_p does). Answers the full names
// ("dir/a.txt") of regular files (or links to them) only, sorted by name in byte
// order so that results never depend on the file system. Names starting with "."
// match only a pattern that starts with ".". A missing folder gives an empty list.
std::vector<std::string> list_directory(std::string_view pattern);

// folder + "/" + name (no second "/" when folder ends with one). Throws
// HostError for a name that could leave the folder or is no file name: empty,
// ".", "..", or holding "/", "\" or a NUL character; and for an empty folder.
std::string join_path(std::string_view folder, std::string_view name);

// Replaces (or creates) the file at path with contents: writes a temporary file
// in the same folder, flushes it to disk, then renames it over the target, so
// the target holds either its old or its new contents, never a part. A new file
// gets the usual permissions (0666 less the umask). Throws HostError naming the
// path on failure; the temporary file is removed then. A path that is a
// symbolic link writes the file it names (link after link), as editors do;
// another user's link in a folder anyone may write is refused.
// A target without any write permission is read-only: it is refused (HostError
// "... is read-only ...") unless overwrite_read_only says the designer asked
// to replace it. Without sync_folder the rename is not flushed (one flush
// instead of two): after a crash the file may hold its old contents, still
// whole.
void write_file_atomic(const std::string& path, std::string_view contents, bool overwrite_read_only = false,
                       bool sync_folder = true);
// The same with the contents written by `write` to a stream: a large file
// made of pieces is not first put together in memory.
void write_file_atomic(const std::string& path, const std::function<void(std::ostream&)>& write,
                       bool overwrite_read_only = false);

// Makes the folders above path (a file about to be written) that do not exist
// yet and shows a message naming them; every writer below does this first.
// Throws HostError naming the folder that cannot be made (a file in its way,
// no permission).
void create_parent_folders(const std::string& path);

// The pieces of write_file_atomic for writers that produce the file
// themselves (the STEP writer). check_replaceable refuses a read-only target
// as above. create_temp_beside makes an empty temporary file beside path,
// named ".<name>.fluvane-tmp.<process>.<n>.<random>.<check>" so that no file
// of the designer's or of another program is ever taken for it and nobody can
// plant its name beforehand, after removing the
// temporaries of this naming (their check right, of this user's) in the
// folder that a process no longer running left behind. commit_temp flushes the temporary to
// disk and renames it over path; on failure it removes it and throws.
void check_replaceable(const std::string& path, bool overwrite_read_only);
std::string create_temp_beside(const std::string& path);
void commit_temp(const std::string& tmp, const std::string& path, bool sync_folder = true);

// A private folder (mode 0700) in $TMPDIR, else /tmp, named
// "<prefix>-XXXXXX", removed with everything in it when the object goes, on
// every way out: for writers (OpenCASCADE's, the browser's) that make files
// of their own beside the one they are given. Throws HostError when it cannot
// be made.
class TempFolder {
public:
  explicit TempFolder(std::string_view prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// From now on every signal that would end the process from outside (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE, SIGUSR1 and the rest; not a fault's SIGSEGV or
// SIGABRT) ends it at once, with status 128 + the signal, after ending the
// helper processes (fork_helper) and removing the temporary folders
// (TempFolder) alive at that moment: for commands that wait on a helper or
// keep temporaries (`render`). One ignored now stays ignored, but SIGINT,
// SIGQUIT and SIGTERM. Once is enough.
void end_cleanly_on_signals();
// fork() for a helper that runs in a process group of its own (the child
// makes itself one too), ended with the process on such a signal until it is
// forgotten; the helper's group when it is waited for or ended. The child
// calls only what a signal handler may until it executes the helper.
pid_t fork_helper();
void forget_helper(pid_t group);

// What tells one state of a file from another: the file itself (device and
// inode), its size and its times of last change (data, and data or status),
// in nanoseconds since the epoch. Equal stamps: the same file, unchanged,
// as far as its times tell (they move in steps of the clock's tick).
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file at path (a link followed), or nullopt when there is
// none to be had (missing, no access to its folder, an empty path).
std::optional<FileStamp> file_stamp(std::string_view path);
// The tick of the clock that stamps file times, as coarse as a file system
// may make it: a change within it of the one before may leave the times.
inline constexpr std::int64_t kFileTimeTickNs = 2'000'000'000;
// True when the stamped last change of the data lies more than that tick in
// the past, so that any change of it from now on gives the file another
// stamp. File times are wall-clock times: this is the one comparison of them
// with the clock.
bool stamp_settled(const FileStamp& stamp);

// Where a LineReader takes its bytes from. read() fills at most n bytes and
// answers how many (0 at end of input) or throws HostError; close() releases
// the source and never throws.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual std::size_t read(char* buf, std::size_t n) = 0;
  virtual void close() noexcept = 0;
};

// Reads a text file line by line. Each line comes without its line end: "\n",
// "\r\n", and a lone "\r" before the end of the file are all removed. A last line
// without line end is still a line; an empty file has no lines. The file is
// closed by close(), at end of file, and on every other exit (destructor), also
// when a read fails.
// The size of the largest text file LineReader opens: the installation's
// tables, messages and settings (the largest shipped is 13 KB), many times over.
inline constexpr std::size_t kTextFileLimit = std::size_t(1) << 20;

// Opens path for reading as LineReader opens its files: only a regular file
// of at most `limit` bytes, checked before it is opened and again once open,
// opened without waiting; a folder, a FIFO, a device or a link to one and a
// larger file are refused at once with a HostError naming the path ("cannot
// open file "...": not a regular file", "... larger than 1 GiB"; `named`
// in place of "cannot open file "..."" when given). Answers the descriptor
// (closed on exec; the caller closes it) and the file's size.
std::pair<int, std::uint64_t> open_regular_file(const std::string& path, std::size_t limit,
                                                std::string_view named = {});
// The whole of such a file into `block`; answers its length. A file that
// grows past the limit while it is read fails the read.
std::size_t read_regular_file(const std::string& path, std::size_t limit, std::unique_ptr<char[]>& block,
                              std::string_view named = {});

class LineReader {
public:
  // Opens path for reading: a regular file of at most kTextFileLimit bytes,
  // opened without waiting. Throws HostError naming the path when it cannot
  // be opened or is a folder, a FIFO, a device or too large; a file that
  // grows past the limit while it is read fails that read.
  explicit LineReader(const std::string& path);
  // Reads from any byte source (named for messages); takes ownership.
  LineReader(std::unique_ptr<ByteSource> source, std::string name);
  // Reads the lines of a text held in memory.
  static LineReader from_text(std::string text, std::string name = "<text>");

  LineReader(LineReader&&) noexcept;
  LineReader& operator=(LineReader&&) noexcept;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // The next line, or nullopt at end of file (then and after, the file is
  // closed). A failing read throws HostError naming the file and the line; the
  // file is closed before the error leaves.
  std::optional<std::string> next();
  // The same into line; false at end of file.
  bool read_line(std::string& line);

  // Number of lines handed out so far (the last line's number).
  std::size_t line_number() const { return line_no_; }
  const std::string& name() const { return name_; }
  // The stamp of the file as it was opened; nullopt for other sources.
  const std::optional<FileStamp>& stamp() const { return stamp_; }
  bool is_open() const { return source_ != nullptr; }
  void close() noexcept;

private:
  bool fill();

  std::unique_ptr<ByteSource> source_;
  std::string name_;
  std::optional<FileStamp> stamp_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t line_no_ = 0;
  bool eof_ = false;
};

}  // namespace host

namespace frame2_ui {
// The host's current working directory: the installation folder (fixed at start).
std::string sd_get_current_working_directory();
}  // namespace frame2_ui

namespace oli {

// True when the path exists (file or folder); with ReadAccess, when it exists
// and this process may read it. Never raises: an empty or malformed path gives
// false.
bool sd_inq_file_status(std::string_view path, host::FileStatus status);
// The same with the status as a keyword: :existence or :read-access (also
// written :read_access). Another keyword or value is a HostError.
bool sd_inq_file_status(std::string_view path, const host::Value& status);
// True for an existing folder (or a link to one).
bool sd_directory_p(std::string_view path);

// The platform form of a host path and back: the same text on POSIX.
std::string sd_convert_filename_to_platform(std::string_view path);
std::string sd_convert_filename_from_platform(std::string_view path);

}  // namespace oli
