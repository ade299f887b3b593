// Plant journals made from a seed, for the motion test: pipe runs along the
// world axes with branches and back-to-back elbows, every component family at
// open ends and inserted, flanged pairs bolted, valves of every actuator,
// nozzles, pumps, supports on level, vertical and sloped straights, thermo
// elements, the modify commands, Move Clamp, process data,
// dimensions, the centre-line model and the stress export, combined as a
// designer combines them, with the constructions whose choices once depended
// on where the plant stood or how its directions were typed
// (every_construction): layouts off the axes whose directions are typed as
// unit vectors to the plant's 4, 5 or 6 decimals, as every direction the
// plant types is, and chains on them from ends reached through other parts.
// Sizes come from the shipped tables; every journal runs as written without
// an error. The same seed gives the same journal with every standard library.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/journal_motion.hpp"

namespace generated_plants {

// A part whose place the plant's typed directions decide: a component at the
// end of a straight picked half-way stands nearer its first end than its far
// one; a body united flush has as many faces as along the axes.
struct Expected {
  std::string path;
  journal_motion::Point3 near{}, far{};
  std::size_t faces = 0;  // 0: no count asked
};

struct Plant {
  std::uint64_t seed = 0;
  std::string name;  // "plant_<seed>"
  std::string journal;
  // Plan when a command of the plant follows the world's vertical (supports,
  // damper feet, the stress file's vertical axis): moved by turns in plan only.
  journal_motion::Motions motions = journal_motion::Motions::Tilted;
  // The box of every position the journal types, as written.
  journal_motion::Point3 low, high;
  std::set<std::string> commands;  // every command the journal starts
  // Straights a nozzle's hole is punched into in place: the hole meets the
  // tube's seam where the workplane rule put it, so their edges and vertices
  // are counted otherwise when moved (the same solid).
  std::set<std::string> punched;
  // Supports Move Clamp copied onto a straight, clocked by the pick on it:
  // moved, they turn about its axis by what the pick's rounding allows.
  std::vector<journal_motion::Clocked> clocked;
  // The constructions of every_construction() the journal writes.
  std::set<std::string> constructions;
  // The messages of the inputs the journal refuses on purpose, one each (a
  // tee stepped onto its straight's end: "Move not possible !").
  std::vector<std::string> refusals;
  std::vector<Expected> expected;
  int decimals = 4;  // of the unit vectors it types its directions as
};

Plant plant(std::uint64_t seed);

// Every command some plant starts, for the check that the plants use them all.
const std::set<std::string>& every_command();
// Every construction the plants are made to write where choices have decided
// otherwise when moved or typed off the axes (picks on joints, pieces equal
// as typed, steps onto a boundary, ties in the stress file, unit directions,
// turns about a profile edge's line, Move Clamp of each support kind's clamp,
// runs continued along typed straights and to typed targets, reference planes
// on crossing straights, half-way picks and flush contacts, runs, valves and
// risers from ends reached through other parts).
const std::set<std::string>& every_construction();

}  // namespace generated_plants
