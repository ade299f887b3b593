// The shipped component tables in install/data: every row in its layout, numbers
// where numbers belong, well-known values of the standards, the keys the dialogs
// rely on, and the rules that tie the tables together. A broken rule fails with
// the file, the line and the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "fv/pump_tables.hpp"
#include "fv/table_grammar.hpp"
#include "fv/tables.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/ui.hpp"

namespace fs = std::filesystem;

namespace {

// Checks the shipped tables in two ways: as raw rows of text tokens, for layout and for rules
// between tables, and through the fv readers, for known values and the keys they offer. A reader
// fills a list that the whole program shares, such as fv::all_straights(), so a test calls the
// reader first and searches the list afterwards. Broken table rules are reported without stopping,
// so one run can list many of them. The fixture points the readers at this directory and fails a
// test that leaves a message in the user interface's log.
const std::string kData = std::string(FV_SOURCE_INSTALL_DIR) + "/data";

// Needed for the functions that take a full path, such as fv::read_table_rows and
// fv::read_pump_table. The fv::read_..._data readers are given the bare file name and find the
// directory through the fv_data_path setting.
std::string path_of(const std::string& file) { return kData + "/" + file; }

void rule_broken(const std::string& file, std::size_t line, const std::string& rule) {
  ADD_FAILURE() << "data/" << file << ":" << line << ": " << rule;
}

// Gives nothing for text that is no number, so callers test the result before they use it.
// Comparing two results compares values rather than spelling; two texts that are both no numbers
// also compare equal.
std::optional<double> number(const std::string& text) {
  const auto v = host::parse_number(text);
  return v ? std::optional<double>(v->as_number()) : std::nullopt;
}

bool has(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// One table file and the layout of its rows.
struct Layout {
  // The column lists below are used as indexes once a row has at least min_tokens tokens, so each
  // index in them must be smaller than min_tokens.
  std::size_t min_tokens, max_tokens;  // the last column (the standard mark) may be missing
  std::vector<std::size_t> sizes;      // columns that hold sizes: positive numbers (from 0)
  std::vector<std::size_t> keys;       // columns that hold nominal-size keys
  // Without it a key passes if it is not empty and holds no double quote, which suits both "DN50"
  // and a plain inch size like "10".
  bool numeric_key = false;            // keys read as numbers ("300")
  std::vector<std::size_t> numbers{};  // columns read by nothing that hold a number (0 allowed)
};

// A row such as DN50 60.3 2.9 s has four tokens: the key in column 0, sizes in 1 and 2, and the
// mark, without which three tokens are enough.
const Layout kStraight{3, 4, {1, 2}, {0}};
const Layout kElbow{4, 5, {1, 2, 3}, {0}};
// Two keys, each followed by two sizes. The false is the default of numeric_key, written out
// because the list of plain number columns comes after it.
const Layout kTee{9, 10, {1, 2, 4, 5, 7, 8}, {0, 3}, false, {6}};
// In the row DN80 88.9 3.2 DN50 60.3 2.9 90 S the keys are columns 0 and 3, the sizes 1, 2, 4, 5
// and 6, and the mark is the eighth and last token allowed.
const Layout kReducer{7, 8, {1, 2, 4, 5, 6}, {0, 3}};
const Layout kCap1Dn{3, 4, {1, 2}, {0}};
// Same columns as the layout above, but with keys like "300" that must read as numbers; a key like
// "DN50" would be refused here.
const Layout kCap1Plain{3, 4, {1, 2}, {0}, true};
const Layout kCap2{4, 5, {1, 2, 3}, {0}, true};
const Layout kCap3{4, 5, {1, 2, 3}, {0}, true};
const Layout kCap4{5, 6, {1, 2, 3, 4}, {0}, true};
// Column 3 has to be there and be a number, though zero will do. The record compared further down
// for pipdat43.dat has no field for it: it holds the key, two sizes and the mark.
const Layout kCap5{4, 5, {1, 2}, {0}, true, {3}};

struct TableFile {
  const char* file;
  // A reference, so it must name a layout that outlives the table list, as the constants above do;
  // a layout written in place would not last.
  const Layout& layout;
};

// A new component table gets its layout check by being listed here; nothing looks through the
// directory for files.
const std::vector<TableFile> kComponentTables = {
    {"pipdat11.dat", kStraight},  {"pipdat21.dat", kStraight},  {"pipdat102.dat", kStraight},
    {"pipdat100.dat", kStraight}, {"pipdat101.dat", kStraight}, {"pipdat12.dat", kElbow},
    {"pipdat22.dat", kElbow},     {"pipdat104.dat", kElbow},    {"pipdat105.dat", kElbow},
    {"pipdat167.dat", kTee},      {"pipdat26.dat", kTee},       {"pipdat111.dat", kTee},
    {"pipdat112.dat", kTee},      {"pipdat13.dat", kReducer},   {"pipdat23.dat", kReducer},
    {"pipdat106.dat", kReducer},  {"pipdat109.dat", kReducer},  {"pipdat37.dat", kCap1Dn},
    {"pipdat31.dat", kCap1Dn},    {"pipdat38.dat", kCap1Dn},    {"pipdat171.dat", kCap1Dn},
    {"pipdat39.dat", kCap1Plain}, {"pipdat40.dat", kCap2},      {"pipdat42.dat", kCap3},
    {"pipdat41.dat", kCap4},      {"pipdat43.dat", kCap5},
};

// The rows of a file after its marker, read by the same grammar as the readers.
std::vector<fv::TableRow> rows_of(const std::string& file, const std::string& marker = "VOID") {
  // The marker is the text after which the rows start: "VOID" in the component tables, the
  // pressure class, such as "PN25", in the flange tables.
  return fv::read_table_rows(path_of(file), marker);
}

// Checks the row layout of one table: column count, numbers, keys.
void check_layout(const std::string& file, const std::vector<fv::TableRow>& rows, const Layout& layout) {
  // A file without rows would otherwise pass, since the loop below would have nothing to check.
  if (rows.empty()) rule_broken(file, 0, "no rows after the marker");
  for (const auto& row : rows) {
    const auto& t = row.tokens;
    // The count comes first because the checks below index the tokens directly. A row of the wrong
    // length is reported once and then skipped.
    if (t.size() < layout.min_tokens || t.size() > layout.max_tokens) {
      rule_broken(file, row.line,
                  std::to_string(t.size()) + " columns, expected " + std::to_string(layout.min_tokens) + " to " +
                      std::to_string(layout.max_tokens));
      continue;
    }
    for (const std::size_t c : layout.sizes) {
      const auto n = number(t[c]);
      // Written as "not greater than zero" so that a value that is no number in the floating-point
      // sense fails too. A column "60.3" passes; "0" and "-" are reported.
      if (!n || !(*n > 0))
        rule_broken(file, row.line, "column " + std::to_string(c + 1) + " \"" + t[c] + "\" is no positive number");
    }
    for (const std::size_t c : layout.numbers)
      if (!number(t[c])) rule_broken(file, row.line, "column " + std::to_string(c + 1) + " \"" + t[c] + "\" is no number");
    for (const std::size_t c : layout.keys) {
      const std::string& key = t[c];
      // The first choice asks for a number, the second only for a non-empty text without an inch
      // sign written as a double quote.
      const bool ok = layout.numeric_key ? number(key).has_value()
                                         : key.find('"') == std::string::npos && !key.empty();
      if (!ok) rule_broken(file, row.line, "key \"" + key + "\" in column " + std::to_string(c + 1) + " is malformed");
    }
  }
}

// Works on the settings and the log that the whole test program shares, so both are prepared
// before each test and the setting is taken back after it.
class ComponentTablesDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    host::settings().set("fv_data_path", kData);
    // Drops messages left by an earlier test, which the check after this test would otherwise
    // count against it.
    host::ui_log().clear();
  }
  void TearDown() override {
    // A reader's complaint fails the test even if the values compared were right. The first
    // message is fetched only when the check fails, so an empty list is never asked for its front.
    EXPECT_TRUE(host::ui_log().messages.empty()) << host::ui_log().messages.front();
    host::settings().unbind("fv_data_path");
  }
};

