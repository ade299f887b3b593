// Logical and display tables: creation and replacement, rows, cells, the two
// selection forms and the journal's selection setter.
#include <gtest/gtest.h>

#include "host/error.hpp"
#include "host/tables.hpp"

using namespace host;

namespace {

Value kw(const char* k) { return Value::kw(k); }

LogicalTableSpec color_layout() {
  LogicalTableSpec s;
  s.columns = {kw("from"), kw("to"), kw("r"), kw("g"), kw("b")};
  s.column_names = {"From", "To", "R", "G", "B"};
  s.key_columns = {kw("from")};
  s.types = {kw("string"), kw("string"), kw("number"), kw("number"), kw("number")};
  s.units = List(5, Value());
  return s;
}

DisplayTableSpec display_spec(SelectionMode mode) {
  DisplayTableSpec d;
  d.title = "Temperature Color Table";
  d.logical_table = "T";
  d.selection_mode = mode;
  d.columns = {kw("from"), kw("to")};
  d.apply_columns = {kw("from")};
  d.apply_action = kw("default");
  return d;
}

class TablesTest : public ::testing::Test {
protected:
  void SetUp() override {
    reset_tables();
    oli::sd_create_logical_table("T", color_layout());
    oli::sd_insert_logical_table_row("T", {"0", "50", 0, 0, 255});
    oli::sd_insert_logical_table_row("T", {"51", "100", 0, 200, 0});
  }
  void TearDown() override { reset_tables(); }
};

}  // namespace

TEST_F(TablesTest, RowsAndCellsInInsertionOrder) {
  EXPECT_EQ(oli::sd_get_logical_table_number_of_rows("T"), Value(2));
  EXPECT_EQ(oli::sd_read_logical_table_cell("T", 0, kw("to")), Value("50"));
  EXPECT_EQ(oli::sd_read_logical_table_cell("T", 1, kw("g"), kw("internal")), Value(200));
  // Unknown table, row or column: nil, no error.
  EXPECT_EQ(oli::sd_read_logical_table_cell("T", 2, kw("g")), Value());
  EXPECT_EQ(oli::sd_read_logical_table_cell("T", -1, kw("g")), Value());
  EXPECT_EQ(oli::sd_read_logical_table_cell("T", 0, kw("x")), Value());
  EXPECT_EQ(oli::sd_read_logical_table_cell("U", 0, kw("g")), Value());
  EXPECT_EQ(oli::sd_get_logical_table_number_of_rows("U"), Value());
  EXPECT_THROW(oli::sd_read_logical_table_cell("T", 0, kw("g"), kw("mm")), HostError);
}

