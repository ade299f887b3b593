// Everything in the tree is the project's own: no file carries another
// project's copyright header or licence text (a source copied in with its
// header, a licence file beside it). Dependencies are linked as installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(FV_TEST_FIXTURES) / ".." / "..";

// The lines that mark another project's copyright or licence. Written so
// that this file does not match them itself.
const std::vector<std::regex>& marks() {
  static const std::vector<std::regex> m = [] {
    std::vector<std::regex> out;
    for (const char* form : {
             R"(copy[r]ight\s*(\(c\)|©|\d{4}))",
             R"((lesser |library )?general public licen[cs]e)",
             R"(apache licen[cs]e)",
             R"(mozilla public licen[cs]e)",
             R"(permission is hereby grante[d])",
             R"(redistribution and use in sourc[e])",
             R"(spdx-licen[s]e-identifier)",
             R"(all rights reser[v]ed)",
             R"(this (file|library) is (part of|free software))",
             R"(without any warrant[y])",
         })
      out.emplace_back(form, std::regex::icase);
    return out;
  }();
  return m;
}

bool marked(const std::string& line) {
  // The marks' words first, cheaply: the regular expressions only where one stands.
  std::string lower(line);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static const char* const words[] = {"copy", "licen", "permission", "redistribution", "reserv", "warrant", "this "};
  if (std::none_of(std::begin(words), std::end(words), [&](const char* w) { return lower.find(w) != std::string::npos; }))
    return false;
  return std::any_of(marks().begin(), marks().end(), [&](const std::regex& r) { return std::regex_search(line, r); });
}

// What the marks catch: the headers and licence texts of other projects; and
// what they leave: the project's own words about a dependency's licence.
TEST(SourceOrigin, TheMarksTellAnotherProjectsHeaderFromTheProjectsOwnWords) {
  struct Case {
    std::string line;
    bool marked;
  };
  const std::string c = "Copy", r = "right";
  const Case cases[] = {
      {"// " + c + r + " (c) 1999-2014 OPEN CASCADE SAS", true},
      {" * " + c + r + " 2019 Someone", true},
      {"// the terms of the GNU Lesser General Public Licen" + std::string("se version 2.1 as published"), true},
      {"Licensed under the Apache Licen" + std::string("se, Version 2.0"), true},
      {"Permission is hereby grant" + std::string("ed, free of charge, to any person"), true},
      {"Redistribution and use in sourc" + std::string("e and binary forms, with or without"), true},
      {"// SPDX-Licen" + std::string("se-Identifier: MIT"), true},
      {"// This file is par" + std::string("t of Open CASCADE Technology software library."), true},
      {"# libedit (BSD licence) gives the shell line editing", false},
      {"// OpenCASCADE's classifier as installed", false},
  };
  for (const Case& k : cases) EXPECT_EQ(marked(k.line), k.marked) << k.line;
}

TEST(SourceOrigin, NoFileCarriesAnotherProjectsCopyrightOrLicence) {
  std::string found;
  for (auto it = fs::recursive_directory_iterator(kRoot); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& e = *it;
    const std::string name = e.path().filename().string();
    // Not the project's: version control, builds and what the install script fetches.
    if (e.is_directory() && (name == ".git" || name == "node_modules" || name == "out" || name.rfind("build", 0) == 0)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find('\0') != std::string::npos) continue;  // binary fixtures
    std::size_t start = 0;
    for (int n = 1; start < text.size(); ++n) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      if (marked(line)) found += "\n  " + fs::relative(e.path(), kRoot).generic_string() + ":" + std::to_string(n) + ": " + line;
      start = end + 1;
    }
  }
  EXPECT_EQ(found, "") << "another project's copyright or licence text in the tree:";
}

}  // namespace