TEST_F(ComponentTablesDataTest, EveryComponentTableHasItsLayout) {
  for (const auto& t : kComponentTables) {
    SCOPED_TRACE(t.file);
    check_layout(t.file, rows_of(t.file), t.layout);
  }
}

// ---- well-known values ----

// The standard row of a key (the first row marked "s" or "S"), read through the
// reader of the table kind.
template <class R>
const R* standard_row(const std::vector<R>& newest_first, const std::string& key) {
  // Overwritten at each match, so the last match in the list stays. If a file has two marked rows
  // A and B for a key, the list holds B before A, and A is returned. The result is null when there
  // is no marked row, and it points into the caller's list, so it must not be used after that list
  // changes.
  const R* found = nullptr;
  for (const auto& r : newest_first)  // the last match in list order is the first in the file
    if (r.d1 == key && r.stat && (*r.stat == "s" || *r.stat == "S")) found = &r;
  return found;
}

template <class R>
double num(const R& row, fv::Field R::*f) {
  // A missing or unreadable field becomes -1, which fails the comparison because the values
  // expected in these tests are all positive.
  return fv::table_number(row, f).value_or(-1);
}

struct PipeAnchor {
  const char* file;
  const char* key;
  double dy, t1;  // t1 of the standard row
  // Zero in the rows for straights, where it is not looked at.
  double rad;     // elbows only
};

