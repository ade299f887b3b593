#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/ui.hpp"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// A fresh folder per test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("fv_files_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string put(const std::string& name, const std::string& contents) const {
    std::ofstream(path(name), std::ios::binary) << contents;
    return path(name);
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

std::size_t open_fds() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

Lines read_all(host::LineReader& r) {
  Lines lines;
  while (auto line = r.next()) lines.push_back(*line);
  return lines;
}

// Hands out its text in small pieces, then fails as a broken disk would.
class FailingSource : public host::ByteSource {
public:
  FailingSource(std::string text, int* closes) : text_(std::move(text)), closes_(closes) {}
  std::size_t read(char* buf, std::size_t n) override {
    if (pos_ == text_.size()) throw host::HostError("Input/output error");
    const std::size_t k = std::min<std::size_t>({n, 3, text_.size() - pos_});
    text_.copy(buf, k, pos_);
    pos_ += k;
    return k;
  }
  void close() noexcept override { ++*closes_; }

private:
  std::string text_;
  std::size_t pos_ = 0;
  int* closes_;
};

}  // namespace

TEST_F(FilesTest, LineEndsAreRemoved) {
  const struct {
    const char* contents;
    Lines lines;
  } cases[] = {
      {"VOID\nd1 dy\n", {"VOID", "d1 dy"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},  // empty lines kept, last line without line end
      {"a\r", {"a"}},
      {"a\rb\n", {"a\rb"}},  // a carriage return inside a line stays
      {"", {}},
      {"\n", {""}},
  };
  for (const auto& c : cases) {
    auto r = host::LineReader(put("t.txt", c.contents));
    EXPECT_EQ(read_all(r), c.lines) << c.contents;
    EXPECT_FALSE(r.is_open());
    EXPECT_FALSE(r.next());  // end of file stays end of file
  }
}

TEST_F(FilesTest, LongLinesAcrossReadChunks) {
  const std::string big(200000, 'x');
  auto r = host::LineReader(put("big.txt", big + "\r\n" + big));
  EXPECT_EQ(read_all(r), (Lines{big, big}));
  EXPECT_EQ(r.line_number(), 2u);
}

TEST_F(FilesTest, OpenFailuresNameThePath) {
  for (const std::string& p : {path("missing.txt"), dir_.string(), std::string()}) {
    try {
      host::LineReader r(p);
      ADD_FAILURE() << "opened " << p;
    } catch (const host::HostError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + p + "\""), std::string::npos) << e.what();
    }
  }
}

TEST_F(FilesTest, FileIsClosedOnEveryExit) {
  const std::string p = put("t.txt", "1\n2\n3\n");
  const std::size_t before = open_fds();
  {  // the caller stops after the first line
    host::LineReader r(p);
    ASSERT_TRUE(r.next());
    EXPECT_EQ(open_fds(), before + 1);
  }
  EXPECT_EQ(open_fds(), before);
  try {  // the caller's own step fails in the middle of the file
    host::LineReader r(p);
    r.next();
    throw std::runtime_error("bad row");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(open_fds(), before);
  {  // read to the end: closed at once, before the reader goes
    host::LineReader r(p);
    read_all(r);
    EXPECT_EQ(open_fds(), before);
  }
}

TEST_F(FilesTest, ReadFailingMidFileClosesAndReports) {
  int closes = 0;
  {
    host::LineReader r(std::make_unique<FailingSource>("row one\nrow two\npart", &closes), "pipdat11.dat");
    EXPECT_EQ(r.next(), "row one");
    EXPECT_EQ(r.next(), "row two");
    try {
      r.next();
      ADD_FAILURE() << "the failed read was not reported";
    } catch (const host::HostError& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find("pipdat11.dat"), std::string::npos) << msg;
      EXPECT_NE(msg.find("after line 2"), std::string::npos) << msg;
      EXPECT_NE(msg.find("Input/output error"), std::string::npos) << msg;
    }
    EXPECT_EQ(closes, 1);  // closed before the error left
    EXPECT_FALSE(r.is_open());
    EXPECT_FALSE(r.next());
  }
  EXPECT_EQ(closes, 1);  // and only once
}

TEST_F(FilesTest, ReaderFromText) {
  auto r = host::LineReader::from_text("0|application|Fluvane\r\n1|x|y");
  EXPECT_EQ(read_all(r), (Lines{"0|application|Fluvane", "1|x|y"}));
}

