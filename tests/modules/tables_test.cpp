// Component-table readers: grammar, current lists, failures, numbers at the
// point of use, calls by name, and the comma-separated pump tables.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fv/pump_tables.hpp"
#include "fv/table_cache.hpp"
#include "fv/table_grammar.hpp"
#include "fv/tables.hpp"
#include "host/error.hpp"
#include "host/registry.hpp"
#include "host/ui.hpp"

namespace fs = std::filesystem;
using fv::Field;
using fv::KeyList;

namespace {

// FV_TEST_FIXTURES is expected from the build as a string literal. The folder is spelled the same
// way here, in the fv_data_path setting and in the expected messages, which compare the full path
// as text.
const std::string kFixtures = std::string(FV_TEST_FIXTURES) + "/tables";

// Clears every current list so that each test starts from an empty process state.
void clear_lists() {
  // The lists belong to the process, not to a test, so rows read by one test would still be there
  // for the next one. Rows and keys are held apart and have to be cleared apart; a new kind of
  // component needs its pair added here.
  fv::all_straights().clear(), fv::all_straights_driver().clear();
  fv::all_elbows().clear(), fv::all_elbows_driver().clear();
  fv::all_tees().clear(), fv::all_tees_driver().clear();
  fv::all_reducers().clear(), fv::all_reducers_driver().clear();
  fv::all_caps().clear(), fv::all_caps_driver().clear();
  fv::all_flanges().clear(), fv::all_flanges_driver().clear();
}

// A straight row written as (d1 dy t1 stat), nullopt for an absent field.
struct Row {
  // The row's origin is left out on purpose of the comparison: expected rows can be written
  // without a file and a line, which have a test of their own.
  Field d1, dy, t1, stat;
};
// Keeps the order of the list, so the result is newest first like the list itself.
std::vector<Row> rows_of(const std::vector<fv::straight_all>& list) {
  std::vector<Row> out;
  for (const auto& r : list) out.push_back({r.d1, r.dy, r.t1, r.stat});
  return out;
}
// googletest picks this up to print the rows of a failed comparison. It has to stay in the
// namespace of Row to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.d1 << ' ' << r.dy << ' ' << r.t1 << ' ' << r.stat;
}
// Comparing two std::vector<Row> with EXPECT_EQ needs this operator. Fields compare as text, so
// "2.9" and "2.90" would differ, and an absent stat differs from an empty one.
bool operator==(const Row& a, const Row& b) {
  return a.d1 == b.d1 && a.dy == b.dy && a.t1 == b.t1 && a.stat == b.stat;
}

// Gives each test empty lists, an empty log and the shared fixtures as its data folder. A test
// that calls put() leaves the fixtures behind: from then on, bare file names are looked up in its
// own temporary folder.
class ComponentTablesTest : public ::testing::Test {
protected:
  void SetUp() override {
    clear_lists();
    host::ui_log().clear();
    host::settings().set("fv_data_path", kFixtures);
    // Process id and test name together keep test processes that run side by side out of each
    // other's folders. The folder is only named here; put() creates it, so tests on the fixtures
    // alone leave nothing on disk.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    tmp_ = fs::temp_directory_path() / ("fv_tables_" + std::to_string(::getpid()) + "_" + info->name());
    // Removes what an aborted earlier run with the same process id may have left; a path that does
    // not exist is no error for remove_all.
    fs::remove_all(tmp_);
  }
  void TearDown() override {
    if (fs::exists(tmp_)) {
      // The folder gets its rights back before its entries, because it cannot be listed without
      // them. The loop then covers entries that a test has locked, such as locked.dat. It goes one
      // level deep, so a test with nested locked folders would need more.
      fs::permissions(tmp_, fs::perms::owner_all, fs::perm_options::add);
      for (const auto& e : fs::directory_iterator(tmp_))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
      fs::remove_all(tmp_);
    }
    // The setting is process-wide like the lists; left bound, it would point later code at a
    // folder that has just been removed.
    host::settings().unbind("fv_data_path");
    clear_lists();
  }

  // Writes a table into a folder of its own and makes that folder the data folder.
  std::string put(const std::string& name, const std::string& text) {
    // Does nothing when the folder exists, so several put() calls in one test share it, and a
    // second put() under the same name replaces the text.
    fs::create_directories(tmp_);
    // Binary mode keeps line ends exactly as given. The stream is a temporary, closed at the end
    // of this statement, so the text is on disk before a reader opens the file.
    std::ofstream(tmp_ / name, std::ios::binary) << text;
    host::settings().set("fv_data_path", tmp_.string());
    return (tmp_ / name).string();
  }

  // Refers to the live log, not to a copy: what it shows changes with each message and with
  // ui_log().clear(). Refused pump lines do not appear here but in output_box.
  static const std::vector<std::string>& messages() { return host::ui_log().messages; }

  fs::path tmp_;
};

// ---- grammar G1 on the shared fixtures ----

struct G1Case {
  // The two lists run in opposite directions: keys stand in the order of their first appearance in
  // the file, without repeats, while rows are newest first. An empty refused means that the read
  // has to be silent.
  const char* file;
  KeyList keys;
  std::vector<Row> rows;  // newest first
  std::string refused = {};  // the one row left out: its line and why
};

