// Rows are fetched as they are needed, within the memory budget and the query time limit: hostile
// databases (an endless view, fifty million rows, a huge blob) and servers that stop answering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FakePgServer.h"
#include "PgServer.h"
#include "platform/MemoryBudget.h"
#include "platform/data/DbCursor.h"
#include "support/QpxRun.h"

namespace qpx::testing {
namespace {

namespace fs = std::filesystem;
using qpx::test::RunOptions;
using qpx::test::RunQpx;
using qpx::test::RunResult;
using Clock = std::chrono::steady_clock;

// Puts back the query time limit and the memory limit a test changed.
struct LimitsGuard {
  // Both limits are captured when the guard is constructed, so it must be declared before the test
  // changes them.
  std::chrono::milliseconds timeout = QueryTimeout();
  std::uint64_t memory = MemoryBudget::Global().Limit();
  ~LimitsGuard() {
    SetQueryTimeout(timeout);
    MemoryBudget::Global().SetLimit(memory);
  }
};

// A SQLite file made for these tests: a view without end, a view of fifty million rows, a table of
// ten thousand rows and a table holding an 80 MB blob.
const std::string& HostileDb() {
  // Never destroyed: the exit handler that removes the file still reads it.
  static const std::string& path = *new std::string([] {
    // The process id in the file name keeps concurrent test processes from sharing one database
    // file.
    std::string p = (fs::temp_directory_path() / ("qpx-hostile-" + std::to_string(::getpid()) + ".db")).string();
    // Removes a file left over from an earlier run with the same process id, before Create opens
    // it.
    fs::remove(p);
    auto db = OpenDatabase("sqlite:" + p, OpenMode::Create);
    // The recursive CTE has no stop condition, so reading this view to its end never finishes.
    db->Execute("CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n");
    // 50,000,000 rows, each with a text name such as "row 7".
    db->Execute("CREATE VIEW huge AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000000) "
                "SELECT i, 'row ' || i AS name FROM n");
    db->Execute("CREATE TABLE big (id INTEGER, name VARCHAR(20))");
    db->Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                "INSERT INTO big SELECT i, 'name ' || i FROM n");
    // zeroblob(80 * 1048576) is an 80 MiB blob of zero bytes in a single row.
    db->Execute("CREATE TABLE blob AS SELECT 1 AS id, zeroblob(80 * 1048576) AS data");
    // By the time the handler runs, the static path is already initialised, so calling HostileDb()
    // just returns it.
    std::atexit([] { fs::remove(HostileDb()); });
    return p;
  }());
  return path;
}

RunOptions Within(double seconds) {
  RunOptions o;
  o.timeoutSeconds = seconds;
  return o;
}

// Listing the datasets must finish within 60 s even though endless and huge cannot be read whole,
// which shows the listing reads only their schema.
TEST(DataFetch, ListingReadsTheSchemaOnly) {
  RunResult r = RunQpx({"data", "--db", "sqlite:" + HostileDb()}, Within(60));
  ASSERT_FALSE(r.timedOut) << "listing the fields read the rows";
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  // The endless view's column has no declared type, so it is listed as Variant.
  for (const char* expected : {"big (big, table \"big\"): 2 fields\n  id  Integer\n  name  String(20)\n",
                               "endless (endless, table \"endless\"): 1 fields\n  i  Variant\n",
                               "huge (huge, table \"huge\"): 2 fields\n", "blob (blob, table \"blob\"): 2 fields\n"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

// --limit stops the read after that many rows, even for the endless and huge views; --limit 0
// prints only the header line.
TEST(DataFetch, LimitEndsTheFetch) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"endless", "--limit", "3"}, "i\n1\n2\n3\n"},
      {{"endless", "--limit", "0"}, "i\n"},
      {{"huge", "--limit", "2"}, "i\tname\n1\trow 1\n2\trow 2\n"},
      {{"big", "--limit", "1", "--format", "csv"}, "id,name\r\n1,name 1\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"data", "--db", "sqlite:" + HostileDb()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunQpx(args, Within(60));
    ASSERT_FALSE(r.timedOut) << c.args[0] << ": the limit did not end the fetch";
    EXPECT_EQ(r.exitCode, 0) << r.Output();
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
}

// The 80 MiB blob exceeds a 48 MB budget, so the run exits with 1 and an error naming the limit
// and the fetched rows.
TEST(DataFetch, HugeBlobHitsTheMemoryBudgetWithAClearError) {
  RunResult small = RunQpx({"--max-memory", "48M", "data", "--db", "sqlite:" + HostileDb(), "blob", "--limit", "1"}, Within(60));
  EXPECT_EQ(small.exitCode, 1) << small.Output();
  EXPECT_NE(small.err.find("Memory limit of 48 MB reached by fetched rows"), std::string::npos) << small.Output();

  // Without --max-memory the same blob is fetched and printed as the placeholder "(BLOB)".
  RunResult enough = RunQpx({"data", "--db", "sqlite:" + HostileDb(), "blob", "--limit", "1"}, Within(60));
  EXPECT_EQ(enough.exitCode, 0) << enough.Output();
  EXPECT_EQ(enough.out, "id\tdata\n1\t(BLOB)\n");
}

// On an endless query, rows are fetched in batches as navigation needs them and stay reachable by
// bookmark and Prior afterwards.
TEST(DataCursorFetch, RowsArriveInBatchesAndStayReachable) {
  auto db = OpenDatabase("sqlite:" + HostileDb());
  DbQuery q("Endless", "SELECT i FROM endless");
  q.SetDatabase(db.get());
  q.First();
  // After 9999 calls to Next the cursor is on RecNo 9999, which holds i = 10000 because the view
  // starts at 1.
  for (int k = 1; k < 10000; ++k) q.Next();
  EXPECT_EQ(q.Value("i").i, 10000);
  EXPECT_EQ(q.RecNo(), 9999);
  // Bookmarks here are zero-based record numbers: bookmark 4 is the fifth row, i = 5.
  ASSERT_TRUE(q.GotoBookmark(4));
  EXPECT_EQ(q.Value("i").i, 5);
  q.Prior();
  EXPECT_EQ(q.Value("i").i, 4);
  // A bookmark beyond the rows fetched so far fetches up to it.
  ASSERT_TRUE(q.GotoBookmark(20000));
  EXPECT_EQ(q.Value("i").i, 20001);

  DbTable big("Big", "big");
  big.SetDatabase(db.get());
  big.First();
  EXPECT_EQ(big.RecordCount(), 10000);
  big.Last();
  EXPECT_EQ(big.Value("id").i, 10000);
  // The table has records 0 to 9999, so bookmark 10000 lies past the end and fails.
  EXPECT_FALSE(big.GotoBookmark(10000));
}

// Reads 300,000 rows twice, once forward-only and once buffered, sampling budget use every 1000
// rows to find each pass's peak.
TEST(DataCursorFetch, ForwardOnlyKeepsOneBatchInMemory) {
  auto db = OpenDatabase("sqlite:" + HostileDb());
  const char* sql = "SELECT i, name FROM huge LIMIT 300000";
  std::uint64_t before = MemoryBudget::Global().Used();
  struct Pass {
    bool forwardOnly;
    std::uint64_t peak = 0;
  } passes[] = {{true}, {false}};
  for (Pass& p : passes) {
    DbQuery q("Huge", sql);
    q.SetDatabase(db.get());
    q.SetForwardOnly(p.forwardOnly);
    std::int64_t rows = 0, sum = 0;
    for (q.First(); !q.Eof(); q.Next(), ++rows) {
      sum += q.Value(0).i;
      if (rows % 1000 == 0) p.peak = std::max(p.peak, MemoryBudget::Global().Used() - before);
    }
    EXPECT_EQ(rows, 300000);
    // The ids are 1 to 300000, so their sum is 300000 × 300001 / 2 = 45,000,150,000.
    EXPECT_EQ(sum, 300000ll * 300001ll / 2);
    p.peak = std::max(p.peak, MemoryBudget::Global().Used() - before);
  }
  // 4u << 20 is 4 MiB, the most a forward-only pass may hold; the buffered pass must charge more
  // than 8 MiB, so rows are counted against the budget at all.
  EXPECT_LT(passes[0].peak, 4u << 20) << "the forward-only cursor kept more than its batch";
  EXPECT_GT(passes[1].peak, 8u << 20) << "the rows were not charged to the budget";
  // Each query is destroyed at the end of its loop iteration, which must give back its whole
  // charge.
  EXPECT_EQ(MemoryBudget::Global().Used(), before) << "closed cursors still hold their charge";
}

TEST(DataCursorFetch, DescribeReadsNoRowAndTheTimeLimitStopsAStatement) {
  LimitsGuard guard;
  SetQueryTimeout(std::chrono::milliseconds(1000));
  auto db = OpenDatabase("sqlite:" + HostileDb());
  DbQuery q("Max", "SELECT max(i) AS top FROM endless");
  q.SetDatabase(db.get());
  // DescribeFields returns the column list without opening the query, so it returns even though
  // the aggregate over the endless view never ends.
  std::vector<DbField> fields = q.DescribeFields();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "top");
  EXPECT_FALSE(q.Active());

  auto start = Clock::now();
  try {
    // Open must run the endless aggregate until the 1000 ms limit stops it, and the error text
    // gives the limit in seconds.
    q.Open();
    FAIL() << "an endless aggregate finished";
  } catch (const DataError& e) {
    EXPECT_EQ(e.Name(), "dbQueryTimeout") << e.what();
    EXPECT_NE(std::string(e.what()).find("time limit of 1 s"), std::string::npos) << e.what();
  }
  // The 30-second bound only shows the statement was stopped, not left to run.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  // The connection serves the next statement.
  EXPECT_EQ(db->Query("SELECT count(*) FROM big")->Get(0, 0).i, 10000);
}

// ---- PostgreSQL ---------------------------------------------------------------------------------

PgServer& Server() {
  // Reports why the shared server is missing before rethrowing, so the test fails with that reason
  // instead of a bare exception.
  try {
    return PgServer::Instance();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the private PostgreSQL server could not be started: " << e.what();
    throw;
  }
}

TEST(PgFetch, TheTimeLimitIsTheServersStatementTimeoutToo) {
  LimitsGuard guard;
  SetQueryTimeout(std::chrono::milliseconds(1500));
  auto db = OpenDatabase(Server().ConnectionString("demo"));
  // The client time limit is also set on the server as statement_timeout, shown as "1500ms".
  EXPECT_EQ(db->Query("SHOW statement_timeout")->Get(0, 0).AsText(), "1500ms");
  auto start = Clock::now();
  try {
    db->Query("SELECT pg_sleep(20)");
    FAIL() << "the statement outlived its time limit";
  } catch (const DataError& e) {
    EXPECT_EQ(e.Name(), "dbQueryTimeout") << e.what();
    EXPECT_NE(std::string(e.what()).find("time limit of 1.5 s"), std::string::npos) << e.what();
  }
  // The server ends pg_sleep(20) at 1.5 s; the connection then serves the next statement.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(db->Query("SELECT 7")->Get(0, 0).AsText(), "7");
}

TEST(PgFetch, HugeResultsStayWithinTheBudget) {
  LimitsGuard guard;
  MemoryBudget::Global().SetLimit(64u << 20);
  auto db = OpenDatabase(Server().ConnectionString("demo"));
  // 200,000 rows with a 1000-character pad is about 200 MB, far over the 64 MiB budget set above.
  const char* sql = "SELECT g, repeat('x', 1000) AS pad FROM generate_series(1, 200000) g";
  {
    DbQuery all("All", sql);
    all.SetDatabase(db.get());
    try {
      // RecordCount needs every row buffered, so the budget is exceeded and MemoryLimitError names
      // the fetched rows.
      all.RecordCount();
      FAIL() << "200 MB of rows fitted in a 64 MB budget";
    } catch (const MemoryLimitError& e) {
      EXPECT_NE(std::string(e.what()).find("fetched rows"), std::string::npos) << e.what();
    }
  }
  {
    // Read once from first to last, the same rows fit.
    DbQuery once("Once", sql);
    once.SetDatabase(db.get());
    // Forward-only keeps only the current batch, so the same 200 MB can be walked once from first
    // to last.
    once.SetForwardOnly(true);
    std::int64_t rows = 0;
    for (once.First(); !once.Eof(); once.Next()) ++rows;
    EXPECT_EQ(rows, 200000);
  }
  {
    // Left early: the rest is not read, and the connection takes the next statement.
    DbQuery few("Few", sql);
    few.SetDatabase(db.get());
    // Reads two rows and then lets the query go out of scope with the rest of the result still
    // unread.
    few.First();
    few.Next();
    EXPECT_EQ(few.Value("g").AsText(), "2");
  }
  EXPECT_EQ(db->Query("SELECT 8")->Get(0, 0).AsText(), "8");
  // A second statement while the first is still streaming: both read all their rows.
  DbQuery a("A", "SELECT g FROM generate_series(1, 5000) g"), b("B", "SELECT g FROM generate_series(1, 3) g");
  a.SetDatabase(db.get());
  b.SetDatabase(db.get());
  // a has started streaming when b runs on the same connection; both must still return all their
  // rows.
  a.First();
  EXPECT_EQ(b.RecordCount(), 3);
  EXPECT_EQ(a.RecordCount(), 5000);
}

// Fake servers that stop answering at three stages; the qpx process must end with a clear error in
// well under the 60 s run limit.
TEST(PgFetch, SilentServersEndWithinTheTimeLimit) {
  fs::path config = fs::temp_directory_path() / ("qpx-config-" + std::to_string(::getpid()));
  fs::create_directories(config / "quillpress");
  // The config file sets the query time limit to 1 s; XDG_CONFIG_HOME below points qpx at this
  // directory.
  std::ofstream(config / "quillpress" / "quillworks.ini") << "[Limits]\nQueryTimeout=1\n";
  RunOptions options = Within(60);
  options.env.push_back({"XDG_CONFIG_HOME", config.string()});
  struct Case {
    const char* mode;
    std::string extra;
    const char* says;
  } cases[] = {
      {"auth", "", "time limit of 1 s"},   // silent after authentication
      {"setup", "", "time limit of 1 s"},  // silent after the session set-up
      // Silent within the handshake: the URI's own connect_timeout is the limit.
      {"handshake", "connect_timeout=2", "Cannot connect to the database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each case starts its own fake server, which the destructor stops at the end of the
    // iteration.
    FakePgServer fake(c.mode);
    RunResult r = RunQpx({"data", "--db", fake.Uri(c.extra)}, options);
    ASSERT_FALSE(r.timedOut) << "qpx waited for the silent server";
    EXPECT_EQ(r.exitCode, 1) << r.Output();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.Output();
    // A message followed directly by ": " and a newline would mean the error text was empty.
    EXPECT_EQ(r.err.find(": \n"), std::string::npos) << "an empty error text: " << r.Output();
    // Under 9 s: the 1 s query limit, or the 2 s connect_timeout in the handshake case, plus
    // start-up time.
    EXPECT_LT(r.seconds, 9) << r.Output();
  }
  fs::remove_all(config);
}

// ---- binding templates to tables ----------------------------------------------------------------

class TableBinding : public ::testing::TestWithParam<std::string> {
protected:
  // SQLite uses the hostile file, which already has table big; PostgreSQL first rebuilds a table
  // big of the same shape in the scratch database.
  std::string Uri() {
    if (GetParam() == "sqlite") return "sqlite:" + HostileDb();
    PgServer& s = Server();
    auto db = OpenDatabase(s.ConnectionString("scratch"), OpenMode::ReadWrite);
    db->Execute("DROP TABLE IF EXISTS big");
    // The cast gives name the same varchar(20) type as the SQLite column, with ids 1 to 10000.
    db->Execute("CREATE TABLE big AS SELECT g AS id, ('name ' || g)::varchar(20) AS name FROM generate_series(1, 10000) g");
    // A host given as a directory makes libpq connect through the server's Unix socket there.
    return "postgresql://postgres@/scratch?host=" + s.SocketDir();
  }

  // Writes a minimal report template whose only content is one dataset name, and records the file
  // so TearDown deletes it.
  std::string Template(const std::string& dataset) {
    fs::path p = fs::temp_directory_path() / ("qpx-bind-" + std::to_string(::getpid()) + "-" + dataset + ".qt3");
    std::ofstream(p) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport Version=\"2021.0.6\">\n"
                        "  <Datasets>\n    <item DataSetName=\""
                     << dataset << "\"/>\n  </Datasets>\n</TqpxReport>\n";
    files_.push_back(p);
    return p.string();
  }

  void TearDown() override {
    for (const fs::path& p : files_) fs::remove(p);
  }

private:
  std::vector<fs::path> files_;
};

// A template naming dataset big must bind it to table big on either backend; a name with no table
// fails the check with a clear message.
TEST_P(TableBinding, DatasetBigReadsTableBig) {
  std::string uri = Uri();
  std::string big = Template("big");
  RunResult check = RunQpx({"check", big, "--db", uri}, Within(60));
  EXPECT_EQ(check.exitCode, 0) << check.Output();
  EXPECT_EQ(check.Output().find("does not exist"), std::string::npos) << check.Output();

  // Row 3 gives name "name 3" and id 3, so the second expression prints 6; rows here count from 1.
  RunResult eval = RunQpx({"eval", big, "<big.\"name\">", "<big.\"id\"> * 2", "--row", "3", "--db", uri}, Within(60));
  EXPECT_EQ(eval.exitCode, 0) << eval.Output();
  EXPECT_EQ(eval.out, "name 3\n6\n") << eval.Output();

  RunResult missing = RunQpx({"check", Template("nosuch"), "--db", uri}, Within(60));
  EXPECT_EQ(missing.exitCode, 1) << missing.Output();
  EXPECT_NE(missing.Output().find("Dataset \"nosuch\" does not exist"), std::string::npos) << missing.Output();
}

// Evaluating row 5 of the endless view must read only as far as that row: i = 5, so the expression
// prints 6.
TEST(TableBindingSqlite, AnEndlessViewIsReadOnlyAsFarAsAsked) {
  std::string t = (fs::temp_directory_path() / ("qpx-endless-" + std::to_string(::getpid()) + ".qt3")).string();
  std::ofstream(t) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport Version=\"2021.0.6\">\n"
                      "  <Datasets>\n    <item DataSetName=\"endless\"/>\n  </Datasets>\n</TqpxReport>\n";
  RunResult r = RunQpx({"eval", t, "<endless.\"i\"> + 1", "--row", "5", "--db", "sqlite:" + HostileDb()}, Within(60));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  EXPECT_EQ(r.out, "6\n");
  fs::remove(t);
}

// The test names take the parameter itself, "sqlite" or "postgresql".
INSTANTIATE_TEST_SUITE_P(Backends, TableBinding, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace qpx::testing