TEST_F(FilesTest, FileStatusAndFolders) {
  const std::string file = put("a.txt", "x");
  const std::string unreadable = put("secret.txt", "x");
  ::chmod(unreadable.c_str(), 0);
  const bool root = ::geteuid() == 0;  // root reads everything
  const struct {
    std::string path;
    bool exists, readable, folder;
  } cases[] = {
      {file, true, true, false},
      {dir_.string(), true, true, true},  // a folder answers :existence
      {dir_.string() + "/", true, true, true},
      {path("missing.txt"), false, false, false},
      {unreadable, true, root, false},
      {"", false, false, false},
      {std::string("a\0b", 3), false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oli::sd_inq_file_status(c.path, host::FileStatus::Existence), c.exists) << c.path;
    EXPECT_EQ(oli::sd_inq_file_status(c.path, host::Value::kw(":existence")), c.exists) << c.path;
    EXPECT_EQ(oli::sd_inq_file_status(c.path, host::Value::kw(":read-access")), c.readable) << c.path;
    EXPECT_EQ(oli::sd_directory_p(c.path), c.folder) << c.path;
  }
  EXPECT_THROW(oli::sd_inq_file_status(file, host::Value::kw(":size")), host::HostError);
  EXPECT_THROW(oli::sd_inq_file_status(file, host::Value("existence")), host::HostError);
}

// A file's stamp is the one its reader saw, and moves with every change:
// contents of another size, a later time of change, another file put in its
// place; nothing stamps a path that names no file.
TEST_F(FilesTest, AStampTellsAFilesStatesApart) {
  const std::string file = put("t.dat", "VOID\nrow\n");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(file, long_ago);
  const auto first = host::file_stamp(file);
  ASSERT_TRUE(first);
  {
    host::LineReader in(file);
    EXPECT_EQ(in.stamp(), first);
  }
  EXPECT_EQ(host::file_stamp(file), first) << "read, unchanged";
  EXPECT_TRUE(host::stamp_settled(*first)) << "changed an hour ago";
  EXPECT_FALSE(host::stamp_settled(*host::file_stamp(put("new.dat", "x")))) << "changed just now";
  EXPECT_FALSE(host::LineReader::from_text("x").stamp());
  const std::string other = put("u.dat", "VOID\nrow\n");
  fs::last_write_time(other, long_ago);
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"longer", [&] { put("t.dat", "VOID\nrow\nrow\n"), fs::last_write_time(file, long_ago); }},
      {"changed later", [&] { fs::last_write_time(file, long_ago + std::chrono::seconds(1)); }},
      {"another file in its place", [&] { fs::rename(other, file); }},
  };
  auto before = first;
  for (const auto& c : changes) {
    c.change();
    const auto now = host::file_stamp(file);
    ASSERT_TRUE(now) << c.what;
    EXPECT_NE(now, before) << c.what;
    before = now;
  }
  for (const std::string& none : {path("missing.dat"), std::string(), std::string("a\0b", 3)})
    EXPECT_FALSE(host::file_stamp(none)) << none;
}

TEST_F(FilesTest, ListDirectoryByWildcard) {
  for (const char* name : {"b.txt", "A.txt", "a.txt", "notes.txt.bak", ".hidden.txt", "c.TXT"}) put(name, "x");
  fs::create_directory(dir_ / "folder.txt");  // folders are not listed
  const std::string d = dir_.string();
  EXPECT_EQ(host::list_directory(d + "/*.txt"), (Lines{d + "/A.txt", d + "/a.txt", d + "/b.txt"}));
  EXPECT_EQ(host::list_directory(d + "/a*"), (Lines{d + "/a.txt"}));
  EXPECT_EQ(host::list_directory(d + "/.*"), (Lines{d + "/.hidden.txt"}));
  EXPECT_EQ(host::list_directory(d + "/*.pkg"), Lines{});
  EXPECT_EQ(host::list_directory(d + "/missing/*.txt"), Lines{});
  EXPECT_EQ(host::list_directory(d + "/"), Lines{});
}