TEST_F(ComponentTablesTest, StraightFixturesGiveTheirRowsAndKeys) {
  const Row dn50{"DN50", "60.3", "2.9", "s"};
  const Row dn65{"DN65", "76.1", "2.9", "s"};
  // In g1_tokens.dat five DN50 rows stay five rows but give a single key. A value other than the
  // key keeps its quotes, so the stat of the DN65 row is the three characters "s" with its quotes,
  // not s.
  const std::vector<G1Case> cases = {
      {"g1_head.dat", {"DN50", "DN65"}, {dn65, dn50}},
      {"g1_crlf.dat", {"DN50", "DN65"}, {dn65, dn50}},
      {"g1_tokens.dat", {"DN50", "DN65"}, {{"DN65", "76.1", "2.9", "\"s\""}, dn50, dn50, dn50, dn50, dn50}},
      {"g1_columns.dat",
       {"DN50"},
       {{"DN50", "60.3", "3.6", "s"}, {"DN50", "60.3", "2.9", std::nullopt}},
       "Line Nr. 5 - 6 values where at most 4 are expected"},
      // The second "VOID" is a row, one without sizes.
      {"g1_hash_row.dat", {"#DN50", "DN65"}, {dn65, {"#DN50", "60.3", "2.9", "s"}}, "Line Nr. 6 - no value for dy"},
      {"g1_blank_title.dat", {"DN50", "DN65"}, {dn65, dn50}},
      {"g1_walls.dat",
       {"DN50", "DN65"},
       {{"DN65", "76.1", "3.6", std::nullopt},
        {"DN65", "76.1", "2.9", std::nullopt},
        {"DN65", "76.1", "2.0", std::nullopt},
        {"DN50", "60.3", "3.6", std::nullopt},
        {"DN50", "60.3", "2.9", "s"},
        {"DN50", "60.3", "2.0", std::nullopt}}},
      {"g1_no_marker.dat", {}, {}},
  };
  // The lists are not cleared between the cases, so each read also has to replace what the one
  // before left. The last case shows it: g1_no_marker.dat follows a file with six rows and must
  // end with none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    host::ui_log().clear();
    const auto keys = fv::read_straight_data(c.file);
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(*keys, c.keys);
    // The answer of the reader and the current key list are two separate results and have to
    // agree.
    EXPECT_EQ(fv::all_straights_driver(), c.keys);
    EXPECT_EQ(rows_of(fv::all_straights()), c.rows);
    std::vector<std::string> said;
    // The expected text is built around the part given in the case, for example "Error in file
    // '<path>' - Line Nr. 6 - no value for dy: the row is left out !". With nothing refused, the
    // expected list stays empty.
    if (!c.refused.empty())
      said.push_back("Error in file '" + kFixtures + "/" + c.file + "' - " + c.refused + ": the row is left out !");
    EXPECT_EQ(messages(), said);
  }
}

TEST_F(ComponentTablesTest, RowsRememberTheirFileAndLine) {
  ASSERT_TRUE(fv::read_straight_data("g1_head.dat"));
  const auto& rows = fv::all_straights();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(*rows[0].origin.file, kFixtures + "/g1_head.dat");
  EXPECT_EQ(rows[0].origin.line, 12u);  // DN65, after a blank body line
  EXPECT_EQ(rows[1].origin.line, 10u);
}

TEST_F(ComponentTablesTest, ElbowRowsFillFiveFields) {
  // The text above the marker is skipped and the line right after VOID is taken as the title, so
  // "d1 dy t1 rad stat" gives no row. The second row ends after rad, and its stat is absent.
  put("elbows.dat", "head\nVOID\nd1 dy t1 rad stat\nDN50 60.3 2.9 76 s\nDN65 76.1 2.9 95\n");
  const auto keys = fv::read_elbow_data("elbows.dat");
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (KeyList{"DN50", "DN65"}));
  ASSERT_EQ(fv::all_elbows().size(), 2u);
  EXPECT_EQ(fv::all_elbows()[0], (fv::elbow_all{.d1 = "DN65", .dy = "76.1", .t1 = "2.9", .rad = "95"}));
  // The expected row has a default origin while the one read has a file and a line. They compare
  // equal only because origin takes no part in the comparison of rows.
  EXPECT_EQ(fv::all_elbows()[1], (fv::elbow_all{"DN50", "60.3", "2.9", "76", "s", {}}));
}

// ---- rows that cannot be used: refused where the file is read ----

