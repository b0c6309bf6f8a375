// `qpx build` of templates: the demo database's Customers / Orders / Items listed as sqlite3 gives the
// same joins (read back with qv3dump.py), PNG pages, exit codes, and Ctrl-C writing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Path of demo.db in the directory named by QPX_DATA_DIR. When the variable is unset the result is
// "/demo.db", so both qpx and sqlite3 then open that root path.
std::string DemoDb() {
  const char* dir = std::getenv("QPX_DATA_DIR");
  return std::string(dir ? dir : "") + "/demo.db";
}

// Splits on '\n' and drops empty lines, so a trailing newline or a blank line in a program's
// output adds no entry. The result keeps output order.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Each test runs in a scratch directory that SetUp creates and TearDown deletes with everything
// written into it, so one test's outputs never reach the next.
class BuildCli : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps two test processes running at once out of each other's directory. Tests
    // within one process reuse the same name, which works because TearDown empties it first.
    dir_ = fs::temp_directory_path() / ("qpx-engine-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload reports a failed removal in ec instead of throwing out of TearDown,
    // and the error is then ignored.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The texts of the objects named in `names`, in the order qv3dump.py lists them.
  std::vector<std::string> Dumped(const std::string& qv3, const std::vector<std::string>& names) {
    // The dump of a .qv3 comes from qv3dump.py run by python3. A nonzero exit is recorded as a
    // failure, but parsing goes on, so a broken dump also shows up as a short list in the caller's
    // comparison.
    auto res = test::RunProgram("/usr/bin/python3", {test::TestData("../tools/qv3dump.py"), qv3});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    std::vector<std::string> out;
    for (const std::string& line : LinesOf(res.out)) {
      std::istringstream w(line);
      std::string page, n, band, obj;
      w >> page >> n >> band >> obj;
      // The text is the rest of the line after " text=", so texts holding spaces stay whole; lines
      // without that marker are skipped.
      const auto at = line.find(" text=");
      if (at == std::string::npos) continue;
      // Output follows dump order, not the order of names. A name given twice would add each of
      // its lines twice.
      for (const auto& name : names)
        if (obj == name) out.push_back(line.substr(at + 6));
    }
    return out;
  }
  // A copy of a fixture with one text replaced.
  std::string Variant(const std::string& fixture, const std::string& from, const std::string& to) {
    // Every occurrence of from is replaced and the result is written under the fixture's own name
    // in the scratch directory. The returned path points there, not at the test data.
    std::ifstream in(test::TestData("engine/" + fixture));
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
      text.replace(at, from.size(), to);
      // Resuming after the inserted text keeps a `to` that contains `from` from matching again.
      // Replacing DataSetName="Customers" with itself plus PrintIfDetailEmpty would otherwise loop
      // for ever.
      at += to.size();
    }
    const std::string path = Path(fixture);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path) << text;
    return path;
  }
  fs::path dir_;
};

TEST_F(BuildCli, MasterDetailListsWhatSqliteJoinsGive) {
  struct Case {
    const char* name;
    bool printIfDetailEmpty;
  };
  for (Case c : {Case{"rows without details left out", false}, Case{"PrintIfDetailEmpty", true}}) {
    SCOPED_TRACE(c.name);
    std::string file = test::TestData("engine/master-detail.qt3");
    if (c.printIfDetailEmpty)
      file = Variant("master-detail.qt3", "DataSetName=\"Customers\"", "DataSetName=\"Customers\" PrintIfDetailEmpty=\"True\"");
    if (c.printIfDetailEmpty) {
      // Orders too: an order without items is still listed.
      std::ifstream in(file);
      std::stringstream s;
      s << in.rdbuf();
      std::string text = s.str();
      const std::string from = "DataSetName=\"Orders\"";
      // Only the first Orders attribute is changed. The fixture must contain it, because find
      // would give npos and replace would then throw std::out_of_range.
      text.replace(text.find(from), from.size(), from + " PrintIfDetailEmpty=\"True\"");
      std::ofstream(file) << text;
    }
    const std::string out = Path("md.qv3");
    auto res = test::RunQpx({"build", file, "-o", out, "--db", "sqlite:" + DemoDb()});
    ASSERT_EQ(res.exitCode, 0) << res.Output();
    // Without PrintIfDetailEmpty an order is expected only if it has items, and a customer only if
    // it has such an order. With it, every customer and every order is listed.
    const std::string filter = c.printIfDetailEmpty ? "" : " and exists (select 1 from items i where i.OrderNo = o.OrderNo)";
    const std::string sql =
        "select line from ("
        " select c.Company k1, c.CustNo k0, -1 k2, -1 k3, 'C:' || cast(c.CustNo as integer) line from customer c" +
        std::string(c.printIfDetailEmpty ? "" : " where exists (select 1 from orders o where o.CustNo = c.CustNo" + filter + ")") +
        " union all select c.Company, o.CustNo, o.OrderNo, -1, 'O:' || cast(o.OrderNo as integer) from orders o"
        " join customer c on c.CustNo = o.CustNo where 1" + filter +
        " union all select c.Company, o.CustNo, o.OrderNo, i.ItemNo, 'I:' || (row_number() over (partition by i.OrderNo order by i.ItemNo))"
        " || ':' || cast(i.ItemNo as integer) || ':' || cast(i.PartNo as integer) from items i"
        " join orders o on o.OrderNo = i.OrderNo join customer c on c.CustNo = o.CustNo"
        ") order by k1, k0, k2, k3;";
    auto expected = test::RunProgram("/usr/bin/sqlite3", {DemoDb(), sql});
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    const std::vector<std::string> want = LinesOf(expected.out);
    // More than a thousand lines guards against both sides agreeing trivially, as they would on an
    // empty database.
    ASSERT_GT(want.size(), 1000u);
    EXPECT_EQ(Dumped(out, {"MC", "MO", "MI"}), want);
  }
}