TEST_F(ComponentTablesDataTest, PipesAndElbowsHoldTheStandardValues) {
  const std::vector<PipeAnchor> straights = {
      {"pipdat11.dat", "DN50", 60.3, 2.9, 0},   {"pipdat11.dat", "DN80", 88.9, 3.2, 0},
      {"pipdat11.dat", "DN100", 114.3, 3.6, 0}, {"pipdat21.dat", "10", 273.1, 9.27, 0},
      {"pipdat21.dat", "2", 60.3, 3.91, 0},     {"pipdat102.dat", "DN50", 60.3, 2.0, 0},
      {"pipdat100.dat", "DN50", 60.3, 2.0, 0},  {"pipdat101.dat", "10", 273.1, 4.19, 0},
      {"pipdat101.dat", "2", 60.3, 2.77, 0},
  };
  for (const auto& a : straights) {
    SCOPED_TRACE(std::string(a.file) + " " + a.key);
    // Has to come before the search: the reader is what brings this file's rows into the list
    // searched next.
    ASSERT_TRUE(fv::read_straight_data(a.file));
    const auto* r = standard_row(fv::all_straights(), a.key);
    // Stops the test, as the pointer is used on the next lines.
    ASSERT_NE(r, nullptr) << "no standard row";
    EXPECT_EQ(num(*r, &fv::straight_all::dy), a.dy);
    EXPECT_EQ(num(*r, &fv::straight_all::t1), a.t1);
  }
  const std::vector<PipeAnchor> elbows = {
      {"pipdat12.dat", "DN50", 60.3, 2.9, 76},     {"pipdat12.dat", "DN80", 88.9, 3.2, 114.3},
      {"pipdat12.dat", "DN100", 114.3, 3.6, 152.4}, {"pipdat22.dat", "10", 273.1, 9.27, 381},
      {"pipdat22.dat", "2", 60.3, 3.91, 76.2},     {"pipdat104.dat", "DN50", 60.3, 2.0, 76},
      {"pipdat105.dat", "DN50", 60.3, 2.0, 76},
  };
  for (const auto& a : elbows) {
    SCOPED_TRACE(std::string(a.file) + " " + a.key);
    ASSERT_TRUE(fv::read_elbow_data(a.file));
    const auto* r = standard_row(fv::all_elbows(), a.key);
    ASSERT_NE(r, nullptr) << "no standard row";
    EXPECT_EQ(num(*r, &fv::elbow_all::dy), a.dy);
    EXPECT_EQ(num(*r, &fv::elbow_all::t1), a.t1);
    EXPECT_EQ(num(*r, &fv::elbow_all::rad), a.rad);
  }
}

TEST_F(ComponentTablesDataTest, FittingsAndCapsHoldTheStandardValues) {
  struct TeeAnchor {
    const char* file;
    const char* key;
    double dy, t1, c;  // equal tee: c = m
  };
  for (const TeeAnchor& a : std::vector<TeeAnchor>{{"pipdat167.dat", "DN50", 60.3, 2.9, 64},
                                                  {"pipdat167.dat", "DN100", 114.3, 3.6, 105},
                                                  {"pipdat26.dat", "2", 60.3, 3.91, 63.5},
                                                  {"pipdat26.dat", "10", 273.1, 9.27, 215.9},
                                                  {"pipdat111.dat", "DN50", 60.3, 2.0, 64},
                                                  {"pipdat112.dat", "DN50", 60.3, 2.0, 64}}) {
    SCOPED_TRACE(std::string(a.file) + " " + a.key);
    ASSERT_TRUE(fv::read_tee_data(a.file));
    const fv::tee_all* r = nullptr;
    // Looks for the same key at both d1 and d2 and for the small "s" alone as mark, unlike
    // standard_row, which takes a capital too. If several rows fit, the last one in the list is
    // used.
    for (const auto& t : fv::all_tees())
      if (t.d1 == a.key && t.d2 == a.key && t.rev1 == 0 && t.stat == "s") r = &t;
    ASSERT_NE(r, nullptr) << "no standard equal tee";
    EXPECT_EQ(num(*r, &fv::tee_all::dy), a.dy);
    EXPECT_EQ(num(*r, &fv::tee_all::t1), a.t1);
    EXPECT_EQ(num(*r, &fv::tee_all::c), a.c);
    EXPECT_EQ(num(*r, &fv::tee_all::m), a.c);
  }

  struct ReducerAnchor {
    const char* file;
    const char* big;
    const char* small;
    // dy belongs to the end named big and dy2 to the end named small, whichever of them the
    // searched row names first.
    double dy, dy2, l;
  };
  for (const ReducerAnchor& a : std::vector<ReducerAnchor>{{"pipdat13.dat", "DN80", "DN50", 88.9, 60.3, 90},
                                                          {"pipdat23.dat", "14", "10", 355.6, 273.1, 330.2},
                                                          {"pipdat23.dat", "3", "2", 88.9, 60.3, 88.9},
                                                          {"pipdat106.dat", "DN80", "DN50", 88.9, 60.3, 90},
                                                          {"pipdat109.dat", "DN80", "DN50", 88.9, 60.3, 90}}) {
    SCOPED_TRACE(std::string(a.file) + " " + a.big + " x " + a.small);
    ASSERT_TRUE(fv::read_reducer_data(a.file));
    // Either end first: the row as written and its copy with the ends swapped.
    for (const auto& [d1, d2] : {std::pair{a.big, a.small}, std::pair{a.small, a.big}}) {
      const fv::reducer_all* r = nullptr;
      for (const auto& x : fv::all_reducers())
        if (x.d1 == d1 && x.d2 == d2 && x.stat && (*x.stat == "s" || *x.stat == "S")) r = &x;
      ASSERT_NE(r, nullptr) << d1 << " x " << d2;
      // Compares the texts, not the pointers. For DN80 x DN50 the row must have dy 88.9 and dy2
      // 60.3; for DN50 x DN80 the two change places, while l stays 90 both ways.
      const bool big_first = std::string(d1) == a.big;
      EXPECT_EQ(num(*r, &fv::reducer_all::dy), big_first ? a.dy : a.dy2);
      EXPECT_EQ(num(*r, &fv::reducer_all::dy2), big_first ? a.dy2 : a.dy);
      EXPECT_EQ(num(*r, &fv::reducer_all::l), a.l);
    }
  }
  // The DN80 x DN50 reducer row, exactly as written.
  ASSERT_TRUE(fv::read_reducer_data("pipdat13.dat"));
  // Compares the whole record, whose fields are texts: a wall written "3.20" instead of "3.2"
  // would fail here though its number is the same.
  EXPECT_NE(std::find(fv::all_reducers().begin(), fv::all_reducers().end(),
                      fv::reducer_all{"DN80", "88.9", "3.2", "DN50", "60.3", "2.9", "90", "S", {}}),
            fv::all_reducers().end());

  struct CapAnchor {
    const char* file;
    const char* kind;
    const char* key;
    // Holds any of the five cap record types used below, so that one loop can look for all of them
    // in fv::all_caps().
    fv::cap_record row;  // the standard row as written
  };
  // The texts must match the files to the character: pipdat43.dat has 324 where the other caps of
  // size 300 have 323.9.
  const std::vector<CapAnchor> caps = {
      {"pipdat37.dat", "Semiphere", "DN50", fv::cap1_all{"DN50", "60.3", "2.9", "s", {}}},
      {"pipdat31.dat", "SMS 482 (DIN)", "DN50", fv::cap1_all{"DN50", "60.3", "2.9", "s", {}}},
      {"pipdat38.dat", "SMS 483", "DN50", fv::cap1_all{"DN50", "60.3", "2.9", "s", {}}},
      {"pipdat171.dat", "DIN 2617", "DN50", fv::cap1_all{"DN50", "60.3", "2.9", "s", {}}},
      {"pipdat39.dat", "SMS 895", "300", fv::cap1_all{"300", "323.9", "6.3", "s", {}}},
      {"pipdat40.dat", "Tank", "300", fv::cap2_all{"300", "323.9", "5", "32", "s", {}}},
      {"pipdat42.dat", "Flat SMS 484", "300", fv::cap3_all{"300", "323.9", "32", "8", "s", {}}},
      {"pipdat41.dat", "Plate(Tallriksgavel)", "300", fv::cap4_all{"300", "323.9", "4", "15", "32", "s", {}}},
      {"pipdat43.dat", "Cap(Kalott)", "300", fv::cap5_all{"300", "324", "4", "s", {}}},
  };
  for (const auto& a : caps) {
    SCOPED_TRACE(a.file);
    // Takes the kind along with the file, so both have to be changed together in the list above.
    // The returned keys are checked first, then the full row in the shared list.
    const auto keys = fv::read_cap_data(a.file, a.kind);
    ASSERT_TRUE(keys);
    EXPECT_TRUE(has(*keys, a.key)) << "default key " << a.key;
    EXPECT_NE(std::find(fv::all_caps().begin(), fv::all_caps().end(), a.row), fv::all_caps().end());
  }
}