// A pipe or elbow row with a surplus value, or without a size it must hold as
// a number, is left out where its file is read and refused with its file and
// line, one journal error; the rows after it are read; reading the unchanged
// file again says nothing.
TEST_F(ComponentTablesTest, RowsThatCannotBeUsedAreRefusedWithTheirFileAndLine) {
  struct Case {
    const char* what;
    bool elbow;
    std::string row;   // line 4, between a DN50 and a DN80 row
    std::string said;  // after "Line Nr. 4 - "
  };
  // The first size that is missing is the one named: "DN65" alone lacks both dy and t1 and is
  // refused for dy. Quotes belong to a value, so "76.1" in quotes is no number. 1e400 is well
  // formed but lies beyond the range of a double, and is reported in the same words as a malformed
  // number.
  const std::vector<Case> cases = {
      {"a surplus value", false, "DN65 76.1 2.9 s x", "5 values where at most 4 are expected"},
      {"no wall", false, "DN65 76.1", "no value for t1"},
      {"the key alone", false, "DN65", "no value for dy"},
      {"a wall that is no number", false, "DN65 76.1 2,9 s", "t1 \"2,9\" is not a number"},
      {"a diameter in quotes", false, "DN65 \"76.1\" 2.9 s", "dy \"\\\"76.1\\\"\" is not a number"},
      {"an elbow's surplus value", true, "DN65 76.1 2.9 95 s x", "6 values where at most 5 are expected"},
      {"an elbow without radius", true, "DN65 76.1 2.9", "no value for rad"},
      {"an elbow without wall", true, "DN65 76.1", "no value for t1"},
      {"an elbow's radius out of range", true, "DN65 76.1 2.9 1e400", "rad \"1e400\" is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An elbow row has rad between t1 and stat. Without the extra 76, the good rows around the
    // case would put "s" in the place of rad and be refused themselves.
    const std::string extra = c.elbow ? " 76" : "";
    const std::string path = put("table.dat", "VOID\ntitle\nDN50 60.3 2.9" + extra + " s\n" + c.row +
                                                  "\nDN80 88.9 3.2" + extra + " s\n");
    auto read = [&] { return c.elbow ? fv::read_elbow_data("table.dat") : fv::read_straight_data("table.dat"); };
    // The file is not written again between the two passes. It is so new that the second read may
    // parse it anew, and even then the refusal must not be repeated.
    for (const bool again : {false, true}) {
      SCOPED_TRACE(again ? "read again" : "first read");
      host::ui_log().clear();
      // The count is taken after clear() and only the difference is checked, so the test does not
      // depend on whether clear() resets it.
      const auto errors = host::ui_log().errors_shown;
      const auto keys = read();
      ASSERT_TRUE(keys);
      EXPECT_EQ(*keys, (KeyList{"DN50", "DN80"}));
      EXPECT_EQ(c.elbow ? fv::all_elbows().size() : fv::all_straights().size(), 2u);
      const std::vector<std::string> said = {"Error in file '" + path + "' - Line Nr. 4 - " + c.said +
                                             ": the row is left out !"};
      EXPECT_EQ(messages(), again ? std::vector<std::string>{} : said);
      EXPECT_EQ(host::ui_log().errors_shown - errors, again ? 0u : 1u);
    }
  }
}

// The refusals come once for the file as it stands: the next command reading
// the same file, the same type chosen again, or a look-up in it say nothing
// more; the file whose rows changed is refused anew, every row left out.
TEST_F(ComponentTablesTest, BadRowsAreRefusedOnceForTheFileAsItStands) {
  const std::string text = "VOID\nd1 dy t1 stat\nDN50 60.3 2.9 s\nDN50 60.3 3.6 x extra\nDN50 60.3\n";
  const std::string path = put("straights.dat", text);
  const std::vector<std::string> said = {
      "Error in file '" + path + "' - Line Nr. 4 - 5 values where at most 4 are expected: the row is left out !",
      "Error in file '" + path + "' - Line Nr. 5 - no value for t1: the row is left out !"};
  const std::pair<const char*, std::string> reads[] = {
      {"first read", text},
      {"read again", text},
      {"a row added", text + "DN65 76.1 2.9 s\n"},
      {"read again", text + "DN65 76.1 2.9 s\n"},
      {"as at first", text},
  };
  // Runs parallel to reads. The last entry returns to the very first text and is refused again:
  // what counts is a change since the read before, not whether the text has ever been seen.
  const bool refused[] = {true, false, true, false, true};
  for (std::size_t i = 0; i < std::size(reads); ++i) {
    SCOPED_TRACE(reads[i].first);
    // The file is written again even where its text is the same. Silence on "read again" therefore
    // cannot rest on the file's time of change alone.
    put("straights.dat", reads[i].second);
    host::ui_log().clear();
    // The look-up comes first and sees the changed file before the reader does. It gives the good
    // rows without a word, and it must not use up the refusals that read_straight_data has yet to
    // report.
    ASSERT_EQ(fv::straight_rows("straights.dat")->size(), i == 2 || i == 3 ? 2u : 1u);  // quiet
    EXPECT_TRUE(messages().empty());
    ASSERT_TRUE(fv::read_straight_data("straights.dat"));
    EXPECT_EQ(fv::all_straights_driver(), (KeyList{i == 2 || i == 3 ? KeyList{"DN50", "DN65"} : KeyList{"DN50"}}));
    EXPECT_EQ(messages(), refused[i] ? said : std::vector<std::string>{});
    // The rows kept are used without a message.
    for (const auto& row : fv::all_straights()) EXPECT_TRUE(fv::table_number(row, &fv::straight_all::t1));
    // Reading t1 of the kept rows adds no message, so the count is still that of the refusals: two
    // on a changed file, none on an unchanged one.
    EXPECT_EQ(messages().size(), refused[i] ? 2u : 0u);
  }
}

// ---- the parse kept for the file as it stands ----

// Every reader of a table parses its file once: a second read of the
// unchanged file parses nothing, a changed one (the same size, a later
// change) is parsed again, and a file changed less than a clock tick before
// its read is parsed again at its next read.
TEST_F(ComponentTablesTest, ATableIsParsedOnceForTheFileAsItStands) {
  // The reader's name is also the name of its file. Both states have the same size, so a change
  // cannot be told by the size and has to show in the time of change.
  struct Case {
    const char* reader;
    std::string before, after;  // the file's two states, of the same size
    // A failed read answers 0, which the check for rows in the loop turns into a test failure
    // instead of letting it pass as a quiet read.
    std::function<std::size_t()> read;  // answers the rows read
  };
  // read_table_rows and read_pump_table are given a full path, while the other readers take a bare
  // name and look it up in fv_data_path. The folder is known here before put() first runs.
  const std::string dir = [&] {
    fs::create_directories(tmp_);
    return tmp_.string() + "/";
  }();
  // Holds the 25 values of the pump layout. The changed state replaces the leading "50" by "65",
  // which keeps the length of the line.
  const std::string pump_row = "50,32,160,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,-,100,80,360,292";
  const std::vector<Case> cases = {
      {"read_straight_data", "VOID\nt\nDN50 60.3 2.9 s\n", "VOID\nt\nDN65 76.1 2.9 s\n",
       [] { return fv::read_straight_data("read_straight_data") ? fv::all_straights().size() : 0; }},
      {"straight_rows", "VOID\nt\nDN50 60.3 2.9 s\n", "VOID\nt\nDN50 60.3 3.6 s\n",
       [] { return fv::straight_rows("straight_rows")->size(); }},
      {"read_elbow_data", "VOID\nt\nDN50 60.3 2.9 76 s\n", "VOID\nt\nDN50 60.3 2.9 88 s\n",
       [] { return fv::read_elbow_data("read_elbow_data") ? fv::all_elbows().size() : 0; }},
      {"read_tee_data", "VOID\nt\nDN50 60.3 2.9 DN25 33.7 2.6 0 64 45\n", "VOID\nt\nDN50 60.3 2.9 DN32 42.4 2.6 0 64 48\n",
       [] { return fv::read_tee_data("read_tee_data") ? fv::all_tees().size() : 0; }},
      {"reducer_rows", "VOID\nt\nDN50 60.3 2.9 DN25 33.7 2.6 64\n", "VOID\nt\nDN50 60.3 2.9 DN32 42.4 2.6 64\n",
       [] { return fv::reducer_rows("reducer_rows")->size(); }},
      {"read_cap_data", "VOID\nt\nDN50 60.3 2.9 40\n", "VOID\nt\nDN65 76.1 2.9 45\n",
       [] { return fv::read_cap_data("read_cap_data", "Semiphere") ? fv::all_caps().size() : 0; }},
      {"read_flange_data", "PN16\nt\nDN50 60.3 2.9\n", "PN16\nt\nDN65 76.1 2.9\n",
       [] { return fv::read_flange_data(1, "read_flange_data", "PN16") ? fv::all_flanges().size() : 0; }},
      {"read_table_rows", "VOID\nt\n16 24 10\n", "VOID\nt\n20 30 13\n",
       [dir] { return fv::read_table_rows(dir + "read_table_rows", "VOID").size(); }},
      {"read_pump_table", pump_row + "\n", "65" + pump_row.substr(2) + "\n",
       [dir] { return fv::read_pump_table(dir + "read_pump_table", fv::pump_dimensions_layout()).size(); }},
  };
  // An hour in the past puts the file's time well beyond the clock tick within which a parse is
  // not kept, so the counts do not depend on how fast the test runs.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    ASSERT_EQ(c.before.size(), c.after.size());
    const std::string path = put(c.reader, c.before);
    fs::last_write_time(path, long_ago);
    std::uint64_t parses = fv::table_parses();
    // Answers the parses since its last call and moves the mark: with the mark at 7 and the
    // counter at 8 it gives 1 and leaves the mark at 8. The calls must stay in step with the
    // reads, as a skipped one would add its parses to the next.
    auto parsed = [&] {
      const std::uint64_t now = fv::table_parses();
      return now - std::exchange(parses, now);
    };
    const std::size_t rows = c.read();
    EXPECT_GT(rows, 0u);
    EXPECT_EQ(parsed(), 1u);
    EXPECT_EQ(c.read(), rows);
    EXPECT_EQ(parsed(), 0u) << "the unchanged file";
    put(c.reader, c.after);
    // One second later than the first state, yet still long ago. The reader can thus see the
    // change, and the new parse is old enough to be kept for the read that follows.
    fs::last_write_time(path, long_ago + std::chrono::seconds(1));
    c.read();
    EXPECT_EQ(parsed(), 1u) << "changed";
    c.read();
    EXPECT_EQ(parsed(), 0u) << "the changed file read again";
    // Here the time is left at the moment of writing. Neither read can rely on a kept parse, so
    // the two reads give two parses.
    put(c.reader, c.before);  // changed just now: its times may not tell the next change yet
    c.read();
    c.read();
    EXPECT_EQ(parsed(), 2u) << "changed less than a clock tick before";
  }
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(messages().empty()) << messages().front();
}