TEST(Files, JoinPath) {
  EXPECT_EQ(host::join_path("/opt/fv/data", "pipdat11.dat"), "/opt/fv/data/pipdat11.dat");
  EXPECT_EQ(host::join_path("/opt/fv/", "x.dat"), "/opt/fv/x.dat");
  EXPECT_EQ(host::join_path("/opt/fv", "a..b"), "/opt/fv/a..b");  // dots inside a name are harmless
  const std::vector<std::string> bad = {"..",          ".",     "",     "../etc/passwd", "sub/x.dat",
                                         "/etc/passwd", "..\\x", "a\\b", std::string("a\0b", 3)};
  for (const auto& name : bad)
    EXPECT_THROW(host::join_path("/opt/fv/data", name), host::HostError) << name;
  EXPECT_THROW(host::join_path("", "x.dat"), host::HostError);
}

TEST_F(FilesTest, WriteFileAtomic) {
  const std::string p = path("Fluvane.json");
  host::write_file_atomic(p, "first");
  EXPECT_EQ(slurp(p), "first");
  ::chmod(p.c_str(), 0640);
  host::write_file_atomic(p, std::string("second\0x", 8));
  EXPECT_EQ(slurp(p), std::string("second\0x", 8));
  struct stat st{};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // a replaced file keeps its permissions
  host::write_file_atomic(p, "");
  EXPECT_EQ(slurp(p), "");
  // No temporary file is left behind.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(FilesTest, WriteFileAtomicFailureLeavesTargetAlone) {
  const std::string p = put("keep.txt", "old");
  fs::create_directory(dir_ / "sub");
  // A folder in the way of the target: the rename fails.
  EXPECT_THROW(host::write_file_atomic(path("sub"), "new"), host::HostError);
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
  // A file in the way of a folder.
  EXPECT_THROW(host::write_file_atomic(path("keep.txt/x.txt"), "new"), host::HostError);
  EXPECT_EQ(slurp(p), "old");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2u);  // keep.txt and sub: the temporary file is gone
}

// A file named in a folder that does not exist yet gets its folders, and the
// designer is told; a folder that cannot be made is named in the error.
TEST_F(FilesTest, WritersMakeMissingFoldersAndSaySo) {
  put("plain.txt", "x");
  struct Case {
    const char* file;
    const char* made;   // the deepest folder made, or nullptr
    const char* error;  // the error's text, or nullptr
  };
  const Case cases[] = {
      {"out/demo.mbf", "out", nullptr},
      {"a/b/c/model.fvm", "a/b/c", nullptr},
      {"out/again.fvm", nullptr, nullptr},  // made already: no message
      {"plain.txt/sub/x.fvm", nullptr, "cannot create folder \"DIR/plain.txt/sub\" for \"DIR/plain.txt/sub/x.fvm\": Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    host::ui_log().clear();
    auto with_dir = [&](std::string s) {
      for (auto at = s.find("DIR"); at != std::string::npos; at = s.find("DIR")) s.replace(at, 3, dir_.string());
      return s;
    };
    if (c.error) {
      try {
        host::write_file_atomic(path(c.file), "x");
        ADD_FAILURE() << "written";
      } catch (const host::HostError& e) {
        EXPECT_EQ(std::string(e.what()), with_dir(c.error));
      }
      continue;
    }
    // The STEP writer's way (a temporary it fills itself) and the atomic writer's.
    const std::string tmp = host::create_temp_beside(path(c.file));
    host::commit_temp(tmp, path(c.file));
    host::write_file_atomic(path(c.file), "x");
    EXPECT_EQ(slurp(path(c.file)), "x");
    const auto& shown = host::ui_log().messages;
    if (c.made) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], "Created folder \"" + path(c.made) + "\" for \"" + path(c.file) + "\"");
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
}

TEST(Files, WorkingDirectoryIsTheConfiguredFolder) {
  const std::string saved = frame2_ui::sd_get_current_working_directory();
  host::set_current_working_directory("/opt/fluvane/");
  EXPECT_EQ(frame2_ui::sd_get_current_working_directory(), "/opt/fluvane/");
  EXPECT_NE(fs::current_path().string(), "/opt/fluvane/");  // the process's own folder is left alone
  host::set_current_working_directory(saved);
}

TEST(Files, PlatformNamesAreTheSame) {
  EXPECT_EQ(oli::sd_convert_filename_to_platform("/a b/c.txt"), "/a b/c.txt");
  EXPECT_EQ(oli::sd_convert_filename_from_platform("/a b/c.txt"), "/a b/c.txt");
}