// ---- keys the dialogs rely on ----

TEST_F(ComponentTablesDataTest, DefaultKeysArePresent) {
  struct Need {
    const char* file;
    std::vector<std::string> keys;
  };
  // Lists the sizes that must be on offer, not all sizes of a file; further rows in a table do no
  // harm here.
  const std::vector<Need> straights = {{"pipdat11.dat", {"DN50"}}, {"pipdat21.dat", {"10", "14"}},
                                       {"pipdat102.dat", {"DN50"}}, {"pipdat100.dat", {"DN50"}},
                                       {"pipdat101.dat", {"10"}}};
  for (const auto& n : straights) {
    const auto keys = fv::read_straight_data(n.file);
    ASSERT_TRUE(keys) << n.file;
    for (const auto& k : n.keys) EXPECT_TRUE(has(*keys, k)) << n.file << ": default key " << k;
  }
  const std::vector<Need> elbows = {{"pipdat12.dat", {"DN50"}}, {"pipdat22.dat", {"10"}},
                                    {"pipdat104.dat", {"DN50"}}, {"pipdat105.dat", {"DN50"}}};
  for (const auto& n : elbows) {
    const auto keys = fv::read_elbow_data(n.file);
    ASSERT_TRUE(keys) << n.file;
    for (const auto& k : n.keys) EXPECT_TRUE(has(*keys, k)) << n.file << ": default key " << k;
  }
  for (const char* file : {"pipdat167.dat", "pipdat111.dat", "pipdat112.dat"}) {
    // For tees the result only shows that the file was read. The sizes are looked up in
    // fv::all_tees_driver(), which the reader call has to precede.
    const auto keys = fv::read_tee_data(file);
    ASSERT_TRUE(keys) << file;
    EXPECT_TRUE(has(fv::all_tees_driver(), "DN50")) << file << ": default key DN50";
  }
}

