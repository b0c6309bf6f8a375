// The dataset layer's own rules: connection strings, placeholders, formats, and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PgServer.h"
#include "platform/data/DbCursor.h"
#include "platform/data/FieldFormat.h"

namespace qpx::testing {
namespace {

TEST(DataConnectionStrings, PasswordsAreMasked) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"postgresql://alice:s3cret@db.example:5432/demo", "postgresql://alice:****@db.example:5432/demo"},
      {"postgres://alice:p%40ss@host/db?sslmode=require", "postgres://alice:****@host/db?sslmode=require"},
      {"postgresql://host/db?user=bob&password=hunter2&sslmode=disable", "postgresql://host/db?user=bob&password=****&sslmode=disable"},
      {"host=db user=bob password=hunter2 dbname=demo", "host=db user=bob password=**** dbname=demo"},
      {"host=db PASSWORD = 'it''s a \\' secret' dbname=demo", "host=db PASSWORD = **** dbname=demo"},
      {"password=x", "password=****"},
      {"sqlite:/data/password=1/demo.db", "sqlite:/data/password=1/demo.db"},
      {"postgresql://alice@host/db", "postgresql://alice@host/db"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskConnectionString(c.in), c.out) << c.in;
}

TEST(DataConnectionStrings, RefusedConnectionIsAnErrorWithoutThePassword) {
  auto dir = std::filesystem::temp_directory_path() / ("qpx-no-server-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (std::string cs : {"host=" + dir.string() + " user=alice password=topsecret dbname=demo connect_timeout=2",
                         "postgresql://alice:topsecret@/demo?host=" + dir.string()}) {
    try {
      OpenDatabase(cs);
      ADD_FAILURE() << "connected to nothing: " << cs;
    } catch (const DataError& e) {
      std::string text = e.what();
      EXPECT_EQ(text.find("topsecret"), std::string::npos) << text;
      EXPECT_NE(text.find("****"), std::string::npos) << text;
      EXPECT_EQ(e.Name(), "dbConnectFailed");
    }
  }
  std::filesystem::remove_all(dir);
  EXPECT_THROW(OpenDatabase("mysql://host/db"), DataError);
}

TEST(DataConnectionStrings, DroppedConnectionIsReported) {
  PgServer* server = nullptr;
  try {
    server = &PgServer::Instance();
  } catch (const std::exception& e) {
    FAIL() << "the private PostgreSQL server could not be started: " << e.what();
  }
  auto victim = OpenDatabase(server->ConnectionString("demo"));
  auto rows = victim->Query("SELECT pg_backend_pid()");
  std::int64_t pid = static_cast<std::int64_t>(rows->Get(0, 0).AsDouble());
  auto admin = OpenDatabase(server->ConnectionString("postgres"), OpenMode::ReadWrite);
  admin->Query("SELECT pg_terminate_backend(?::integer)", {DataValue(pid)});
  try {
    victim->Query("SELECT 1");
    FAIL() << "the query ran on a dropped connection";
  } catch (const DataError& e) {
    EXPECT_EQ(e.Name(), "dbConnectionLost") << e.what();
  }
}

