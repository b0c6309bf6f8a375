#include "platform/data/Database.h"

#include <atomic>
#include <cctype>
#include <filesystem>

#include "platform/AsciiCase.h"
#include "platform/Texts.h"
#include "platform/data/Backends.h"

namespace qpx {

namespace {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  return SameText(a, b);
}

namespace {
std::atomic<long long> gQueryTimeoutMs{60000};
}  // namespace

std::chrono::milliseconds QueryTimeout() { return std::chrono::milliseconds(gQueryTimeoutMs.load(std::memory_order_relaxed)); }

void SetQueryTimeout(std::chrono::milliseconds timeout) {
  gQueryTimeoutMs.store(timeout.count() < 0 ? 0 : timeout.count(), std::memory_order_relaxed);
}

std::string backends::TimeoutText() {
  long long ms = QueryTimeout().count();
  std::string secs = std::to_string(ms / 1000);
  if (ms % 1000) {
    std::string frac = std::to_string(1000 + ms % 1000).substr(1);
    while (frac.back() == '0') frac.pop_back();
    secs += "." + frac;
  }
  return Tr("dbQueryTimeout", "the query took longer than its time limit of") + " " + secs + " s";
}

std::unique_ptr<RowStore> Database::Query(std::string_view sql, const std::vector<DataValue>& params,
                                          const ColumnHook& hook) {
  auto stream = OpenStream(sql, params, hook);
  auto store = std::make_unique<RowStore>(stream->Columns());
  while (stream->Fetch(*store, 65536, std::size_t(16) << 20)) {
  }
  store->Finish();
  return store;
}

bool Database::HasTable(std::string_view name) {
  for (const std::string& t : TableNames())
    if (SameName(t, name)) return true;
  return false;
}

std::string MaskConnectionString(std::string_view cs) {
  std::string out(cs);
  // URI user info: scheme://user:password@host
  std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    std::size_t start = scheme + 3;
    std::size_t end = out.find_first_of("/?", start);
    if (end == std::string::npos) end = out.size();
    std::size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= start) {
      std::size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "****");
    }
  }
  // "password=value" in key=value strings and URI query parameters.
  for (std::size_t pos = 0; (pos = [&] {
         for (std::size_t k = pos; k + 8 <= out.size(); ++k)
           if (StartsWithNoCase(std::string_view(out).substr(k), "password") &&
               (k == 0 || IsSpace(out[k - 1]) || out[k - 1] == '?' || out[k - 1] == '&'))
             return k;
         return std::string::npos;
       }()) != std::string::npos;) {
    std::size_t k = pos + 8;
    while (k < out.size() && IsSpace(out[k])) ++k;
    if (k >= out.size() || out[k] != '=') {
      pos += 8;
      continue;
    }
    ++k;
    while (k < out.size() && IsSpace(out[k])) ++k;
    std::size_t end = k;
    if (end < out.size() && out[end] == '\'') {
      ++end;
      // Backslash escapes as libpq reads them; a doubled quote is taken as part of the value too, so
      // that a stray quote never leaves the rest of a password visible.
      while (end < out.size()) {
        if (out[end] == '\\' && end + 1 < out.size()) {
          end += 2;
        } else if (out[end] == '\'') {
          if (end + 1 < out.size() && out[end + 1] == '\'') {
            end += 2;
          } else {
            ++end;
            break;
          }
        } else {
          ++end;
        }
      }
    } else {
      while (end < out.size() && !IsSpace(out[end]) && out[end] != '&') ++end;
    }
    out.replace(k, end - k, "****");
    pos = k + 4;
  }
  return out;
}

std::string QuoteIdentifier(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos)
    throw DataError("dbBadIdentifier", Tr("dbBadIdentifier", "Invalid table or field name"));
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string NumberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  int n = 0;
  std::size_t i = 0;
  auto copyUntil = [&](std::size_t end) {
    out.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      std::size_t k = i + 1;
      while (k < sql.size()) {
        if (sql[k] == c) {
          if (k + 1 < sql.size() && sql[k + 1] == c) {
            k += 2;
            continue;
          }
          break;
        }
        ++k;
      }
      copyUntil(std::min(k + 1, sql.size()));
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      std::size_t k = sql.find('\n', i);
      copyUntil(k == std::string_view::npos ? sql.size() : k);
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      std::size_t k = sql.find("*/", i + 2);
      copyUntil(k == std::string_view::npos ? sql.size() : k + 2);
    } else if (c == '$') {
      // Dollar quoting: $tag$ ... $tag$
      std::size_t k = i + 1;
      while (k < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[k])) || sql[k] == '_')) ++k;
      if (k < sql.size() && sql[k] == '$' && !(k > i + 1 && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
        std::string_view tag = sql.substr(i, k - i + 1);
        std::size_t close = sql.find(tag, k + 1);
        copyUntil(close == std::string_view::npos ? sql.size() : close + tag.size());
      } else {
        copyUntil(i + 1);
      }
    } else if (c == '?') {
      out += '$';
      out += std::to_string(++n);
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::unique_ptr<Database> OpenDatabase(const std::string& connection, OpenMode mode) {
  std::string description = MaskConnectionString(connection);
  if (StartsWithNoCase(connection, "sqlite:")) {
    std::string path = connection.substr(7);
    if (path.rfind("//", 0) == 0) path.erase(0, 2);  // sqlite:///abs/path
    return backends::OpenSqlite(path, description, mode);
  }
  if (StartsWithNoCase(connection, "postgresql://") || StartsWithNoCase(connection, "postgres://"))
    return backends::OpenPostgres(connection, description, mode);
  std::error_code ec;
  if (!connection.empty() && std::filesystem::is_regular_file(connection, ec))
    return backends::OpenSqlite(connection, description, mode);
  if (connection.find('=') != std::string::npos) return backends::OpenPostgres(connection, description, mode);
  throw DataError("dbBadConnection",
                  Tr("dbBadConnection", "Unknown kind of database connection") + ": \"" + description +
                      "\" (expected sqlite:PATH, postgresql://... or key=value pairs)");
}

}  // namespace qpx