// "pipdatxxx.dat", the Stainless ANSI name of three readers with three
// layouts, is not shipped: each reader reports it missing.
TEST_F(ComponentTablesDataTest, StainlessAnsiFittingTablesAreReportedMissing) {
  EXPECT_FALSE(fv::read_elbow_data("pipdatxxx.dat"));
  EXPECT_FALSE(fv::read_tee_data("pipdatxxx.dat"));
  EXPECT_FALSE(fv::read_reducer_data("pipdatxxx.dat"));
  const std::string path = kData + "/pipdatxxx.dat";
  // The whole log is compared, so the order of the three calls above matters and any further
  // message fails. The path in the text is the fv_data_path setting, a slash and the bare file
  // name.
  EXPECT_EQ(host::ui_log().messages, (std::vector<std::string>{"Cannot find elbow data file :\n\n" + path,
                                                               "Cannot find tee data file :\n\n" + path,
                                                               "Cannot find reducer data file :\n\n" + path}));
  // The messages were wanted here, but the fixture demands an empty log after the test, so they
  // are cleared once compared.
  host::ui_log().clear();
}

// The elbow command offers only the elbow table's keys, and the pipe run takes
// the elbow wall of the straight's wall: every straight row needs its elbow row.
TEST_F(ComponentTablesDataTest, EveryStraightSizeAndWallHasItsElbow) {
  // Pairs a straight table with the elbow table that must cover it. Of the straight tables listed
  // above, pipdat101.dat is the one without a partner here.
  const std::vector<std::pair<std::string, std::string>> pairs = {{"pipdat11.dat", "pipdat12.dat"},
                                                                  {"pipdat21.dat", "pipdat22.dat"},
                                                                  {"pipdat102.dat", "pipdat104.dat"},
                                                                  {"pipdat100.dat", "pipdat105.dat"}};
  for (const auto& [straight, elbow] : pairs) {
    SCOPED_TRACE(straight + " / " + elbow);
    const auto elbow_rows = rows_of(elbow);
    for (const auto& s : rows_of(straight)) {
      const bool found = std::any_of(elbow_rows.begin(), elbow_rows.end(), [&](const fv::TableRow& e) {
        // The length is tested before the tokens are used. Key texts must be identical, while
        // diameter and wall are compared as numbers: a straight DN50 60.3 x 2.9 needs an elbow row
        // with the same three, and a DN50 row with another wall does not count.
        return e.tokens.size() >= 3 && e.tokens[0] == s.tokens[0] && number(e.tokens[1]) == number(s.tokens[1]) &&
               number(e.tokens[2]) == number(s.tokens[2]);
      });
      if (!found)
        rule_broken(straight, s.line,
                    "no row in " + elbow + " for " + s.tokens[0] + " " + s.tokens[1] + " x " + s.tokens[2]);
    }
  }
}

// ---- flange tables (grammar G2) ----

struct FlangeFile {
  const char* file;
  // Picks the record type in fv::read_flange_data and, through the two functions below, the number
  // of columns and the place of the hole diameter.
  int code;
  // Also the marker that opens the section in the file, so it must be spelled as the file spells
  // it.
  const char* cls;
};

const std::vector<FlangeFile> kFlangeTables = {
    {"pipdat18b.dat", 1, "PN10"}, {"pipdat18c.dat", 1, "PN16"}, {"pipdat18d.dat", 1, "PN25"},
    {"pipdat18e.dat", 1, "PN40"}, {"pipdat18f.dat", 1, "PN64"}, {"pipdat18g.dat", 1, "PN100"},
    {"pipdat19b.dat", 2, "PN10"}, {"pipdat19c.dat", 2, "PN16"}, {"pipdat19d.dat", 2, "PN25"},
    {"pipdat19e.dat", 2, "PN40"}, {"pipdat19f.dat", 2, "PN64"}, {"pipdat19g.dat", 2, "PN100"},
    {"pipdat148.dat", 3, "PN10"}, {"pipdat149.dat", 3, "PN16"}, {"pipdat150.dat", 3, "PN25"},
    {"pipdat151.dat", 3, "PN40"}, {"pipdat44.dat", 4, "150"},   {"pipdat45.dat", 4, "300"},
    {"pipdat46.dat", 4, "400"},   {"pipdat47.dat", 4, "600"},   {"pipdat48.dat", 4, "900"},
    {"pipdat49.dat", 4, "1500"},  {"pipdat50.dat", 4, "2500"},  {"pipdat29a.dat", 9, "150"},
    {"pipdat29b.dat", 9, "300"},  {"pipdat29c.dat", 9, "400"},  {"pipdat29d.dat", 9, "600"},
    {"pipdat29e.dat", 9, "900"},  {"pipdat29f.dat", 9, "1500"}, {"pipdat29g.dat", 9, "2500"},
};

// Has to contain each class used in kFlangeTables, because it is how a further section heading is
// told from a row of sizes.
const std::set<std::string> kClassTexts = {"PN10", "PN16", "PN25", "PN40", "PN64", "PN100", "150",
                                           "300",  "400",  "600",  "900",  "1500", "2500"};

// One absent file is enough to make the tests that ask this skip, rather than fail, so a skipped
// result means that no flange rule was checked.
bool all_flange_files_present() {
  return std::all_of(kFlangeTables.begin(), kFlangeTables.end(),
                     [](const FlangeFile& f) { return fs::exists(path_of(f.file)); });
}

