// qpx data: lists the datasets a report can use, or prints one dataset's rows.
#include <charconv>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BoundData.h"
#include "Command.h"
#include "platform/Error.h"

namespace qpx::cli {

namespace {

// TSV keeps one record per line: tabs, line breaks and backslashes are escaped.
std::string TsvField(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void PrintRow(std::ostream& out, const std::vector<std::string>& cells, bool csv) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) out << (csv ? "," : "\t");
    out << (csv ? CsvField(cells[i]) : TsvField(cells[i]));
  }
  out << (csv ? "\r\n" : "\n");
}

// From the statements' descriptions only: listing reads no row.
void ListDataSet(std::ostream& out, const TDbDataSetDef& ds) {
  DbCursor& src = *ds.source;
  std::vector<DbField> fields = src.DescribeFields();
  std::vector<std::string> names;
  if (ds.fieldAliases.empty()) {
    for (const DbField& f : fields) names.push_back(f.name);
  } else {
    names = ds.VisibleFields();
  }
  out << ds.userName << " (" << ds.componentName << ", " << src.SourceDescription();
  if (src.Master()) out << ", detail of " << src.Master()->Name();
  out << "): " << names.size() << " fields\n";
  for (const std::string& alias : names) {
    std::string field = ds.ConvertAlias(alias);
    const DbField* f = nullptr;
    for (const DbField& candidate : fields)
      if (SameName(candidate.name, field)) {
        f = &candidate;
        break;
      }
    out << "  " << alias;
    if (field != alias) out << " = " << field;
    if (!f) {
      out << "  (missing)\n";
      continue;
    }
    out << "  " << FieldKindName(f->kind, f->size);
    if (f->role == FieldRole::Lookup) out << " lookup";
    if (f->role == FieldRole::Calculated) out << " calculated";
    if (!f->displayFormat.empty()) out << " format \"" << f->displayFormat << "\"";
    out << "\n";
  }
}

}  // namespace

int RunData(Args& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> dbs = args.Options("db");
  std::optional<std::string> limitText = args.Option("limit");
  std::string format = args.Option("format").value_or("tsv");
  std::vector<std::string> rest = args.Positional();
  if (rest.size() > 1) throw UsageError{"more than one dataset given"};
  if (format != "tsv" && format != "csv") throw UsageError{"unknown format '" + format + "' (tsv or csv)"};
  long long limit = -1;
  if (limitText) {
    auto r = std::from_chars(limitText->data(), limitText->data() + limitText->size(), limit);
    if (r.ec != std::errc() || r.ptr != limitText->data() + limitText->size() || limit < 0)
      throw UsageError{"--limit needs a number of rows, not '" + *limitText + "'"};
  }

  // The demo's data module by default; with --db, each database offers the demo datasets when it
  // holds the demo tables, and its own tables and views.
  BoundData data;
  OpenBoundData(data, dbs, false);
  std::vector<const TDbDataSetDef*> all = data.binding.DataSets();

  if (rest.empty()) {
    for (const TDbDataSetDef* ds : all) ListDataSet(out, *ds);
    return kOk;
  }
  const TDbDataSetDef* ds = data.binding.Find(rest[0]);
  if (!ds) {
    err << "qpx data: no dataset named '" << rest[0] << "' (run qpx data to list them)\n";
    return kFailed;
  }
  DbCursor& src = *ds->source;
  // Rows are read once from first to last: only the current batch is kept.
  src.SetForwardOnly(true);
  std::vector<std::string> names = ds->VisibleFields();
  std::vector<int> columns;
  for (const std::string& alias : names) {
    int i = src.FindField(ds->ConvertAlias(alias));
    if (i < 0) throw DataError("dbFieldNotFound", "Field not found: " + ds->userName + ".\"" + alias + "\"");
    columns.push_back(i);
  }
  bool csv = format == "csv";
  PrintRow(out, names, csv);
  std::vector<std::string> cells(columns.size());
  // The limit ends the fetch: no row past it is asked for.
  long long n = 0;
  if (limit == 0) return kOk;
  for (src.First(); !src.Eof(); src.Next()) {
    for (std::size_t k = 0; k < columns.size(); ++k) cells[k] = src.DisplayText(columns[k]);
    PrintRow(out, cells, csv);
    if (limit >= 0 && ++n >= limit) break;
  }
  return kOk;
}

}  // namespace qpx::cli