// ---- failures: the lists of the last good read stay ----

struct Reader {
  const char* name;
  // The failure tests only ask whether a read succeeded, so the wrappers reduce the different
  // answers of the readers to a bool.
  std::function<bool(const std::string& file)> read;  // true when read
  std::function<std::size_t()> size;                  // rows + keys of the kind
  const char* kind;                                   // "straight pipe", "elbow" ...
  // An elbow needs a numeric rad as its fourth value, where g1_head.dat has the stat "s" of a
  // pipe. Its rows would be refused with messages, hence the separate fixture for elbows.
  const char* fixture = "g1_head.dat";                // a table of the kind's layout
};

// The lambdas capture nothing and ask for the current lists when called, so size() reflects the
// latest read. The flange reader gets "VOID" as its class text, which lets it read the same files
// as the others; "Semiphere" and code 1 are chosen because they give records and not only keys.
std::vector<Reader> readers() {
  return {
      {"straight", [](const std::string& f) { return fv::read_straight_data(f).has_value(); },
       [] { return fv::all_straights().size() + fv::all_straights_driver().size(); }, "straight pipe"},
      {"elbow", [](const std::string& f) { return fv::read_elbow_data(f).has_value(); },
       [] { return fv::all_elbows().size() + fv::all_elbows_driver().size(); }, "elbow", "g1_elbows.dat"},
      {"tee", [](const std::string& f) { return fv::read_tee_data(f).has_value(); },
       [] { return fv::all_tees().size() + fv::all_tees_driver().size(); }, "tee"},
      {"reducer", [](const std::string& f) { return fv::read_reducer_data(f).has_value(); },
       [] { return fv::all_reducers().size() + fv::all_reducers_driver().size(); }, "reducer"},
      {"cap", [](const std::string& f) { return fv::read_cap_data(f, "Semiphere").has_value(); },
       [] { return fv::all_caps().size() + fv::all_caps_driver().size(); }, "cap"},
      {"flange", [](const std::string& f) { return fv::read_flange_data(1, f, "VOID").has_value(); },
       [] { return fv::all_flanges().size() + fv::all_flanges_driver().size(); }, "flange"},
  };
}

TEST_F(ComponentTablesTest, MissingFileKeepsTheListsAndNamesThePath) {
  for (const auto& r : readers()) {
    SCOPED_TRACE(r.name);
    host::ui_log().clear();
    // The good read fills the lists and has to be silent too: the log is cleared before it, and a
    // single message is expected after both reads.
    ASSERT_TRUE(r.read(r.fixture));
    const std::size_t before = r.size();
    ASSERT_GT(before, 0u);
    EXPECT_FALSE(r.read("g1_missing.dat"));
    EXPECT_EQ(r.size(), before);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], std::string("Cannot find ") + r.kind + " data file :\n\n" + kFixtures + "/g1_missing.dat");
  }
}

TEST_F(ComponentTablesTest, NameOutsideTheDataFolderIsNotRead) {
  ASSERT_TRUE(fv::read_straight_data("g1_head.dat"));
  // The first name leads back to a fixture that exists, so it is turned down for its form and not
  // for want of a file. The message simply joins folder, slash and name: "/etc/passwd" is reported
  // with two slashes in a row.
  for (const std::string name : {"../tables/g1_walls.dat", "/etc/passwd", "..", "", "a\\b"}) {
    SCOPED_TRACE(name);
    host::ui_log().clear();
    EXPECT_FALSE(fv::read_straight_data(name));
    EXPECT_EQ(fv::all_straights_driver(), (KeyList{"DN50", "DN65"}));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Cannot find straight pipe data file :\n\n" + kFixtures + "/" + name);
  }
}

TEST_F(ComponentTablesTest, UnreadableFileKeepsTheListsAndSaysSo) {
  // As root every file is readable: a folder named like the table cannot be read either.
  put("ok.dat", "VOID\ntitle\nDN50 60.3 2.9 76\nDN65 76.1 2.9 95\n");  // a pipe's stat or an elbow's rad
  const std::string locked = (tmp_ / "locked.dat").string();
  // Permissions do not stop root, so the run as root uses a folder in place of the file. Both ways
  // lead to "Cannot read" and not to "Cannot find", since the path exists.
  if (::geteuid() == 0) {
    fs::create_directory(locked);
  } else {
    std::ofstream(locked) << "VOID\ntitle\nDN80 88.9 3.2 s\n";
    fs::permissions(locked, fs::perms::none);
  }
  for (const auto& r : readers()) {
    SCOPED_TRACE(r.name);
    host::ui_log().clear();
    // Filled from ok.dat first, so that an unchanged size after the failure means that the lists
    // were kept and not that they were empty all along.
    ASSERT_TRUE(r.read("ok.dat"));
    const std::size_t before = r.size();
    EXPECT_FALSE(r.read("locked.dat"));
    EXPECT_EQ(r.size(), before);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], std::string("Cannot read ") + r.kind + " data file :\n\n" + locked);
  }
}