// Columns per record code: count, and the bolt-hole diameter column (from 0).
std::size_t flange_columns(int code) { return code == 1 ? 16 : code <= 3 ? 9 : code <= 8 ? 18 : 10; }
// Follows the same split by code as flange_columns, so the two change together. The hole is the
// third column from the end, 6 of 9, 15 of 18 or 7 of 10, except for code 1, where it is the
// fourth, 12 of 16.
std::size_t hole_column(int code) { return code == 1 ? 12 : code <= 3 ? 6 : code <= 8 ? 15 : 7; }

TEST_F(ComponentTablesDataTest, FlangeTablesFollowTheirRules) {
  if (!all_flange_files_present()) GTEST_SKIP() << "flange tables not all shipped yet";
  const auto din_keys = rows_of("pipdat11.dat");
  const auto ansi_keys = rows_of("pipdat21.dat");
  // Looks at the key column alone, with the exact text, so "DN50" matches "DN50" but not "50".
  auto key_in = [](const std::vector<fv::TableRow>& rows, const std::string& key) {
    return std::any_of(rows.begin(), rows.end(), [&](const fv::TableRow& r) { return r.tokens[0] == key; });
  };
  // The hole diameters allowed for the metric tables. The lookup is exact, so a hole of 17.5 is
  // refused.
  const std::set<double> ladder = {14, 18, 22, 26, 30, 33, 36, 42, 48, 56, 62};

  for (const auto& f : kFlangeTables) {
    SCOPED_TRACE(f.file);
    const auto rows = rows_of(f.file, f.cls);
    if (rows.empty()) rule_broken(f.file, 0, std::string("no section \"") + f.cls + "\"");
    // Counts the mark in the last column, which a row may leave out: code 1 accepts 15 or 16
    // tokens.
    const std::size_t n = flange_columns(f.code);
    // Codes 1 to 3 take their keys from pipdat11.dat and are held to the hole ladder; the others
    // take their keys from pipdat21.dat, and their holes need only be numbers.
    const bool metric = f.code <= 3;
    for (const auto& row : rows) {
      const auto& t = row.tokens;
      // Tested before the column count, so that a second heading is reported as what it is and not
      // as a row that is too short.
      if (kClassTexts.count(t[0])) {
        rule_broken(f.file, row.line, "a second section \"" + t[0] + "\" (one section a file)");
        continue;
      }
      if (t.size() < n - 1 || t.size() > n) {
        rule_broken(f.file, row.line, std::to_string(t.size()) + " columns, expected " + std::to_string(n));
        continue;
      }
      // Leaves out the key in column 0 and the place of the optional mark: with 16 columns,
      // indexes 1 to 14 must be numbers.
      for (std::size_t c = 1; c < n - 1 && c < t.size(); ++c)
        if (!number(t[c])) rule_broken(f.file, row.line, "column " + std::to_string(c + 1) + " \"" + t[c] + "\" is no number");
      if (!key_in(metric ? din_keys : ansi_keys, t[0]))
        rule_broken(f.file, row.line, "key " + t[0] + " is no key of " + (metric ? "pipdat11.dat" : "pipdat21.dat"));
      if (metric) {
        const auto hole = number(t[hole_column(f.code)]);
        // The hole must be a number before it is looked up. An 18, as in the DN50 row for PN25, is
        // on the ladder.
        if (!hole || !ladder.count(*hole))
          rule_broken(f.file, row.line, "hole diameter " + t[hole_column(f.code)] + " is not on the screw ladder");
      }
    }
    // The reader finds the section and offers its keys.
    const auto keys = fv::read_flange_data(f.code, f.file, f.cls);
    ASSERT_TRUE(keys);
    // Ties the reader to the raw rows: a row that gives no key of its own shows up as a smaller
    // count.
    EXPECT_EQ(keys->size(), rows.size());
  }

  // EN 1092-1 tables cover DN50..DN400 (the sizes recognised pumps offer).
  for (const char* file : {"pipdat18b.dat", "pipdat18c.dat", "pipdat18d.dat", "pipdat18e.dat", "pipdat18f.dat",
                           "pipdat18g.dat"}) {
    // Finds the class for the file name, which is also the section marker, so the names in this
    // loop must be ones listed in kFlangeTables.
    const auto& f = *std::find_if(kFlangeTables.begin(), kFlangeTables.end(),
                                  [&](const FlangeFile& x) { return std::string(x.file) == file; });
    const auto rows = rows_of(file, f.cls);
    for (const auto& s : din_keys) {
      // Cuts off the two letters of the key: "DN50" gives 50. Sizes below 50 or above 400, and
      // keys whose rest is no number, are not demanded of the flange tables.
      const auto dn = number(s.tokens[0].substr(2));
      if (dn && *dn >= 50 && *dn <= 400 && !key_in(rows, s.tokens[0]))
        rule_broken(file, 0, "no row for " + s.tokens[0]);
    }
  }
}

