// The check of the layout before it reaches the file: the records read back
// as the pipe-stress program reads them (nodes placed by absolute coordinates
// or by differences from the node before, each element with the section named
// last), and the structure they describe must hold together.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

#include "host/format.hpp"
#include "host/tree.hpp"
#include "stresslink.hpp"

namespace stresslink {

namespace {

using Grid = std::tuple<long long, long long, long long>;  // a node's whole millimetres

struct Node {
  Grid at;
  std::size_t line;
  bool frame;  // placed by a rigid leg (a pump's frame): no pipe node
  int block;   // the LAYOUT block: each entry of the assembly lays the plant out afresh
};

struct Element {
  long long from, to;
  std::size_t line;
  bool pipe;
};

// The fields of a record; commas inside parentheses belong to their field.
std::vector<std::string> fields_of(const std::string& record) {
  std::vector<std::string> out(1);
  int depth = 0;
  for (char c : record) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::optional<long long> integer(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || !(std::isdigit(static_cast<unsigned char>(text.back())))) return std::nullopt;
  return v;
}

// A coordinate field "X12" (axis 0), "Y-3" (1), "Z40" (2).
std::optional<std::pair<int, long long>> coordinate(const std::string& field) {
  if (field.size() < 2 || (field[0] != 'X' && field[0] != 'Y' && field[0] != 'Z')) return std::nullopt;
  const auto v = integer(field.substr(1));
  if (!v) return std::nullopt;
  return std::make_pair(field[0] - 'X', *v);
}

std::string show(const Grid& g) {
  return "X" + std::to_string(std::get<0>(g)) + ",Y" + std::to_string(std::get<1>(g)) + ",Z" +
         std::to_string(std::get<2>(g));
}

struct Size {
  double od = 0, wall = 0;
};

std::optional<double> mark_number(const Value& part, const char* key) {
  const Value v = oli::sd_inq_item_attribute(part, "FV_INFO", key);
  return v.is_number() ? std::optional<double>(v.as_number()) : std::nullopt;
}

// The sizes a pipe element of the part is read with: a straight's or elbow's,
// either end of a tee. None for parts whose records carry their own data
// (reducers, caps, valves, flanges, pumps).
std::vector<Size> pipe_sizes(const Value& part) {
  const std::string k = kind_of(part);
  std::vector<Size> out;
  const auto add = [&](const char* od, const char* wall) {
    const auto d = mark_number(part, od), t = mark_number(part, wall);
    if (d && t) out.push_back({*d, *t});
  };
  if (k == "STRAIGHT" || k == "ELBOW") add("Dy", "t");
  if (k == "TEE") {
    add("Dy1", "t1");
    add("Dy2", "t2");
  }
  return out;
}

bool same_size(const Size& a, const Size& b) { return std::abs(a.od - b.od) <= 0.1 && std::abs(a.wall - b.wall) <= 0.1; }

std::string show(const Size& z) { return host::shown_length(z.od) + " x " + host::shown_length(z.wall); }

struct Reader {
  const std::vector<std::string>& lines;
  const std::vector<Value>& parts;
  std::map<long long, Node> nodes;
  std::vector<Element> elements;
  std::vector<std::string> faults;
  int block = 0;
  std::map<std::string, Size> sections;  // the PIPE rows of the block
  std::string read_with;                 // the section named last in the block's layout

  // A pipe element is read with the section named last: it must be one of its
  // part's size where the block has one (a size without one is reported as it is met).
  void section_of_element(long long n, std::size_t line) {
    if (line >= parts.size() || parts[line].is_nil()) return;
    const std::vector<Size> own = pipe_sizes(parts[line]);
    bool known = false;
    for (const Size& z : own)
      for (const auto& [name, row] : sections)
        if (same_size(z, row)) {
          if (name == read_with) return;
          known = true;
        }
    if (!known) return;
    const auto it = sections.find(read_with);
    faults.push_back(host::format("the element to node ~a~a is read with ~a, not with its own size ~a",
                                  {Value(n), Value(who(line)),
                                   Value(it == sections.end() ? std::string("no section")
                                                              : "section " + read_with + " (" + show(it->second) + ")"),
                                   Value(show(own.front()))}));
  }

