#include "fv/pump_tables.hpp"

#include <array>

#include "fv/table_cache.hpp"
#include "host/files.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/text.hpp"
#include "host/ui.hpp"

namespace fv {

namespace {

constexpr std::array<PumpColumn, 25> kPumpColumns{{
    {"dn1", "DN1", false},   {"dn2", "DN2", false},   {"dia", "DiA", false},   {"71m", "71 M", false},
    {"80m", "80 M", false},  {"90S", "90 S", false},  {"90L", "90 L", false},  {"100L", "100 L", false},
    {"112L", "112 L", false}, {"132L", "132 L", false}, {"132m", "132 M", false}, {"160m", "160 M", false},
    {"160L", "160 L", false}, {"180m", "180 M", false}, {"180L", "180 L", false}, {"200L", "200 L", false},
    {"225S", "225 S", false}, {"225m", "225 M", false}, {"250m", "250 M", false}, {"280S", "280 S", false},
    {"280m", "280 M", false}, {"hmax", "HMAX", true},  {"a", "A1", true},       {"h2", "H2", true},
    {"a1", "A2", true},
}};

constexpr std::array<PumpColumn, 10> kBaseplateColumns{{
    {"size", "Size", true},
    {"l1", "L1", true},
    {"l2", "L2", true},
    {"l3", "L3", true},
    {"l4", "L4", true},
    {"b1", "B1", true},
    {"b2", "B2", true},
    {"b3", "B3", true},
    {"hmax", "hmax", true},
    {"screwd", "screwd", false},
}};

const PumpTableLayout kPumpLayout{kPumpColumns, "Error in file '~a' - Line Nr. ~a - 25 values expected !"};
const PumpTableLayout kBaseplateLayout{kBaseplateColumns, "Error in file '~a' - Line Nr. ~a - 10 values expected !"};

}  // namespace

const PumpTableLayout& pump_dimensions_layout() { return kPumpLayout; }
const PumpTableLayout& baseplate_layout() { return kBaseplateLayout; }

namespace {

// A pump table as parsed: its rows and the refusals of the lines left out.
struct ParsedPumpTable {
  std::vector<PumpTableRow> rows;
  std::vector<std::string> refusals;
};

ParsedPumpTable parse_pump_table(host::LineReader& in, const std::string& path, const PumpTableLayout& layout) {
  ParsedPumpTable out;
  std::string raw;
  while (in.read_line(raw)) {
    std::string_view line(raw);
    if (!line.empty() && line.front() == '\r') line.remove_prefix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string text = oli::sd_string_trim(line);
    if (text.empty() || text.front() == '#') continue;
    if (const auto hash = text.find('#'); hash != std::string::npos) text = oli::sd_string_trim(text.substr(0, hash));

    const auto fields = oli::sd_string_split(text, ",");
    const host::Value line_no(static_cast<long long>(in.line_number()));
    if (fields.size() != layout.columns.size()) {
      out.refusals.push_back(host::format(layout.count_message, {host::Value(path), line_no}));
      continue;
    }
    PumpTableRow row;
    row.line = in.line_number();
    row.values.reserve(fields.size());
    bool ok = true;
    for (std::size_t i = 0; i < fields.size() && ok; ++i) {
      if (!layout.columns[i].number) {
        row.values.emplace_back(fields[i]);
      } else if (auto n = host::parse_number(fields[i])) {
        row.values.push_back(std::move(*n));
      } else {
        out.refusals.push_back(host::format("Error in file '~a' - Line Nr. ~a - ~a is not a number !",
                                            {host::Value(path), line_no, host::Value(layout.columns[i].title)}));
        ok = false;
      }
    }
    if (ok) out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace

std::vector<PumpTableRow> read_pump_table(const std::string& path, const PumpTableLayout& layout) {
  const auto parsed = parsed_table<ParsedPumpTable>(
      path, layout.count_message, [&](host::LineReader& in) { return parse_pump_table(in, path, layout); });
  for (const std::string& r : parsed->refusals) host::display_refusal(r);
  return parsed->rows;
}

}  // namespace fv