TEST_F(ComponentTablesDataTest, DefaultFlangeClassesHaveTables) {
  if (!all_flange_files_present()) GTEST_SKIP() << "flange tables not all shipped yet";
  for (const FlangeFile& f : std::vector<FlangeFile>{{"pipdat18d.dat", 1, "PN25"},
                                                     {"pipdat19d.dat", 2, "PN25"},
                                                     {"pipdat150.dat", 3, "PN25"},
                                                     {"pipdat46.dat", 4, "400"},
                                                     {"pipdat29c.dat", 9, "400"}}) {
    const auto keys = fv::read_flange_data(f.code, f.file, f.cls);
    ASSERT_TRUE(keys) << f.file;
    // Separate from the check above it: the file may be read and yet offer no key for the class.
    EXPECT_FALSE(keys->empty()) << f.file << ": no section " << f.cls;
  }
  // The anchor of the EN tables: DN50 PN25, D 165, K 125, 4 holes of 18.
  ASSERT_TRUE(fv::read_flange_data(1, "pipdat18d.dat", "PN25"));
  const fv::flange1_all* dn50 = nullptr;
  // The list can hold records of several flange types, so each entry is asked whether it is of the
  // type for code 1 before its key is read.
  for (const auto& r : fv::all_flanges())
    if (const auto* f = std::get_if<fv::flange1_all>(&r); f && f->d1 == "DN50") dn50 = f;
  ASSERT_NE(dn50, nullptr);
  EXPECT_EQ(num(*dn50, &fv::flange1_all::d), 165);
  EXPECT_EQ(num(*dn50, &fv::flange1_all::dh), 125);
  EXPECT_EQ(num(*dn50, &fv::flange1_all::nh), 4);
  EXPECT_EQ(num(*dn50, &fv::flange1_all::ds), 18);
}

// ---- pump tables (grammar G3) ----

TEST_F(ComponentTablesDataTest, PumpTablesFollowTheirRules) {
  const std::string pumps_file = "pump_iso_3661_dimensions.dat";
  const std::string plates_file = "pump_iso_3661_baseplate1.dat";
  // The flange files are needed as well, because the pump nozzles are looked up in them further
  // down.
  if (!fs::exists(path_of(pumps_file)) || !fs::exists(path_of(plates_file)) || !all_flange_files_present())
    GTEST_SKIP() << "pump or flange tables not all shipped yet";

  const auto plates = fv::read_pump_table(path_of(plates_file), fv::baseplate_layout());
  const auto pumps = fv::read_pump_table(path_of(pumps_file), fv::pump_dimensions_layout());
  // The pump reader's complaints about rows are taken from the output box, which the fixture does
  // not look at after a test, so each line is turned into a failure here.
  for (const auto& line : host::ui_log().output_box) ADD_FAILURE() << line;
  host::ui_log().clear();

  // Base plates 2, 3, ... 9 in this order: the dialog reads plate n from row n - 1.
  ASSERT_EQ(plates.size(), 8u);
  std::set<std::string> plate_numbers;
  for (std::size_t i = 0; i < plates.size(); ++i) {
    // Row i must hold plate i + 2: the first row plate 2, the eighth plate 9. A row out of place
    // would give the dialog another plate's sizes.
    const host::Value want(static_cast<long long>(i + 2));
    if (plates[i].values[0] != want)
      rule_broken(plates_file, plates[i].line, "base plate " + host::to_display(plates[i].values[0]) + ", expected " +
                                                   host::to_display(want));
    // Kept as text, because the motor columns of the pump table are compared with it as text.
    plate_numbers.insert(host::to_display(plates[i].values[0]));
  }

  std::vector<std::vector<fv::TableRow>> en_tables;
  // Gathered once, before the loop over the pumps, so the files are not read again for each
  // nozzle. The order is that of kFlangeTables, so table 1 in a message is the PN10 one.
  for (const auto& f : kFlangeTables)
    if (f.code == 1) en_tables.push_back(rows_of(f.file, f.cls));
  ASSERT_FALSE(pumps.empty());
  for (const auto& p : pumps) {
    // The first two columns are nozzle sizes without the letters: "50" is looked up as "DN50" and
    // must be a key in each of the gathered tables, not just in one.
    for (std::size_t c = 0; c < 2; ++c) {
      const std::string key = "DN" + p.values[c].as_text();
      for (std::size_t i = 0; i < en_tables.size(); ++i) {
        const auto& rows = en_tables[i];
        if (!std::any_of(rows.begin(), rows.end(), [&](const fv::TableRow& r) { return r.tokens[0] == key; }))
          rule_broken(pumps_file, p.line, "nozzle " + key + " is no key of EN 1092-1 table " + std::to_string(i + 1));
      }
    }
    // Columns 3 to 20 hold either "-" for no plate or the number of a plate found in the base
    // plate table; column 2 is not checked here.
    for (std::size_t c = 3; c < 21; ++c) {
      const std::string& cell = p.values[c].as_text();
      if (cell != "-" && !plate_numbers.count(cell))
        rule_broken(pumps_file, p.line, "motor column " + std::to_string(c + 1) + " \"" + cell + "\" is no base plate");
    }
  }
}

}  // namespace