TEST_F(ComponentTablesTest, FileWithoutMarkerEmptiesTheListsSilently) {
  ASSERT_TRUE(fv::read_straight_data("g1_head.dat"));
  const auto keys = fv::read_straight_data("g1_no_marker.dat");
  // The answer is present but empty, unlike the nullopt of a failed read. Callers can tell "no
  // such section" from "not read", and only the former empties the lists.
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->empty());
  EXPECT_TRUE(fv::all_straights().empty());
  EXPECT_TRUE(messages().empty());
}

// ---- numbers where they are used ----

TEST_F(ComponentTablesTest, TableNumberReadsStrictlyAndReportsFileAndLine) {
  // Tee rows are not checked as they are read: their numbers are read where used.
  const std::string path = put("tees.dat", "VOID\ntitle\nDN50 60.3 2.9 DN25 33.7 2.6 0 64 45\n"
                                           "DN65 7+6.1 2.9 DN25 33.7 2.6 0 76\nDN100 114.3 0x10 DN80 88.9 3.2 0 1e400 105\n");
  ASSERT_TRUE(fv::read_tee_data("tees.dat"));
  EXPECT_TRUE(messages().empty());
  const auto& rows = fv::all_tees();  // copies of rows 1..3, then rows 3..1
  ASSERT_EQ(rows.size(), 6u);
  // These refer into the current list and hold only until tees are read again, so no read of tees
  // may come between here and the last check.
  const fv::tee_all &dn50 = rows[5], &dn65 = rows[4], &dn100 = rows[3];

  EXPECT_EQ(fv::table_number(dn50, &fv::tee_all::dy), 60.3);
  EXPECT_EQ(fv::table_number(dn50, &fv::tee_all::m), 45.0);
  EXPECT_TRUE(messages().empty());

  // The member pointer lets one loop check different fields of different rows, and the reported
  // name has to match the field asked for.
  struct Bad {
    const fv::tee_all& row;
    Field fv::tee_all::*field;
    std::string message;
  };
  // The whole text must be a plain decimal number: "7+6.1" is not cut to 7, and "0x10" is not
  // taken as hexadecimal. The DN65 row has eight values, so c is 76 and m, the ninth, is absent,
  // which has a message of its own.
  const std::vector<Bad> bad = {
      {dn65, &fv::tee_all::dy, "Line Nr. 4 - dy \"7+6.1\" is not a number !"},
      {dn65, &fv::tee_all::m, "Line Nr. 4 - no value for m !"},
      {dn100, &fv::tee_all::t1, "Line Nr. 5 - t1 \"0x10\" is not a number !"},
      {dn100, &fv::tee_all::c, "Line Nr. 5 - c \"1e400\" is not a number !"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.message);
    host::ui_log().clear();
    EXPECT_FALSE(fv::table_number(b.row, b.field));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Error in file '" + path + "' - " + b.message);
  }
}

// ---- fields: short texts in place, long ones on the heap ----

TEST_F(ComponentTablesTest, FieldsCopyShortAndLongTexts) {
  const std::string long_text = "a text longer than fifteen bytes";
  // Fifteen and sixteen bytes lie on the two sides of the limit between text held in place and
  // text on the heap; absent and empty are separate forms as well.
  const std::vector<Field> values = {Field(), Field(""), Field("DN50"), Field("fifteen bytes!!"),
                                     Field("sixteen bytes!!!"), Field(long_text)};
  // Six values against six give 36 pairs, including a field assigned a value equal to its own.
  for (const Field& a : values) {
    for (const Field& b : values) {
      Field copy = a;
      EXPECT_EQ(copy, a);
      copy = b;  // every pair of forms, heap over in-place and back
      EXPECT_EQ(copy, b);
      Field moved = std::move(copy);
      EXPECT_EQ(moved, b);
      // Field promises more than std::string does, whose moved-from content is unspecified. Code
      // that moves a field out of a row can rely on finding it absent.
      EXPECT_EQ(copy, std::nullopt);  // a moved-from field is absent
      moved = Field(a);
      EXPECT_EQ(moved, a);
    }
  }
  EXPECT_EQ(*values[5], long_text);
  EXPECT_EQ(values[4], "sixteen bytes!!!");
  EXPECT_FALSE(values[0] == "");  // absent is no text, not even an empty one
  EXPECT_TRUE(values[1] == "");

  // Long tokens in a table, copied into the swapped rows.
  put("tees.dat", "VOID\ntitle\n\"A-key-longer-than-15\" 1 2 B-key-longer-than-15 3 4 0 10 11 standard-mark\n");
  ASSERT_TRUE(fv::read_tee_data("tees.dat"));
  ASSERT_EQ(fv::all_tees().size(), 2u);
  EXPECT_EQ(fv::all_tees()[0].d1, "B-key-longer-than-15");
  // The quotes around the first key of the line are gone, and they stay gone after the swap has
  // moved that key to d2.
  EXPECT_EQ(fv::all_tees()[0].d2, "A-key-longer-than-15");
  EXPECT_EQ(fv::all_tees()[0].stat, "standard-mark");
  EXPECT_EQ(fv::all_tees_driver(), (KeyList{"B-key-longer-than-15", "A-key-longer-than-15"}));
}

// ---- tees and reducers: every row twice ----

TEST_F(ComponentTablesTest, TeeRowsAreStoredWithTheirEndsSwapped) {
  put("tees.dat",
      "VOID\ntitle\n"
      "A 1 2 B 3 4 0 10 11 s\n"
      "A 1 2 C 5 6 0 12 13\n"
      "D 7 8 C 5 6 0 14 15 s\n");
  ASSERT_TRUE(fv::read_tee_data("tees.dat"));
  const auto& tees = fv::all_tees();
  ASSERT_EQ(tees.size(), 6u);
  // The file holds A-B, A-C and D-C. Their swapped copies come first in file order, B-A, C-A and
  // C-D, with rev1 = 1; the rows as written follow newest first, D-C, A-C and A-B, with rev1 = 0.
  const std::vector<std::tuple<std::string, std::string, int>> pairs = {
      {"B", "A", 1}, {"C", "A", 1}, {"C", "D", 1}, {"D", "C", 0}, {"A", "C", 0}, {"A", "B", 0}};
  for (std::size_t i = 0; i < tees.size(); ++i) {
    EXPECT_EQ(*tees[i].d1, std::get<0>(pairs[i])) << i;
    EXPECT_EQ(*tees[i].d2, std::get<1>(pairs[i])) << i;
    EXPECT_EQ(tees[i].rev1, std::get<2>(pairs[i])) << i;
  }
  // Only the three values of each end change places: "A 1 2 B 3 4" becomes "B 3 4 A 1 2", and 0,
  // 10, 11 and s stay where they were.
  EXPECT_EQ(tees[0], (fv::tee_all{"B", "3", "4", "A", "1", "2", "0", "10", "11", "s", 1, {}}));
  // Keys found only in the second column lead, here B and C, followed by the first column in file
  // order, A and D. C stands in two rows and is listed once.
  EXPECT_EQ(fv::all_tees_driver(), (KeyList{"B", "C", "A", "D"}));

  // A second read of the same file gives the same lists, not more rows.
  const auto first = fv::all_tees();
  ASSERT_TRUE(fv::read_tee_data("tees.dat"));
  // first is a copy made before the second read. A reference would compare the list with itself
  // and could not fail.
  EXPECT_EQ(fv::all_tees(), first);
}