TEST(DataSqliteFiles, MissingCorruptAndWrongFilesFailClearly) {
  std::string corrupt = std::string(QPX_TEST_DATA) + "/data_access/corrupt.db";
  struct Case {
    std::string connection;
    const char* name;
    const char* mentions;
  } cases[] = {
      {"sqlite:/nonexistent/folder/demo.db", "dbFileNotFound", "/nonexistent/folder/demo.db"},
      {"sqlite:" + corrupt, "dbOpenFailed", "not a database"},
      {"sqlite:" + std::string(QPX_TEST_DATA), "dbOpenFailed", "data"},
      {"sqlite:", "dbFileNotFound", "sqlite:"},
  };
  for (const Case& c : cases) {
    try {
      OpenDatabase(c.connection);
      ADD_FAILURE() << "opened " << c.connection;
    } catch (const DataError& e) {
      EXPECT_EQ(e.Name(), c.name) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
  // The corrupt file is left as it was.
  EXPECT_EQ(std::filesystem::file_size(corrupt), 200u * 53u);
}

TEST(DataPlaceholders, NumberedOnlyOutsideQuotesAndComments) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT ? , ?", "SELECT $1 , $2"},
      {"WHERE a = '?' AND b = ?", "WHERE a = '?' AND b = $1"},
      {"WHERE \"we?rd\" = ? -- what?\n AND c = ?", "WHERE \"we?rd\" = $1 -- what?\n AND c = $2"},
      {"/* ? */ SELECT 'it''s ?', ?", "/* ? */ SELECT 'it''s ?', $1"},
      {"SELECT $q$ ? $q$, ?", "SELECT $q$ ? $q$, $1"},
      {"SELECT $1", "SELECT $1"},
      {"SELECT 'unterminated ?", "SELECT 'unterminated ?"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberPlaceholders(c.in), c.out) << c.in;
}

TEST(DataIdentifiers, QuotedWithDoubledQuotes) {
  EXPECT_EQ(QuoteIdentifier("Order Details"), "\"Order Details\"");
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
  EXPECT_THROW(QuoteIdentifier(""), DataError);
  EXPECT_THROW(QuoteIdentifier(std::string("a\0b", 3)), DataError);
}

TEST(DataFormats, NumberPictures) {
  struct Case {
    const char* format;
    double value;
    const char* out;
  } cases[] = {
      {"#0.#%", 12.5, "12.5%"},   {"#0.#%", 10, "10%"},          {"#0.#%", 0, "0%"},
      {"#0.#%", 7.25, "7.2%"},    {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -5, "-5.00"},  {"0.00;(0.00)", -3.5, "(3.50)"}, {"0.0;-0.0;\"zero\"", 0, "zero"},
      {"#.##", 0.5, ".5"},        {"000", 7, "007"},             {"\"#\"0", 4, "#4"},
      {"#0", -0.4, "0"},          {"$#,##0.00", 999.999, "$1,000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.format, c.value), c.out) << c.format << " " << c.value;
}

TEST(DataFormats, DatesAndDecimals) {
  double d = 0;
  ASSERT_TRUE(ParseIsoDateTime("1899-12-30", d));
  EXPECT_EQ(d, 0);
  ASSERT_TRUE(ParseIsoDateTime("2024-02-29 18:00:00", d));
  EXPECT_EQ(d, EncodeDateTime(2024, 2, 29, 18));
  EXPECT_EQ(FormatIsoDateTime(d), "2024-02-29 18:00:00");
  ASSERT_TRUE(ParseIsoDateTime("1850-06-01T06:30:15.250", d));
  EXPECT_EQ(FormatIsoDateTime(d), "1850-06-01 06:30:15.250");
  ASSERT_TRUE(ParseIsoDateTime("2024-03-01 10:15:00+02", d));
  EXPECT_EQ(FormatIsoDateTime(d), "2024-03-01 10:15:00");
  for (const char* bad : {"2024-03-01 10:15:00+", "2024-13-01", "2024-02-30", "24-01-01", "2024-01-01 25:00:00", "2024-01-01x", ""})
    EXPECT_FALSE(ParseIsoDateTime(bad, d)) << bad;

  std::int64_t s = 0;
  ASSERT_TRUE(ParseScaledDecimal("1234.5600", s));
  EXPECT_EQ(s, 12345600);
  ASSERT_TRUE(ParseScaledDecimal("-0.00005", s));  // a tie rounds to even
  EXPECT_EQ(s, 0);
  ASSERT_TRUE(ParseScaledDecimal("0.00015", s));
  EXPECT_EQ(s, 2);
  EXPECT_FALSE(ParseScaledDecimal("99999999999999999999", s));
  EXPECT_FALSE(ParseScaledDecimal("1.2.3", s));
  EXPECT_EQ(FormatScaledDecimal(-12345600), "-1234.56");
}

TEST(DataCursor, EmptyResultAndClosedDataset) {
  auto db = OpenDatabase("sqlite:" + std::string(QPX_BINARY_DIR) + "/share/demo.db");
  DbQuery q("Empty", "SELECT * FROM \"PARTS\" WHERE \"PartNo\" < 0");
  q.SetDatabase(db.get());
  q.First();
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ(q.RecNo(), -1);
  EXPECT_TRUE(q.Value("Description").IsNull());
  EXPECT_EQ(q.FieldCount(), 7);
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.Close();
  EXPECT_TRUE(q.Eof());

  DbTable noDb("Orphan", "PARTS");
  EXPECT_THROW(noDb.Open(), DataError);
  DbTable a("A", "PARTS"), b("B", "PARTS");
  a.SetDatabase(db.get());
  b.SetDatabase(db.get());
  a.SetMaster(&b, "PartNo", "PartNo");
  EXPECT_THROW(b.SetMaster(&a, "PartNo", "PartNo"), DataError);
}

TEST(DataCursor, DetailSurvivesItsMaster) {
  auto db = OpenDatabase("sqlite:" + std::string(QPX_BINARY_DIR) + "/share/demo.db");
  DbTable detail("Detail", "ORDERS");
  detail.SetDatabase(db.get());
  {
    DbTable master("Master", "CUSTOMER");
    master.SetDatabase(db.get());
    detail.SetMaster(&master, "CustNo", "CustNo");
    detail.AddLookupField("Company", "CustNo", &master, "CustNo", "Company");
    master.First();
    EXPECT_GT(detail.RecordCount(), 0);
    EXPECT_FALSE(detail.Value("Company").IsNull());
  }
  // The master is gone: the detail shows nothing instead of reading freed memory.
  EXPECT_EQ(detail.RecordCount(), 0);
  EXPECT_TRUE(detail.Value("Company").IsNull());

  // And the other way round: a master outlives its details and lookups.
  DbTable master("Master", "CUSTOMER");
  master.SetDatabase(db.get());
  {
    DbTable d1("D1", "ORDERS"), d2("D2", "ORDERS");
    for (DbTable* d : {&d1, &d2}) {
      d->SetDatabase(db.get());
      d->SetMaster(&master, "CustNo", "CustNo");
      d->AddLookupField("Company", "CustNo", &master, "CustNo", "Company");
      EXPECT_FALSE(d->Value("Company").IsNull());
    }
  }
  master.Next();
  EXPECT_EQ(master.RecNo(), 1);
}

}  // namespace
}  // namespace qpx::testing