TEST_F(TablesTest, ARowThatDoesNotFitIsRefusedWhole) {
  struct Case {
    const char* what;
    List row;
  } cases[] = {
      {"too few values", {"0", "50", 0, 0}},
      {"too many values", {"0", "50", 0, 0, 255, 1}},
      {"text in a number column", {"0", "50", "x", 0, 255}},
      {"number in a text column", {0, "50", 0, 0, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(oli::sd_insert_logical_table_row("T", c.row), HostError) << c.what;
  }
  EXPECT_EQ(oli::sd_get_logical_table_number_of_rows("T"), Value(2));
  EXPECT_THROW(oli::sd_insert_logical_table_row("T", {"0", "50", 0, 0, 255}, kw("top")), HostError);
  EXPECT_THROW(oli::sd_insert_logical_table_row("U", {"0"}), HostError);
}

TEST_F(TablesTest, BadTableDefinitionsAreErrors) {
  auto layout = color_layout();
  layout.columns[1] = Value("to");  // not a keyword
  EXPECT_THROW(oli::sd_create_logical_table("X", layout), HostError);
  layout = color_layout();
  layout.types.pop_back();
  EXPECT_THROW(oli::sd_create_logical_table("X", layout), HostError);
  layout = color_layout();
  layout.key_columns = {kw("nope")};
  EXPECT_THROW(oli::sd_create_logical_table("X", layout), HostError);
  EXPECT_EQ(tables().logical("X"), nullptr);
  auto d = display_spec(SelectionMode::SingleRow);
  d.logical_table = "X";
  EXPECT_THROW(oli::sd_create_display_table("D", d), HostError);
  d = display_spec(SelectionMode::SingleRow);
  d.columns = {kw("nope")};
  EXPECT_THROW(oli::sd_create_display_table("D", d), HostError);
}

TEST_F(TablesTest, SingleRowSelectionGivesTheIndexAndTheWholeRow) {
  oli::sd_create_display_table("D", display_spec(SelectionMode::SingleRow));
  const DisplayTable* d = tables().display("D");
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->shown);
  EXPECT_EQ(oli::sd_get_display_table_selection("D", kw("internal")), Value());

  EXPECT_EQ(set_display_table_selection("D", 1, 1), "");  // the column is ignored
  EXPECT_EQ(oli::sd_get_display_table_selection("D", kw("internal")),
            Value(List{1, List{kw("from"), "51", kw("to"), "100", kw("r"), 0, kw("g"), 200, kw("b"), 0}}));

  EXPECT_EQ(oli::sd_reset_display_table_selection("D", false, true), Value(true));
  EXPECT_EQ(oli::sd_get_display_table_selection("D"), Value());

  EXPECT_EQ(oli::sd_show_display_table("D", List{"WIDGET", kw("rightcenter"), -50, 0}), Value(true));
  EXPECT_TRUE(d->shown);
  EXPECT_EQ(oli::sd_hide_display_table("D"), Value(true));
  EXPECT_FALSE(d->shown);
  EXPECT_EQ(oli::sd_show_display_table("Nope"), Value());
}

TEST_F(TablesTest, SingleCellSelectionGivesRowColumnAndText) {
  oli::sd_create_display_table("D", display_spec(SelectionMode::SingleCell));
  EXPECT_EQ(set_display_table_selection("D", 0, 1), "");
  EXPECT_EQ(oli::sd_get_display_table_selection("D"), Value(List{0, kw("to"), "50"}));
  // Clearing only the column leaves no cell selected.
  oli::sd_reset_display_table_selection("D", true, false);
  EXPECT_EQ(oli::sd_get_display_table_selection("D"), Value());
}

TEST_F(TablesTest, TheJournalsSelectionIsCheckedAndAFailedOneChangesNothing) {
  oli::sd_create_display_table("R", display_spec(SelectionMode::SingleRow));
  oli::sd_create_display_table("C", display_spec(SelectionMode::SingleCell));
  ASSERT_EQ(set_display_table_selection("R", 0), "");
  ASSERT_EQ(set_display_table_selection("C", 1, 0), "");
  struct Case {
    const char* table;
    std::int64_t row;
    std::optional<std::int64_t> col;
    const char* error;
  } cases[] = {
      {"Nope", 0, {}, "No display table 'Nope'"},
      {"R", 2, {}, "has no row 2 (rows: 2)"},
      {"R", -1, {}, "has no row -1"},
      {"C", 0, {}, "give a column"},
      {"C", 0, 2, "has no column 2 (columns: 2)"},
  };
  for (const auto& c : cases) {
    std::string err = set_display_table_selection(c.table, c.row, c.col);
    EXPECT_NE(err.find(c.error), std::string::npos) << c.table << " " << c.row << ": " << err;
  }
  EXPECT_EQ(tables().display("R")->selected_row, std::optional<std::size_t>(0));
  EXPECT_EQ(oli::sd_get_display_table_selection("C"), Value(List{1, kw("from"), "51"}));
}

TEST_F(TablesTest, ReplacingTheLogicalTableEmptiesItAndClearsSelections) {
  oli::sd_create_display_table("D", display_spec(SelectionMode::SingleRow));
  ASSERT_EQ(set_display_table_selection("D", 1), "");
  oli::sd_create_logical_table("T", color_layout());
  EXPECT_EQ(oli::sd_get_logical_table_number_of_rows("T"), Value(0));
  EXPECT_EQ(tables().logical_tables().size(), 1u);
  EXPECT_EQ(oli::sd_get_display_table_selection("D"), Value());
  // A selection beyond the new rows is refused.
  EXPECT_NE(set_display_table_selection("D", 1), "");
}