TEST_F(ComponentTablesTest, EqualTeeGetsItsSwappedCopyFirst) {
  put("tees.dat", "VOID\ntitle\nDN50 60.3 2.9 DN50 60.3 3.6 0 64 64 s\n");
  ASSERT_TRUE(fv::read_tee_data("tees.dat"));
  ASSERT_EQ(fv::all_tees().size(), 2u);
  // The two ends share key and diameter and differ only in the wall. The row is still stored
  // twice, and the copy has 3.6 as its t1 where the original has 2.9.
  EXPECT_EQ(fv::all_tees()[0], (fv::tee_all{"DN50", "60.3", "3.6", "DN50", "60.3", "2.9", "0", "64", "64", "s", 1, {}}));
  EXPECT_EQ(fv::all_tees()[1], (fv::tee_all{"DN50", "60.3", "2.9", "DN50", "60.3", "3.6", "0", "64", "64", "s", 0, {}}));
  EXPECT_EQ(fv::all_tees_driver(), (KeyList{"DN50"}));
}

TEST_F(ComponentTablesTest, ReducerRowsAreStoredWithTheirEndsSwapped) {
  put("reducers.dat",
      "VOID\ntitle\n"
      "DN80 88.9 3.2 DN50 60.3 2.9 90 S\n"
      "DN100 114.3 3.6 DN80 88.9\n"
      "DN15 21.3\n");
  ASSERT_TRUE(fv::read_reducer_data("reducers.dat"));
  const auto& r = fv::all_reducers();
  ASSERT_EQ(r.size(), 6u);
  // Reducers follow the order of the tees but carry no rev1 mark: r[0] to r[2] are the swapped
  // copies in file order, r[3] to r[5] the rows as written, newest first.
  const fv::reducer_all row1{"DN80", "88.9", "3.2", "DN50", "60.3", "2.9", "90", "S", {}};
  const fv::reducer_all row2{.d1 = "DN100", .dy = "114.3", .t1 = "3.6", .d2 = "DN80", .dy2 = "88.9"};
  EXPECT_EQ(r[0], (fv::reducer_all{"DN50", "60.3", "2.9", "DN80", "88.9", "3.2", "90", "S", {}}));
  // The second row stops after dy2 and has no t2. Swapped, that gap moves to t1, while the 3.6 of
  // the DN100 end becomes t2.
  EXPECT_EQ(r[1], (fv::reducer_all{.d1 = "DN80", .dy = "88.9", .d2 = "DN100", .dy2 = "114.3", .t2 = "3.6"}));
  // A row with one end is swapped too, so a copy without d1 is in the list. Code that walks
  // all_reducers() has to expect an absent d1.
  EXPECT_EQ(r[2], (fv::reducer_all{.d2 = "DN15", .dy2 = "21.3"}));
  EXPECT_EQ(r[3], (fv::reducer_all{.d1 = "DN15", .dy = "21.3"}));
  EXPECT_EQ(r[4], row2);
  EXPECT_EQ(r[5], row1);
  // DN50 is the only second key not in the first column; a row without a
  // second key adds none.
  EXPECT_EQ(fv::all_reducers_driver(), (KeyList{"DN50", "DN80", "DN100", "DN15"}));
}

// ---- caps: five record layouts ----

TEST_F(ComponentTablesTest, CapKindChoosesTheRecordLayout) {
  // One row with six values serves all kinds. Layouts with fewer fields ignore the rest, whereas
  // pipe and elbow rows are refused for a surplus value.
  put("caps.dat", "VOID\ntitle\n300 324 4 9 s 77\n");
  struct Case {
    const char* kind;
    // The record is a variant, so the comparison checks the chosen layout as well as the values.
    // The same five values in cap2_all and cap3_all are not equal.
    fv::cap_record expected;
  };
  const std::vector<Case> cases = {
      {"Semiphere", fv::cap1_all{"300", "324", "4", "9", {}}},
      {"SMS 895", fv::cap1_all{"300", "324", "4", "9", {}}},
      {"Tank", fv::cap2_all{"300", "324", "4", "9", "s", {}}},
      {"Flat SMS 484", fv::cap3_all{"300", "324", "4", "9", "s", {}}},
      {"Plate(Tallriksgavel)", fv::cap4_all{"300", "324", "4", "9", "s", "77", {}}},
      {"Cap(Kalott)", fv::cap5_all{"300", "324", "4", "s", {}}},  // column 4 is read into nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto keys = fv::read_cap_data("caps.dat", c.kind);
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, KeyList{"300"});
    ASSERT_EQ(fv::all_caps().size(), 1u);
    EXPECT_EQ(fv::all_caps()[0], c.expected);
  }
  // A kind without a table ("SMS 482 (ANSI)") gives the keys but no records.
  const auto keys = fv::read_cap_data("caps.dat", "SMS 482 (ANSI)");
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, KeyList{"300"});
  // The last case of the loop left one record, so an empty list here shows that it was cleared and
  // not just left unfilled.
  EXPECT_TRUE(fv::all_caps().empty());
}

// ---- flanges: grammar G2, class text as marker, record by code ----

