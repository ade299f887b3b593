// The stress-analysis input file: its fixed head, the coordinate-difference
// text of a to-node record, number texts, and the checked atomic append of a
// stage.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/format.hpp"
#include "host/text.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "stresslink.hpp"

namespace stresslink {

// The size and the number of entries must agree. With fewer entries the rest would be null
// pointers, which start_file would turn into strings.
const char* const kHead[25] = {
    "Fluvane Import Test",
    "",
    "OPTIONS",
    "HGRA,EUROPEAN,SI,Z",
    "MATERIAL",
    "M1,7750,0.300,1.00",
    "M1,20,210000,12.00E-6,147.0",
    "M1,50,208125,12.00E-6,145.0",
    "M1,75,206562,12.00E-6,143.0",
    "M1,100,205000,12.00E-6,142.0",
    "M1,125,202500,12.25E-6,140.0",
    "M1,150,200000,12.50E-6,137.0",
    "M1,175,197500,12.75E-6,134.0",
    "M1,200,195000,13.00E-6,128.0",
    "M1,225,192500,13.12E-6,121.0",
    "M1,250,190000,13.25E-6,111.0",
    "M1,275,187500,13.38E-6,105.0",
    "M1,300,185000,13.50E-6,98.00",
    "M1,325,182500,13.62E-6,92.00",
    "M1,350,180000,13.75E-6,88.00",
    "M1,375,177500,13.87E-6,85.00",
    "M1,400,175000,14.00E-6,82.00",
    "M1,425,172500,14.12E-6,75.00",
    "M1,450,170000,14.25E-6,50.00",
    "M1,475,167500,14.37E-6,31.00",
};

// The ending is compared without regard to case and the typed spelling is kept: "Line.MBF" stays
// as it is, "line" becomes "line.mbf", and an empty name stays empty.
std::string file_name_for(const std::string& typed) {
  if (typed.empty()) return {};
  std::string lower = typed;
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII letters,
  // hence the cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".mbf") == 0) return typed;
  return typed + ".mbf";
}

// Measured numbers are snapped first: the file is the same wherever the plant stands.
std::string num_text(const Value& v) { return host::to_display(v.is_real() ? Value(host::snap_measured(v.as_real())) : v); }
std::string num_text(double d) { return host::to_display(Value(host::snap_measured(d))); }

// Halves go to the even integer (the default rounding mode of nearbyint).
long long round_even(double v) { return static_cast<long long>(std::nearbyint(host::snap_measured(v))); }

// Writes only the axes that changed: going from (10,20,50) to (110,20,0) gives "X100,Z-50". An
// empty result means that both points share a node, and callers must treat that as zero length.
std::string get_next_line(double x, double y, double z, double lx, double ly, double lz) {
  const double now[3] = {x, y, z};
  const double last[3] = {lx, ly, lz};
  const char axis[3] = {'X', 'Y', 'Z'};
  std::string out;
  for (int i = 0; i < 3; ++i) {
    // Differences within 0.999 are dropped before rounding; 0.6 would otherwise become a step of
    // 1.
    if (oli::sd_num_equal_p(now[i], last[i], 0.999)) continue;
    const long long d = round_even(now[i] - last[i]);
    if (d == 0) continue;
    if (!out.empty()) out += ',';
    out += axis[i];
    out += std::to_string(d);
  }
  return out;
}

void zero_length(bool lost) {
  const char* const text = "Zero length pipe found ! Cannot continue !";
  // A second support at a node goes on the node as data; an element's own record (a bend, a valve) is lost.
  if (lost)
    host::show_refusal(text);
  else
    host::show_warning(text);
}

std::string fmt(const std::string& control, const host::List& args) { return host::format(control, args); }

// Text and owner grow together, one out_parts entry for each line. A line break inside text would
// shift every later line against its part.
void line(ExportState& s, const std::string& text) {
  s.out += text;
  s.out += '\n';
  s.out_parts.push_back(s.writing);
}

// Writes the head straight to the file and discards any records still waiting in the buffer. The
// bookkeeping is updated after the write, so an exception there leaves file_parts and file_started
// unchanged.
void start_file(ExportState& s) {
  s.out.clear();
  s.out_parts.clear();
  for (const char* l : kHead) line(s, l);
  const std::string text = std::move(s.out);
  s.out.clear();
  host::write_file_atomic(s.filename, text);
  s.file_parts = std::move(s.out_parts);
  s.out_parts.clear();
  s.file_started = true;
}

namespace {

// A closing line break adds no empty line: "a\nb\n" and "a\nb" both give two lines. Empty lines in
// between are kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    out.push_back(text.substr(from, at - from));
  if (from < text.size()) out.push_back(text.substr(from));
  return out;
}

}  // namespace

// Joins the file and the buffered records, checks the whole and replaces the file in one step.
// False means that the check failed and the file is untouched; the buffer is emptied all the same,
// so the caller has to restore its own copy of the state.
bool append_stage(ExportState& s) {
  if (s.out.empty()) return true;
  std::string text;
  {
    // Binary mode keeps line ends as they are, and the block closes the stream before the file is
    // replaced.
    std::ifstream in(s.filename, std::ios::binary);
    if (!in) {
      s.out.clear();
      s.out_parts.clear();
      throw host::HostError("Cannot read " + s.filename);
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  text += s.out;
  s.out.clear();
  const std::vector<std::string> lines = lines_of(text);
  // Lines the file gained from elsewhere stand for no part of ours.
  std::vector<Value> parts(lines.size() - std::min(lines.size(), s.file_parts.size() + s.out_parts.size()));
  // With 30 lines, 25 known and 3 new, two empty parts come first and the known ones line up with
  // the last 28 lines.
  parts.insert(parts.end(), s.file_parts.begin(), s.file_parts.end());
  parts.insert(parts.end(), s.out_parts.begin(), s.out_parts.end());
  s.out_parts.clear();
  // If the file has become shorter, the surplus is cut, so that check_layout gets one part for
  // each line.
  parts.resize(lines.size());
  const std::vector<std::string> faults = check_layout(lines, parts);
  if (!faults.empty()) {
    std::vector<std::string> details{"*** Error: The layout fails its check and is not written:"};
    for (const auto& f : faults) details.push_back("***        " + f);
    host::show_refusal_with_lines("The layout fails its check and is not written ! See the output box.", details);
    return false;
  }
  host::write_file_atomic(s.filename, text);
  s.file_parts = std::move(parts);
  return true;
}

}  // namespace stresslink
