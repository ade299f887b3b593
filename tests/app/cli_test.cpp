// The fluvane command as a well-behaved program: its exit statuses (0
// success, 1 a journal, model or file error, 2 a usage error), its messages,
// --version and help, the readable inspection, and the demo run again where
// it ran before.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_util.hpp"

namespace {

using testing_app::Result;
namespace fs = std::filesystem;

class Cli : public testing_app::AppTest {};

TEST_F(Cli, ExitStatusesAndMessages) {
  write("ok.jou", "echo \"fine\"\n");
  write("bad.jou", "nonsense\n");
  fs::create_directories(dir_ / "folder.jou");
  struct Case {
    std::string args;
    int status;
    std::string out, err;  // expected in standard output / error ("" = not checked)
  };
  const std::string known = "(known: run, shell, inspect, view, render, help)";
  const std::vector<Case> cases = {
      {"--version", 0, "fluvane 0.1\n", ""},
      {"--help", 0, "Subcommands:", ""},
      {"help", 0, "Subcommands:", ""},
      {"help run", 0, "--keep-going", ""},
      {"help frob", 2, "", "fluvane: unknown subcommand 'frob' " + known},
      {"frob", 2, "", "fluvane: unknown subcommand 'frob' " + known},
      {"", 2, "", "fluvane: a subcommand is needed (run, shell, inspect, view, render, help)"},
      {"run", 2, "", "journals is required\nRun 'fluvane help run' for the usage."},
      {"run --bogus ok.jou", 2, "", "--bogus"},
      {"inspect", 2, "", "model is required"},
      {"render m.fvm -o p.png --view side", 2, "", "unknown view 'side'"},
      {"render m.fvm -o p.png --size 12", 2, "", "malformed size '12'"},
      {"run --no-modules ok.jou", 0, "fine\n", ""},
      // the outputs the options ask for say what was written
      {"run --no-modules ok.jou --save kept/m.fvm", 0, "fine\nCreated folder \"kept\" for \"kept/m.fvm\"\nsaved kept/m.fvm: 0 parts\n", ""},
      {"run --no-modules ok.jou --export-step m.step", 0, "fine\nexported m.step: 0 parts\n", ""},
      {"view kept/m.fvm -o page.html", 0, "wrote page.html: 0 parts\n", ""},

      {"run --no-modules bad.jou", 1, "bad.jou:1:1: unknown command or verb 'nonsense'", "1 journal error(s)"},
      {"run --no-modules missing.jou", 1, "missing.jou: No such file or directory", ""},
      {"run --no-modules folder.jou", 1, "folder.jou: Is a directory", ""},
      {"inspect missing.fvm", 1, "", "fluvane: Cannot read model file 'missing.fvm': No such file or directory"},
      {"inspect folder.jou", 1, "", "Cannot read model file 'folder.jou': Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const bool runs = c.args.rfind("run ", 0) == 0;
    const Result r = fluvane(c.args + (runs ? " --state " + q(dir_ / "state.json") : std::string()));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// What fluvane prints may be a file the designer asked for: written to a
// full disk (/dev/full), the command fails and says so.
TEST_F(Cli, OutputThatCannotBeWrittenFailsTheCommand) {
  write("ok.jou", "echo \"fine\"\n");
  ASSERT_EQ(fluvane("run --no-modules " + q(dir_ / "ok.jou") + " --save " + q(dir_ / "m.fvm") + " --state " +
                    q(dir_ / "state.json"))
                .status,
            0);
  for (const std::string args : {"--version", "inspect m.fvm --json", "run --no-modules ok.jou --state state.json"}) {
    SCOPED_TRACE(args);
    const fs::path err = dir_ / "stderr.txt";
    const std::string cmd = "cd " + q(dir_) + " && '" + std::string(FV_FLUVANE_EXE) + "' " + args + " >/dev/full 2>" + q(err);
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1);
    EXPECT_NE(testing_view::read(err).find("fluvane: cannot write the standard output: No space left on device"),
              std::string::npos)
        << testing_view::read(err);
  }
}

TEST_F(Cli, InspectPrintsAReadableTreeAndJsonOnRequest) {
  const fs::path model = demo_model();
  const Result r = fluvane("inspect " + q(model));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string header = "demo.fvm: " + std::to_string(inspected(model, "part")) + " parts in " +
                             std::to_string(inspected(model, "assembly")) + " assemblies\n";
  for (const std::string& want : {header,
                           std::string("\nPiping1/ "),
                           std::string("\n  Straight1 "),
                           std::string(" part "),
                           std::string("2582641.9 mm3  STRAIGHT DIN DN200  P=16 T=87.5\n"),
                           std::string("TEE DIN 2615 DN200 x DN100"),
                           std::string("\n  Support1/ "),
                           std::string("\n    Clamp1 "),
                           std::string(" annotation")}) {
    EXPECT_NE(r.out.find(want), std::string::npos) << "missing: " << want << "\n" << r.out;
  }
  EXPECT_EQ(r.out.find("{"), std::string::npos) << "no JSON without --json";
  // --json prints the inspection whole, as before.
  const Result j = fluvane("inspect " + q(model) + " --json");
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(nlohmann::json::parse(j.out).at("objects").size(), inspected(model, ""));
}

// A model file whose part is placed by a turn with a zero row (plain JSON, no
// seal needed) is refused as it is loaded, by every command and in the
// shell, whose session goes on with its own model: OpenCASCADE's exception
// at its first use once ended them all (exit 134).
TEST_F(Cli, APlacementThatIsNoRotationIsRefusedAtLoadByEveryCommand) {
  const fs::path model = fs::path(FV_TEST_FIXTURES) / "placement_zero_row.fvm";
  const std::string state = " --state " + q(dir_ / "state.json");
  const std::string refused = "malformed placement of 'Straight1': its turn is not a rotation";
  write("load.jou", "load \"" + model.string() + "\"\nexport-step \"m.step\"\n");
  write("session.txt", "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
                       "load \"" + model.string() + "\"\nview \"page.html\"\nls\n");
  struct Case {
    std::string args;
    fs::path input;
    std::string out;  // besides the refusal
  };
  const Case cases[] = {
      {"inspect " + q(model), "/dev/null", ""},
      {"view " + q(model) + " -o page.html", "/dev/null", ""},
      {"run --keep-going " + q(dir_ / "load.jou") + state, "/dev/null", ""},
      {"shell" + state, dir_ / "session.txt", "wrote page.html: 1 part"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = fluvane(c.args, {}, c.input);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(refused), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
  EXPECT_TRUE(fs::exists(dir_ / "m.step")) << "the run went on after the refusal";
}

// A designer's first run of the demo reads as what it builds: its own lines
// and what it wrote, no note of a failure.
TEST_F(Cli, DemoSaysOnlyWhatItBuildsAndWrites) {
  const fs::path demo = testing_app::examples_dir() / "demo.jou";
  const Result r = fluvane("run " + q(demo) + " --state " + q(dir_ / "state.json") + " --save out/demo.fvm");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> expected;
  std::istringstream journal(testing_view::read(demo));
  for (std::string line; std::getline(journal, line);)
    if (line.rfind("echo \"", 0) == 0) expected.push_back(line.substr(6, line.size() - 7));
  ASSERT_GE(expected.size(), 10u);
  // The stress export's file is the first the journal writes into out/.
  const auto at = std::find_if(expected.begin(), expected.end(), [](const std::string& s) { return s.find("out/demo.mbf") != std::string::npos; });
  ASSERT_NE(at, expected.end());
  expected.insert(at + 1, "Created folder \"out\" for \"out/demo.mbf\"");
  expected.push_back("saved out/demo.fvm: " + std::to_string(inspected(dir_ / "out" / "demo.fvm", "part")) + " parts");
  std::vector<std::string> lines;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected) << r.out;
}

// A model file from elsewhere can hold attribute values with control
// characters: inspect and the shell show them escaped, never raw, so that no
// escape sequence acts on the designer's terminal.
TEST_F(Cli, ControlCharactersOfAModelFileShowEscaped) {
  auto doc = nlohmann::json::parse(testing_view::read(demo_model()));
  for (auto& kv : doc["contents"][0]["attrs"]["FV_INFO"]["values"])
    if (kv[0] == "Typ") kv[1] = std::string("STR\x1b[2J\x07" "AIGHT\0X", 15) + "\xc2\x9b";
  const fs::path model = write("controls.fvm", doc.dump());
  const fs::path input = write("input.jou", "load \"" + model.string() + "\"\nls /\nshow /Pump1\n");
  const Result inspect = fluvane("inspect " + q(model));
  const Result shell = fluvane("shell --state " + q(dir_ / "state.json"), {}, input);
  ASSERT_EQ(inspect.status, 0) << inspect.err;
  ASSERT_EQ(shell.status, 0) << shell.err;
  const std::string escaped = "STR\\x1b[2J\\x07AIGHT\\x00X\\u009b";
  EXPECT_NE(inspect.out.find(escaped), std::string::npos) << inspect.out;
  EXPECT_NE(shell.out.find(escaped), std::string::npos) << shell.out;            // ls
  EXPECT_NE(shell.out.find("Typ=\"STR\\u001b"), std::string::npos) << shell.out;  // show
  for (const std::string* out : {&inspect.out, &inspect.err, &shell.out, &shell.err}) {
    const auto raw = std::find_if(out->begin(), out->end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return (u < 0x20 && c != '\n' && c != '\t') || u == 0x7f;
    });
    EXPECT_EQ(raw, out->end()) << "raw control character " << int(*raw) << " in:\n" << *out;
    EXPECT_EQ(out->find("\xc2\x9b"), std::string::npos) << *out;
  }
}

// What a command left open had chosen is kept when the process ends: the
// journal ends within the command, or stops at an error in it; also after a
// file was written earlier in the process (the write at exit once went
// through the sweep of temporaries after static destruction had freed it).
TEST_F(Cli, ChoicesOfACommandLeftOpenAreKeptWhenTheProcessEnds) {
  write("open.jou", "fv_cap :normreihe \"SMS 483\"\n");
  write("stopped.jou", "fv_cap :normreihe \"Semiphere\"\nnonsense\n");
  write("saved.jou", "save \"first.fvm\"\nfv_cap :normreihe \"SMS 483\"\n");
  struct Case {
    std::string what, args, journal, kind;
    int status;
  };
  const Case cases[] = {
      {"the journal ends in the command", "run", "open.jou", "SMS 483", 0},
      {"an error stops it in the command", "run", "stopped.jou", "Semiphere", 1},
      {"after a save line, with --save", "run --save end.fvm", "saved.jou", "SMS 483", 0},
      {"the live view's shell fed the journal", "shell --view --save end.fvm", "saved.jou", "SMS 483", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path state = dir_ / ("state" + std::to_string(++n) + ".json");
    // The shell reads the journal on its input.
    const bool shell = c.args.starts_with("shell");
    const Result r = fluvane(c.args + (shell ? "" : " " + q(dir_ / c.journal)) + " --state " + q(state), {},
                             shell ? dir_ / c.journal : fs::path("/dev/null"));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    ASSERT_TRUE(fs::exists(state)) << r.out << r.err;
    EXPECT_EQ(nlohmann::json::parse(testing_view::read(state)).at("Fluvane").at("TYPE_CAP"), c.kind);
  }
}

// The demo makes out/ the first time and answers the stress export's
// question about its old file the second time.
TEST_F(Cli, DemoRunsAgainWhereItRanBefore) {
  const fs::path demo = fs::path(FV_TEST_FIXTURES) / ".." / ".." / "examples" / "demo.jou";
  demo_model();
  ASSERT_TRUE(fs::exists(dir_ / "out" / "demo.mbf"));
  const std::string before = testing_view::read(dir_ / "out" / "demo.mbf");
  const Result r = fluvane("run " + q(demo) + " --state " + q(dir_ / "state.json"));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Created folder"), std::string::npos) << r.out;
  EXPECT_EQ(testing_view::read(dir_ / "out" / "demo.mbf"), before);
}

}  // namespace