TEST_F(ComponentTablesTest, FlangeSectionStartsAtTheClassLine) {
  struct Case {
    const char* file;
    const char* cls;
    KeyList keys;
    std::size_t records;
  };
  // A section runs on to the end of the file and does not stop at the next class line. Asked for
  // PN16, g2_two_sections.dat gives its DN50 row, then the PN25 line and the title below it as
  // rows, then DN50 again: four records, three keys. Asked for PN25 it gives the last row alone.
  const std::vector<Case> cases = {
      {"g2_hash_before_class.dat", "PN16", {"DN50", "DN80"}, 2},
      {"g2_row_as_title.dat", "PN25", {"DN80"}, 1},
      {"g2_two_sections.dat", "PN16", {"DN50", "PN25", "d1"}, 4},
      {"g2_two_sections.dat", "PN25", {"DN50"}, 1},
      {"g2_hash_before_class.dat", "Pn16", {}, 0},  // letter case counts
      // "PN 16" is a line of its own there: the real class line becomes the title
      // and the title line a row.
      {"g2_hash_before_class.dat", "PN 16", {"d1", "DN50", "DN80"}, 3},
      {"g2_hash_before_class.dat", "PN40", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.cls);
    const auto keys = fv::read_flange_data(1, c.file, c.cls);
    // A class that is not in the file is no failure: the answer is present with no keys, and both
    // lists are emptied.
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, c.keys);
    EXPECT_EQ(fv::all_flanges().size(), c.records);
    EXPECT_EQ(fv::all_flanges_driver(), c.keys);
  }
  ASSERT_TRUE(fv::read_flange_data(1, "g2_two_sections.dat", "PN25"));
  const auto& f = std::get<fv::flange1_all>(fv::all_flanges()[0]);
  EXPECT_EQ(f.h, "48");
  EXPECT_EQ(f.ds, "18");
  EXPECT_EQ(f.stat, "S");
  EXPECT_TRUE(messages().empty());
}

TEST_F(ComponentTablesTest, FlangeCodeChoosesTheRecordLayout) {
  struct Case {
    int code;
    std::size_t type;  // index in flange_record, or npos for no record
  };
  // Some codes share a layout: 2 and 3 use the second, and 4, 6 and 8 the third. The numbers are
  // positions in the flange_record variant, so reordering its alternatives changes what is
  // expected here.
  const std::vector<Case> cases = {{0, std::string::npos}, {1, 0}, {2, 1}, {3, 1}, {4, 2},
                                   {6, 2},                 {8, 2}, {9, 3}, {10, std::string::npos}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto keys = fv::read_flange_data(c.code, "g2_hash_before_class.dat", "PN16");
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, (KeyList{"DN50", "DN80"}));  // keys whatever the code
    if (c.type == std::string::npos) {
      // Code 10 comes right after code 9, which left two records, so they must be gone although
      // the keys are still read.
      EXPECT_TRUE(fv::all_flanges().empty());
    } else {
      ASSERT_EQ(fv::all_flanges().size(), 2u);
      EXPECT_EQ(fv::all_flanges()[0].index(), c.type);
    }
  }
  ASSERT_TRUE(fv::read_flange_data(4, "g2_hash_before_class.dat", "PN16"));
  const auto& f4 = std::get<fv::flange4_all>(fv::all_flanges()[0]);
  EXPECT_EQ(f4.nom, "DN80");
  EXPECT_EQ(f4.x, "105");
  EXPECT_EQ(f4.stat, std::nullopt);  // 16 columns, 18 slots
}

// ---- constructors and calls by name ----

TEST_F(ComponentTablesTest, ConstructorsTakeKeywordsAndLeaveTheRestAbsent) {
  // Keywords match whatever their letter case, as D1 shows, and may come in another order than the
  // fields. The number 60.3 is stored as the text "60.3", the form in which a table row holds it.
  const host::List args = {host::Value::kw("t1"), "2.9", host::Value::kw("D1"), "DN50", host::Value::kw("dy"), 60.3};
  EXPECT_EQ(fv::make_straight_all(args), (fv::straight_all{.d1 = "DN50", .dy = "60.3", .t1 = "2.9"}));
  EXPECT_EQ(fv::make_straight_all(), fv::straight_all{});
  EXPECT_EQ(fv::make_tee_all({host::Value::kw("rev1"), 1}).rev1, 1);
  // A null value counts as absent, the same as a keyword that is not given.
  EXPECT_EQ(fv::make_flange4_all({host::Value::kw("x"), "77.7", host::Value::kw("stat"), nullptr}),
            fv::flange4_all{.x = "77.7"});

  const std::vector<host::List> bad = {
      {host::Value::kw("d1")},                                  // no value
      {host::Value::kw("rad"), "76"},                           // not a straight_all field
      {"d1", "DN50"},                                           // not a keyword
      {host::Value::kw("dy"), host::Value(host::Point3{1, 2, 3})},  // neither text nor number
  };
  for (const auto& a : bad) EXPECT_THROW(fv::make_straight_all(a), host::HostError) << host::to_readable(a);
}

TEST_F(ComponentTablesTest, ReadersAndConstructorsAreCalledByName) {
  fv::register_table_functions("fv_straight");
  auto& fns = host::functions();
  EXPECT_EQ(fns.owner("read_straight_data"), "fv_straight");

  EXPECT_EQ(fns.call("read_straight_data", {"g1_head.dat"}), host::Value(host::List{"DN50", "DN65"}));
  // A failed read answers the empty value by name, the counterpart of nullopt.
  EXPECT_EQ(fns.call("read_straight_data", {"g1_missing.dat"}), host::Value());
  EXPECT_EQ(fns.call("read_elbow_data", {"g1_elbows.dat"}), host::Value(host::List{"DN50", "DN65"}));
  // The tee reader answers the empty value even after a good read, so the answer cannot tell
  // success from failure. The list has to: the two rows of g1_head.dat are stored twice and make
  // four.
  EXPECT_EQ(fns.call("read_tee_data", {"g1_head.dat"}), host::Value());  // answers nothing
  EXPECT_EQ(fv::all_tees().size(), 4u);
  EXPECT_EQ(fns.call("read_reducer_data", {"g1_head.dat"}), host::Value());
  EXPECT_EQ(fns.call("read_cap_data", {"g1_head.dat", "Semiphere"}), host::Value(host::List{"DN50", "DN65"}));
  EXPECT_EQ(fns.call("read_flange_data", {1, "g2_row_as_title.dat", "PN25"}), host::Value(host::List{"DN80"}));
  EXPECT_THROW(fns.call("read_straight_data", {}), host::HostError);
  // The code has to be a number; the text "1" is turned down and not converted.
  EXPECT_THROW(fns.call("read_flange_data", {"1", "g2_row_as_title.dat", "PN25"}), host::HostError);

  const host::Value made = fns.call("make-elbow_all", {host::Value::kw("d1"), "DN50", host::Value::kw("rad"), 76});
  // The record comes back as a property list with the fields in their declared order, absent ones
  // included as null, and the number 76 turned into text. The origin is not part of it.
  const host::PList expected = {{host::Value::kw("d1"), "DN50"},
                                {host::Value::kw("dy"), nullptr},
                                {host::Value::kw("t1"), nullptr},
                                {host::Value::kw("rad"), "76"},
                                {host::Value::kw("stat"), nullptr}};
  EXPECT_EQ(made, host::Value(expected));
  for (const char* name : {"make-straight_all", "make-tee_all", "make-reducer_all", "make-cap1_all", "make-cap5_all",
                           "make-flange1_all", "make-flange2_all", "make-flange4_all", "make-flange5_all"})
    EXPECT_TRUE(fns.defined(name)) << name;
}