// The screw-and-nut tables of the screw package: every size of the hole ladder,
// pitches of the standards, lengths ascending per size.
TEST_F(ComponentTablesDataTest, ScrewAndNutTablesCoverTheLadder) {
  // Lies outside kData, so the full path is built here. A failure still names the file as
  // data/din931.dat, which is its place below the screws directory.
  const std::string dir = std::string(FV_SOURCE_INSTALL_DIR) + "/screws/data/";
  struct ScrewFile {
    const char* file;
    // An exact count: these tables have no optional last column.
    std::size_t columns;
    bool has_length;
  };
  const std::vector<ScrewFile> files = {{"din2510.dat", 10, true}, {"din931.dat", 7, true}, {"din934.dat", 4, false}};
  // The screw ladder's sizes and those of the ASME classes' inch holes (M36, M42, M48).
  const std::map<int, double> pitch = {{12, 1.75}, {16, 2}, {20, 2.5}, {24, 3},   {27, 3},  {30, 3.5}, {33, 3.5},
                                       {36, 4},    {39, 4}, {42, 4.5}, {45, 4.5}, {48, 5},  {52, 5},   {56, 5.5}};
  for (const auto& f : files) {
    const auto rows = fv::read_table_rows(dir + f.file, "VOID");
    // Remembers the last length for each size, so rows of different sizes may be mixed. It starts
    // empty for each file.
    std::map<int, double> last_length;
    for (const auto& row : rows) {
      const auto& t = row.tokens;
      if (t.size() != f.columns) {
        rule_broken(f.file, row.line, std::to_string(t.size()) + " columns, expected " + std::to_string(f.columns));
        continue;
      }
      // Starts at column 0, so the size itself must be a positive number too.
      for (std::size_t c = 0; c < t.size(); ++c)
        if (!number(t[c]) || !(*number(t[c]) > 0)) rule_broken(f.file, row.line, "column " + std::to_string(c + 1) + " is no positive number");
      const auto size = number(t[0]);
      const auto p = number(t[1]);
      // The size and the pitch are used as numbers from here on; a row without them has been
      // reported above.
      if (!size || !p) continue;
      const int m = static_cast<int>(*size);
      // The pitch must equal the listed one exactly: an M16 row with 1.5 is reported, because the
      // list has 2.
      auto it = pitch.find(m);
      if (it == pitch.end()) rule_broken(f.file, row.line, "size M" + t[0] + " is not on the screw ladder");
      else if (*p != it->second) rule_broken(f.file, row.line, "pitch " + t[1] + " is not the standard's for M" + t[0]);
      if (f.has_length) {
        const double len = *number(t[2]);
        // The first row of a size has nothing to compare with. After that a length must grow, so
        // 50 followed by 50 is reported just as 50 followed by 45 is.
        if (last_length.count(m) && !(len > last_length[m])) rule_broken(f.file, row.line, "lengths not ascending");
        last_length[m] = len;
      }
    }
    std::set<int> sizes;
    // Goes over all rows again, including those skipped for their column count, so a malformed row
    // is not reported a second time as a missing size.
    for (const auto& row : rows)
      if (auto s = number(row.tokens[0])) sizes.insert(static_cast<int>(*s));
    // The other half of the ladder check: above, no size outside the list was allowed; here no
    // size of the list may be absent from any of the three files.
    for (const auto& [m, unused] : pitch)
      if (!sizes.count(m)) rule_broken(f.file, 0, "no row for M" + std::to_string(m));
  }
  // Anchors: DIN 931 M16 s 24, k 10 and M42 s 65, k 26; DIN 934 M16 m 13, s 24, M20 m 16, s 30, M36 m 29, s 55,
  // M48 m 38, s 75.
  const auto nuts = fv::read_table_rows(dir + "din934.dat", "VOID");
  // Returns columns 2 and 3 of the first row for the size, which the checks below expect to be the
  // height m and the width s.
  auto nut = [&](const char* m) {
    for (const auto& r : nuts)
      if (r.tokens[0] == m) return std::make_pair(*number(r.tokens[2]), *number(r.tokens[3]));
    // A size that is not found gives zeros, which match none of the expected pairs, so the
    // comparison fails by itself.
    return std::make_pair(0.0, 0.0);
  };
  EXPECT_EQ(nut("16"), std::make_pair(13.0, 24.0));
  EXPECT_EQ(nut("20"), std::make_pair(16.0, 30.0));
  EXPECT_EQ(nut("36"), std::make_pair(29.0, 55.0));
  EXPECT_EQ(nut("48"), std::make_pair(38.0, 75.0));
  for (const auto& [m, s, k] : {std::tuple{"16", 24.0, 10.0}, std::tuple{"42", 65.0, 26.0}}) {
    // Without this flag a size missing from the file would pass, since the checks inside the loop
    // would never run.
    bool found = false;
    // Does not stop at the first match: a size has a row for each length, and all of them must
    // have the same s in column 4 and k in column 5, for M16 24 and 10.
    for (const auto& r : fv::read_table_rows(dir + "din931.dat", "VOID"))
      if (r.tokens[0] == m) {
        found = true;
        EXPECT_EQ(*number(r.tokens[4]), s) << m;
        EXPECT_EQ(*number(r.tokens[5]), k) << m;
      }
    EXPECT_TRUE(found) << m;
  }
}
