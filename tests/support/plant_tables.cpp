/*
 * Turns text tables under the install directory's data folder into one Tables value, built on the
 * first call of tables() and shared by reference from then on. Tables with titled columns go
 * through read_table, which hands back rows keyed by title; the pump files are split at commas and
 * read by position. A file that cannot be opened throws, so a plant is not generated from a partly
 * filled Tables.
 */
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/session.hpp"
#include "support/plant_parts.hpp"

namespace generated_plants::plan {

namespace {

// The rows of a shipped table below its marker line and title line, each
// field by its column title.
using Row = std::map<std::string, std::string>;

// The marker must be the whole line, and the first non-blank line after it gives the titles. If
// the marker does not occur, the result is empty and nothing throws.
std::vector<Row> read_table(const std::string& file, const std::string& marker) {
  std::ifstream in(host::default_install_dir() + "/data/" + file);
  if (!in) throw std::runtime_error("generated plants: cannot read " + file);
  std::vector<Row> rows;
  std::vector<std::string> titles;
  bool below = false;
  for (std::string line; std::getline(in, line);) {
    if (!below) {
      if (line == marker) below = true;
      continue;
    }
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.empty()) continue;
    if (titles.empty()) {
      titles = f;
      continue;
    }
    Row r;
    // A row shorter than the titles lacks its last columns, which is why callers test count()
    // before reading some of them; surplus fields are dropped.
    for (std::size_t i = 0; i < f.size() && i < titles.size(); ++i) r[titles[i]] = f[i];
    rows.push_back(r);
  }
  return rows;
}

// Throws when the row lacks the column or its text does not start with a number.
double number(const Row& r, const std::string& column) { return std::stod(r.at(column)); }
bool standard(const Row& r) {
  const auto it = r.find("STAT");
  return it != r.end() && (it->second == "s" || it->second == "S");
}

PipeType pipe_type(const std::string& name, const std::string& pipes, const std::string& elbows,
                   const std::string& tees, const std::string& reducers, bool flanges) {
  PipeType t;
  t.name = name;
  t.has_flanges = flanges;
  // Tables joining two sizes use the same title with 1 or 2 appended, such as DN1 and DN2.
  const std::string key_column = name == "ANSI" ? "NPS" : "DN";
  std::map<std::string, double> radius;
  // Elbows are read before pipes because a size is kept only if a standard elbow gives its radius.
  for (const Row& r : read_table(elbows, "VOID"))
    if (standard(r)) radius[r.at(key_column)] = number(r, "R");
  for (const Row& r : read_table(pipes, "VOID"))
    if (standard(r) && radius.count(r.at(key_column)))
      t.sizes.push_back({r.at(key_column), number(r, "OD"), radius.at(r.at(key_column))});
  for (const Row& r : read_table(tees, "VOID"))
    if (standard(r) && r.count("C"))
      t.tees[{r.at(key_column + "1"), r.at(key_column + "2")}] = {number(r, "C"), number(r, "M")};
  for (const Row& r : read_table(reducers, "VOID"))
    if (standard(r) && r.count("L")) t.reducers[{r.at(key_column + "1"), r.at(key_column + "2")}] = number(r, "L");
  return t;
}

}  // namespace

const Tables& tables() {
  static const Tables t = [] {
    Tables t;
    // DIN has to stay at index 0: Supports::sloped_line takes types[0] as DIN.
    t.types.push_back(pipe_type("DIN", "pipdat11.dat", "pipdat12.dat", "pipdat167.dat", "pipdat13.dat", true));
    t.types.push_back(
        pipe_type("Stainless Metric", "pipdat102.dat", "pipdat104.dat", "pipdat111.dat", "pipdat106.dat", false));
    t.types.push_back(
        pipe_type("Stainless ISO", "pipdat100.dat", "pipdat105.dat", "pipdat112.dat", "pipdat109.dat", false));
    const std::map<std::string, std::string> classes{
        {"PN16", "pipdat18c.dat"}, {"PN25", "pipdat18d.dat"}, {"PN40", "pipdat18e.dat"}};
    // In these files the marker line is the class name itself.
    for (const auto& [pclass, file] : classes)
      for (const Row& r : read_table(file, pclass))
        t.flanges[pclass][r.at("d1")] = {number(r, "dy"), number(r, "t1"), number(r, "d"), number(r, "dt"),
                                         number(r, "h")};
    const std::map<std::string, std::string> caps{{"DIN 2617", "pipdat171.dat"},
                                                  {"Semiphere", "pipdat37.dat"},
                                                  {"SMS 482 (DIN)", "pipdat31.dat"},
                                                  {"SMS 483", "pipdat38.dat"}};
    // A Row is sorted by title, so begin() is the column whose title sorts first, wherever it
    // stands in the file.
    for (const auto& [cap, file] : caps)
      for (const Row& r : read_table(file, "VOID")) t.caps[cap].insert(r.begin()->second);
    auto comma_rows = [](const std::string& file) {
      std::ifstream in(host::default_install_dir() + "/data/" + file);
      if (!in) throw std::runtime_error("generated plants: cannot read " + file);
      std::vector<std::vector<std::string>> rows;
      for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string w; std::getline(s, w, ',');) f.push_back(w);
        rows.push_back(f);
      }
      return rows;
    };
    for (const auto& f : comma_rows("pump_iso_3661_baseplate1.dat")) t.plate_length[std::stoi(f[0])] = std::stod(f[1]);
    int row = 0;
    for (const auto& f : comma_rows("pump_iso_3661_dimensions.dat")) {
      PumpRow p;
      // Counts data lines from 0; blank lines and # lines do not advance it.
      p.row = row++;
      p.suction = "DN" + f[0];
      p.discharge = "DN" + f[1];
      // Columns 3 to 20 hold base plate numbers, with "-" where there is none. The indexing is
      // unchecked, so each line needs at least 25 fields.
      for (int c = 3; c <= 20; ++c)
        if (f[static_cast<std::size_t>(c)] != "-") p.motors.push_back({c, std::stoi(f[static_cast<std::size_t>(c)])});
      p.h = std::stod(f[21]), p.a1 = std::stod(f[22]), p.h2 = std::stod(f[23]), p.a2 = std::stod(f[24]);
      t.pumps.push_back(p);
    }
    return t;
  }();
  return t;
}

// The pointers lead into type.sizes, so the type must outlive them and its sizes stay unchanged.
std::vector<const PipeSize*> sizes_of(const PipeType& type) {
  std::vector<const PipeSize*> out;
  for (const PipeSize& s : type.sizes)
    if (s.od >= 30 && s.od <= 230) out.push_back(&s);
  return out;
}

}  // namespace generated_plants::plan