  std::string who(std::size_t line) const {
    return line < parts.size() && !parts[line].is_nil() ? " ('" + part_name(parts[line]) + "')" : std::string();
  }
  std::string node_text(long long n) const {
    auto it = nodes.find(n);
    return "node " + std::to_string(n) + (it == nodes.end() ? std::string() : who(it->second.line));
  }

  void define(long long n, const Grid& at, std::size_t line, bool frame) {
    if (nodes.count(n)) {
      faults.push_back(host::format("~a is written twice: '~a'", {Value(node_text(n)), Value(lines[line])}));
      return;
    }
    nodes[n] = {at, line, frame, block};
  }

  bool defined(long long n, std::size_t line) {
    if (nodes.count(n)) return true;
    faults.push_back(host::format("'~a'~a names node ~a, which no record before it places",
                                  {Value(lines[line]), Value(who(line)), Value(n)}));
    return false;
  }

  void read() {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    bool layout = false, rows = false;
    bool placed = false;  // the chain stands at a node: current
    long long current = 0;
    std::size_t previous = kNone;  // the element the chain arrived by
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l == "PIPE") sections.clear();
      if (l == "PIPE" || l == "LOADS") {
        rows = l == "PIPE";
        layout = false;
        continue;
      }
      if (l == "LAYOUT") {
        ++block;
        layout = true;
        rows = false;
        placed = false;
        previous = kNone;
        read_with.clear();
      }
      if (rows) {
        const auto f = fields_of(l);
        if (f.size() > 2) sections[f[0]] = {std::strtod(f[1].c_str(), nullptr), std::strtod(f[2].c_str(), nullptr)};
        continue;
      }
      if (!layout || l == "LAYOUT" || l.empty()) continue;
      const auto f = fields_of(l);
      if (l[0] == 'F' || l[0] == 'T')
        for (std::size_t k = 1; k < f.size(); ++k)
          if (f[k].size() > 1 && f[k][0] == 'P' && sections.count(f[k].substr(1))) read_with = f[k].substr(1);
      const auto n = integer(f[0].substr(1));
      if (!n || (l[0] != 'F' && l[0] != 'T' && l[0] != 'L')) {
        faults.push_back(host::format("'~a'~a is no layout record", {Value(l), Value(who(i))}));
        continue;
      }
      if (l[0] == 'L') {
        defined(*n, i);
        continue;
      }
      if (l[0] == 'F') {
        previous = kNone;
        const auto x = f.size() > 3 ? coordinate(f[1]) : std::nullopt;
        const auto y = f.size() > 3 ? coordinate(f[2]) : std::nullopt;
        const auto z = f.size() > 3 ? coordinate(f[3]) : std::nullopt;
        if (x && y && z && x->first == 0 && y->first == 1 && z->first == 2) {
          define(*n, {x->second, y->second, z->second}, i, false);
          placed = true;
        } else {
          placed = defined(*n, i);
        }
        current = *n;
        continue;
      }
      long long d[3] = {0, 0, 0};
      bool rigid = false, own_data = false;  // a reducer's or valve's record carries its own sizes
      for (std::size_t k = 1; k < f.size(); ++k) {
        if (f[k] == "JR") rigid = true;
        if (f[k] == "JD" || f[k] == "JV") own_data = true;
        if (const auto c = coordinate(f[k])) d[c->first] += c->second;
      }
      if (!placed) {
        faults.push_back(host::format("'~a'~a starts at no node", {Value(l), Value(who(i))}));
        continue;
      }
      if (d[0] == 0 && d[1] == 0 && d[2] == 0)
        faults.push_back(host::format("the element to node ~a~a has no length", {Value(*n), Value(who(i))}));
      const auto [x0, y0, z0] = nodes.at(current).at;
      define(*n, {x0 + d[0], y0 + d[1], z0 + d[2]}, i, rigid);
      if (nodes.at(*n).line != i) {  // written twice: the chain goes on from the first
        previous = kNone;
        current = *n;
        continue;
      }
      if (!rigid && !own_data) section_of_element(*n, i);
      elements.push_back({current, *n, i, !rigid});
      if (previous != kNone && elements[previous].pipe && !rigid && runs_back(elements[previous], elements.back()))
        faults.push_back(host::format("the element to node ~a~a runs back along the element to ~a",
                                      {Value(*n), Value(who(i)), Value(node_text(elements[previous].to))}));
      previous = elements.size() - 1;
      current = *n;
    }
  }