// ---- the scanner on its own ----

TEST_F(ComponentTablesTest, ScannerSplitsAtRunsOfBlanksAndTabs) {
  std::vector<std::string_view> tokens;
  // Runs of mixed blanks and tabs count as one separator, and those at the two ends give no empty
  // tokens. Quotes are left on. The tokens are views into the text passed in, which has to outlive
  // them; the literals here do.
  fv::split_row(" \tDN50\t 60.3  \"2.9\"\t\ts \t", tokens);
  EXPECT_EQ(tokens, (std::vector<std::string_view>{"DN50", "60.3", "\"2.9\"", "s"}));
  // The vector still holds four tokens from the call before, so the empty result shows that
  // split_row replaces its content and does not append.
  fv::split_row(" \t ", tokens);
  EXPECT_TRUE(tokens.empty());
  EXPECT_EQ(fv::trim_blanks(" \t VOID\t "), "VOID");

  auto in = host::LineReader::from_text("x\n  VOID\t\ntitle\n\"DN\"50\" 1\n\n  \t\n#a \"b\"\n", "t");
  fv::TableScanner scan(in, "VOID");
  // Creating the scanner does not search for the marker yet; the first next() does, and also
  // passes over the title.
  EXPECT_FALSE(scan.found_marker());
  ASSERT_TRUE(scan.next());
  EXPECT_TRUE(scan.found_marker());
  // The key loses its quotes, the one in the middle included: "DN"50" becomes DN50. tokens() still
  // has the text as written, so the two can differ for the first value.
  EXPECT_EQ(scan.key(), "DN50");
  EXPECT_EQ(scan.tokens()[0], "\"DN\"50\"");
  EXPECT_EQ(scan.line(), 4u);
  ASSERT_TRUE(scan.next());
  EXPECT_EQ(scan.key(), "#a");
  EXPECT_EQ(scan.tokens()[1], "\"b\"");
  EXPECT_EQ(scan.line(), 7u);
  EXPECT_FALSE(scan.next());
}

// ---- pump tables (grammar G3) ----

struct PumpCase {
  const char* file;
  const fv::PumpTableLayout& layout;
  std::vector<std::size_t> lines;     // lines of the rows read
  std::vector<std::string> messages;  // after "Error in file '<path>' - "
};

TEST_F(ComponentTablesTest, PumpTablesReadCommaSeparatedLines) {
  const std::vector<PumpCase> cases = {
      {"g3_pump_dimensions.dat", fv::pump_dimensions_layout(), {3, 4, 5, 9},
       {"Line Nr. 6 - 25 values expected !", "Line Nr. 8 - 25 values expected !"}},
      {"g3_pump_empty_numeric.dat", fv::pump_dimensions_layout(), {2, 4}, {"Line Nr. 3 - A1 is not a number !"}},
      {"g3_baseplate.dat", fv::baseplate_layout(), {2, 3, 4, 7},
       {"Line Nr. 5 - 10 values expected !", "Line Nr. 6 - 10 values expected !"}},
      {"g3_baseplate_empty_numeric.dat", fv::baseplate_layout(), {2, 4}, {"Line Nr. 3 - L2 is not a number !"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    host::ui_log().clear();
    const std::string path = kFixtures + "/" + c.file;
    const auto rows = fv::read_pump_table(path, c.layout);
    std::vector<std::size_t> lines;
    for (const auto& r : rows) {
      lines.push_back(r.line);
      // Rows that are kept are complete, so code may index values by the columns of the layout.
      EXPECT_EQ(r.values.size(), c.layout.columns.size());
    }
    EXPECT_EQ(lines, c.lines);
    std::vector<std::string> expected;
    for (const auto& m : c.messages) expected.push_back("Error in file '" + path + "' - " + m);
    // Refusals of pump lines go to the output box; the message list stays empty, unlike for
    // component tables.
    EXPECT_EQ(host::ui_log().output_box, expected);
    EXPECT_TRUE(messages().empty());
  }
}

TEST_F(ComponentTablesTest, PumpRowsKeepTextsAndReadNumbers) {
  const auto pumps = fv::read_pump_table(kFixtures + "/g3_pump_dimensions.dat", fv::pump_dimensions_layout());
  ASSERT_EQ(pumps.size(), 4u);
  const auto& p = pumps[1].values;  // the line with a trailing comment
  // The layout decides the type column by column, not the look of the cell: 65 and 2 stay text
  // here, while 332 and 80 further on are numbers.
  EXPECT_EQ(p[0], host::Value("65"));
  EXPECT_EQ(p[3], host::Value("-"));
  EXPECT_EQ(p[6], host::Value("2"));  // motor cells stay text
  EXPECT_EQ(p[21], host::Value(332));
  EXPECT_EQ(p[24], host::Value(80));
  // The last cell stands next to the line end. A carriage return left on it would spoil the
  // number.
  EXPECT_EQ(pumps[2].values[24], host::Value(100));  // CR-LF line

  const auto plates = fv::read_pump_table(kFixtures + "/g3_baseplate.dat", fv::baseplate_layout());
  ASSERT_EQ(plates.size(), 4u);
  EXPECT_EQ(plates[1].values[0], host::Value(3));
  EXPECT_EQ(plates[1].values[9], host::Value("M16"));  // trailing comment and blanks cut off
  EXPECT_EQ(plates[2].values[9], host::Value("M20"));  // CR-LF line

  // A missing pump table throws, where the component readers show a message and answer nullopt;
  // callers have to catch it.
  EXPECT_THROW(fv::read_pump_table(kFixtures + "/g3_missing.dat", fv::baseplate_layout()), host::HostError);
}

}  // namespace