TEST_F(BuildCli, DoublePassNumbersPagesKOfN) {
  const std::string out = Path("list.qv3");
  auto res = test::RunQpx({"build", test::TestData("engine/list.qt3"), "-o", out, "--quiet"});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  std::vector<std::string> footers = Dumped(out, {"PageNo"});
  ASSERT_GT(footers.size(), 1u);
  // The page count is a macro that drawing fills in.
  for (std::size_t k = 0; k < footers.size(); ++k) EXPECT_EQ(footers[k], "Page " + std::to_string(k + 1) + " of [TotalPages#]");
}

TEST_F(BuildCli, PicturesOfThePages) {
  const std::string png = Path("list.png");
  // With a .png output and --pages 1-2, each page goes to its own file with the page number put
  // before the extension: list-1.png and list-2.png.
  auto res = test::RunQpx({"build", test::TestData("engine/list.qt3"), "-o", png, "--pages", "1-2"});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  for (int n : {1, 2}) {
    const std::string page = Path("list-" + std::to_string(n) + ".png");
    ASSERT_TRUE(fs::exists(page)) << page;
    // The script reads the first 24 bytes, asserts the PNG signature and prints width and height.
    // These are the big-endian 32-bit values at bytes 16 to 23, inside the IHDR chunk.
    auto file = test::RunProgram("/usr/bin/python3", {"-c",
        "import sys,struct;d=open(sys.argv[1],'rb').read(24);assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n';"
        "print(*struct.unpack('>II',d[16:24]))", page});
    ASSERT_EQ(file.exitCode, 0) << file.err;
    EXPECT_EQ(file.out, "794 1123\n");  // A4 at 96 dpi
  }
  // No third file shows that the range limits what is written rather than every page being output.
  EXPECT_FALSE(fs::exists(Path("list-3.png")));
}

TEST_F(BuildCli, ExitCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  const std::string out = Path("x.qv3");
  // Template and file errors exit with 1 and command-line mistakes with 2. Each message on stderr
  // must contain the given text, and no case may leave x.qv3 behind.
  const std::vector<Case> cases = {
      {"template error", {"build", test::TestData("engine/detail-without-master.qt3"), "-o", out}, 1,
       "Incorrect band position: DetailData1"},
      {"missing template", {"build", Path("none.qt3"), "-o", out}, 1, "no such file"},
      {"no output", {"build", test::TestData("engine/list.qt3")}, 2, "-o"},
      {"unknown output format", {"build", test::TestData("engine/list.qt3"), "-o", Path("x.doc")}, 2, ".qv3"},
      {"bad --var", {"build", test::TestData("engine/list.qt3"), "-o", out, "--var", "novalue"}, 2, "NAME=VALUE"},
      {"--pages with .qv3", {"build", test::TestData("engine/list.qt3"), "-o", out, "--pages", "1"}, 2, "--pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = test::RunQpx(c.args);
    EXPECT_EQ(res.exitCode, c.code) << res.Output();
    EXPECT_NE(res.err.find(c.says), std::string::npos) << res.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(BuildCli, DialogPagesAreAnsweredUnseenAndVariablesSet) {
  const std::string out = Path("dialog.qv3");
  struct Case {
    std::vector<std::string> extra;
    const char* title;
  };
  // The --var value carries quotes, while the expected dumped text holds none.
  for (const Case& c : {Case{{}, "from the template"}, Case{{"--var", "Title='from the command line'"}, "from the command line"}}) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> args{"build", test::TestData("engine/dialog-and-variable.qt3"), "-o", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto res = test::RunQpx(args);
    ASSERT_EQ(res.exitCode, 0) << res.Output();
    EXPECT_NE(res.err.find("dialog page DialogPage1 answered OK unseen"), std::string::npos) << res.err;
    EXPECT_EQ(Dumped(out, {"TitleText"}), std::vector<std::string>{c.title});
  }
  // --quiet also drops the note about the dialog page, leaving stderr empty.
  auto quiet = test::RunQpx({"build", test::TestData("engine/dialog-and-variable.qt3"), "-o", out, "--quiet"});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.Output();
  EXPECT_EQ(quiet.err, "");
}

TEST_F(BuildCli, InterruptWritesNothing) {
  const std::string out = Path("long.qv3");
  // Late enough that a loaded machine has started the run (the long list takes minutes).
  auto res = test::RunProgram("/usr/bin/timeout", {"--preserve-status", "-s", "INT", "10", test::QpxPath(), "build",
                                                   test::TestData("engine/long-list.qt3"), "-o", out});
  // --preserve-status makes timeout exit with qpx's own status, so 1 comes from qpx handling
  // SIGINT rather than from timeout itself.
  EXPECT_EQ(res.exitCode, 1) << res.Output();
  EXPECT_NE(res.err.find("interrupted"), std::string::npos) << res.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(BuildCli, WarnsOfASubreportThatWasNotRun) {
  const std::string out = Path("nested.qv3");
  auto res = test::RunQpx({"build", test::TestData("engine/subreport-on-parent-nested.qt3"), "-o", out});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  // The run still succeeds. The warning names the subreport that produced nothing, and the dumps
  // show only the outer texts.
  EXPECT_NE(res.err.find("qpx build: warning: Subreport \"Inner\""), std::string::npos) << res.err;
  EXPECT_EQ(Dumped(out, {"O"}), (std::vector<std::string>{"o1", "o2"}));
  EXPECT_EQ(Dumped(out, {"I"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace qpx