  Grid span(const Element& e) const {
    const auto [x0, y0, z0] = nodes.at(e.from).at;
    const auto [x1, y1, z1] = nodes.at(e.to).at;
    return {x1 - x0, y1 - y0, z1 - z0};
  }

  // The second element goes back along the line of the first.
  bool runs_back(const Element& a, const Element& b) const {
    const auto [ax, ay, az] = span(a);
    const auto [bx, by, bz] = span(b);
    const bool in_line = ay * bz == az * by && az * bx == ax * bz && ax * by == ay * bx;
    return in_line && ax * bx + ay * by + az * bz < 0;
  }

  // Two pipe nodes at one point, and a run's end inside another run's element:
  // halves of the piping that meet without sharing a node.
  void connected() {
    std::map<long long, std::size_t> index;
    for (const auto& [n, node] : nodes) index.emplace(n, index.size());
    std::vector<std::size_t> root(index.size());
    std::iota(root.begin(), root.end(), 0);
    const auto find = [&](std::size_t a) {
      while (root[a] != a) a = root[a] = root[root[a]];
      return a;
    };
    std::vector<int> degree(index.size(), 0);
    for (const auto& e : elements) {
      const std::size_t a = index.at(e.from), b = index.at(e.to);
      root[find(a)] = find(b);
      ++degree[a];
      ++degree[b];
    }
    std::map<std::pair<int, Grid>, std::vector<long long>> at;
    for (const auto& [n, node] : nodes)
      if (!node.frame) at[{node.block, node.at}].push_back(n);
    for (const auto& [g, ns] : at)
      for (std::size_t k = 1; k < ns.size(); ++k)
        faults.push_back(host::format("~a and ~a stand at one point ~a without sharing a node",
                                      {Value(node_text(ns[0])), Value(node_text(ns[k])), Value(show(g.second))}));
    for (const auto& [n, node] : nodes) {
      if (node.frame || degree[index.at(n)] > 1) continue;
      for (const auto& e : elements) {
        if (!e.pipe || nodes.at(e.to).block != node.block || find(index.at(e.from)) == find(index.at(n))) continue;
        if (inside(node.at, e)) {
          faults.push_back(host::format("the run ends at ~a inside the element to ~a",
                                        {Value(node_text(n)), Value(node_text(e.to))}));
          break;
        }
      }
    }
  }

  // p lies on the element between its ends, within a millimetre of its line.
  bool inside(const Grid& p, const Element& e) const {
    const auto [x0, y0, z0] = nodes.at(e.from).at;
    const auto [dx, dy, dz] = span(e);
    const double px = static_cast<double>(std::get<0>(p) - x0), py = static_cast<double>(std::get<1>(p) - y0),
                 pz = static_cast<double>(std::get<2>(p) - z0);
    const double len2 = static_cast<double>(dx * dx + dy * dy + dz * dz);
    if (len2 == 0) return false;
    const double t = (px * static_cast<double>(dx) + py * static_cast<double>(dy) + pz * static_cast<double>(dz)) / len2;
    if (t <= 0 || t >= 1) return false;
    const double ex = px - t * static_cast<double>(dx), ey = py - t * static_cast<double>(dy),
                 ez = pz - t * static_cast<double>(dz);
    return ex * ex + ey * ey + ez * ez <= 1.0;
  }
};

}  // namespace

std::vector<std::string> check_layout(const std::vector<std::string>& lines, const std::vector<Value>& parts) {
  Reader r{lines, parts, {}, {}, {}};
  r.read();
  r.connected();
  return r.faults;
}

}  // namespace stresslink
