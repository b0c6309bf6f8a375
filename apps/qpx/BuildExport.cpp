/*
 * Writes a prepared report through an export filter. The format comes from --format or the
 * output's extension and picks a filter from the collection. That filter's published properties
 * are set first from the password environment variables and then from the --opt values. The page
 * range is checked, and the export runs with the report named as the interrupt target. Problems of
 * usage throw UsageError (exit 2). A failed or interrupted run is written to err and returns
 * kFailed. The filter instances from MakeFilters are held in a local vector for the whole call.
 */
#include "BuildExport.h"

#include "Interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <ostream>

#include "core/report/Report.h"
#include "core/views/View.h"
#include "export/base/ExportFilter.h"
#include "export/base/ExportRun.h"
#include "export/base/PageSelection.h"
#include "export/csv/CSVExport.h"
#include "export/pdf/PDFExport.h"
#include "export/xlsx/XLSXExport.h"
#include "meta/ClassInfo.h"
#include "platform/AsciiCase.h"
#include "preview/PreviewPages.h"

namespace qpx::cli {

namespace {

// One listed instance of every export filter class, as a window that offers them would hold.
std::vector<std::unique_ptr<Object>> MakeFilters() {
  // Registration comes first so that the registry's class list includes the three built-in
  // filters. Only creatable descendants of TqpxCustomExportFilter get an instance.
  RegisterCSVExport();
  RegisterPDFExport();
  RegisterXLSXExport();
  std::vector<std::unique_ptr<Object>> filters;
  for (const ClassInfo* c : Registry().Classes())
    if (c->InheritsFrom("TqpxCustomExportFilter") && c->CanCreate()) filters.push_back(c->Create());
  return filters;
}

// Builds the "formats:" list for error messages. Each filter's default extension loses its dot, is
// lowercased, then the list is sorted and deduplicated, so ".PDF" and ".pdf" give one "pdf".
std::string FormatList() {
  std::vector<std::string> names;
  for (auto* f : TqpxExportFilterCollection::Instance().Items()) {
    std::string ext = f->GetDefaultExt();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    names.push_back(LowerAscii(ext));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// Only published, writable properties of scalar kinds can be set by --opt. ExportPreparedReport
// also uses this list to refuse other properties by name.
std::vector<const PropInfo*> SettableProperties(const ClassInfo& info) {
  std::vector<const PropInfo*> props;
  for (const PropInfo* p : info.Properties())
    if (p->IsPublished() && p->CanWrite() &&
        (p->Kind() == PropKind::Enum || p->Kind() == PropKind::Set || p->Kind() == PropKind::Integer || p->Kind() == PropKind::Float ||
         p->Kind() == PropKind::String || p->Kind() == PropKind::Int64 || p->Kind() == PropKind::Char))
      props.push_back(p);
  return props;
}

std::string PropertyList(const ClassInfo& info) {
  std::string text;
  for (const PropInfo* p : SettableProperties(info)) text += (text.empty() ? "" : ", ") + p->Name();
  return text;
}

// The value of `--opt NAME=VALUE` in the property's kind; a UsageError when it does not fit.
Value ConvertOption(const PropInfo& p, const std::string& text) {
  // Prefix for every error of this option, e.g. "--opt Quality=abc: ".
  const std::string where = "--opt " + p.Name() + "=" + text + ": ";
  switch (p.Kind()) {
    case PropKind::Enum: {
      // Boolean enums accept true/1/yes/on and false/0/no/off in any ASCII case. Anything else
      // fails without trying the enum's names.
      if (p.IsBoolean()) {
        const std::string v = LowerAscii(text);
        if (v == "true" || v == "1" || v == "yes" || v == "on") return Value(true);
        if (v == "false" || v == "0" || v == "no" || v == "off") return Value(false);
        throw UsageError{where + "expected true or false"};
      }
      // Other enums store the ordinal that Find returns for the name. A missing name, or a
      // property without an enum, lists the valid names in the error.
      if (p.Enum()) {
        const int i = p.Enum()->Find(text);
        if (i >= 0) return Value(static_cast<std::int32_t>(i));
      }
      std::string names;
      if (p.Enum())
        for (const auto& n : p.Enum()->Values()) names += (names.empty() ? "" : ", ") + n;
      throw UsageError{where + "expected one of " + names};
    }
    case PropKind::Set: {
      // "ePrint,eCopy", with or without the brackets a template writes; empty is the empty set.
      std::string list = text;
      // For example, "[ePrint, eCopy]" becomes "ePrint, eCopy"; the spaces around each name are
      // trimmed below.
      if (list.size() >= 2 && list.front() == '[' && list.back() == ']') list = list.substr(1, list.size() - 2);
      std::uint32_t mask = 0;
      std::size_t from = 0;
      // The loop ends once from passes list.size(), which happens after the last name, where comma
      // is list.size(). Trace "a,b" with a at ordinal 0 and b at 2: mask becomes 1, then 5. A
      // trailing comma yields an empty name, which is refused.
      while (from <= list.size() && !list.empty()) {
        const auto comma = std::min(list.find(',', from), list.size());
        std::string name = list.substr(from, comma - from);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        const int i = p.Enum() && !name.empty() ? p.Enum()->Find(name) : -1;
        // An ordinal above 31 cannot fit in the 32-bit mask, so it counts as an unknown name.
        if (i < 0 || i > 31) {
          std::string names;
          if (p.Enum())
            for (const auto& n : p.Enum()->Values()) names += (names.empty() ? "" : ", ") + n;
          throw UsageError{where + "expected a list of " + names};
        }
        mask |= std::uint32_t{1} << i;
        from = comma + 1;
      }
      return Value(static_cast<std::int32_t>(mask));
    }
    case PropKind::Integer:
    case PropKind::Int64: {
      long long v = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      // Integer properties must fit in 32 bits. For example, 3000000000 is refused for Integer but
      // accepted for Int64.
      const bool fits = p.Kind() == PropKind::Int64 || (v >= INT32_MIN && v <= INT32_MAX);
      if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !fits)
        throw UsageError{where + "expected a whole number"};
      return p.Kind() == PropKind::Int64 ? Value(static_cast<std::int64_t>(v)) : Value(static_cast<std::int32_t>(v));
    }
    case PropKind::Float: {
      double v = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v))
        throw UsageError{where + "expected a number"};
      return Value(v);
    }
    case PropKind::Char:
      if (text.size() != 1) throw UsageError{where + "expected one character"};
      // The character is stored as its byte value 0..255, since it goes through unsigned char
      // first.
      return Value(static_cast<std::int32_t>(static_cast<unsigned char>(text[0])));
    default:
      // String properties, and any other kind reaching here, take the text as it is, without
      // checks.
      return Value(std::string_view(text));
  }
}

// Returns the extension with its dot, or empty when there is no dot or the last dot is in a
// directory name. For example, "out/a.b/report" gives empty and "r.CSV" gives ".CSV".
std::string Extension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

// Must run before Args::Positional, which throws on any option still left among the words.
ExportArgs TakeExportArgs(Args& args) {
  ExportArgs e;
  e.format = args.Option("format");
  e.opts = args.Options("opt");
  e.quiet = args.Flag("quiet");
  return e;
}

int ExportPreparedReport(const ExportArgs& exportArgs, TqpxReport& report, TqpxCustomPreviewPages& pages,
                         const std::optional<std::string>& range, const std::string& output, std::ostream& out,
                         std::ostream& err) {
  auto filters = MakeFilters();
  // An explicit --format wins over the output's extension.
  const std::string wanted = exportArgs.format ? *exportArgs.format : Extension(output);
  TqpxCustomExportFilter* filter = wanted.empty() ? nullptr : TqpxExportFilterCollection::Instance().FindByExt(wanted);
  if (!filter)
    throw UsageError{(wanted.empty() ? std::string("the output has no extension") : "unknown format \"" + wanted + "\"") +
                     "; formats: " + FormatList()};
  const ClassInfo* info = Registry().Find(filter->ClassName());
  if (!info) throw UsageError{"the format " + wanted + " has no class description"};

  // With no dialog, progress window, overwrite prompt or opening of the result, the export runs
  // unattended.
  filter->SetShowDialog(false);
  filter->SetShowProgress(false);
  filter->SetOverwritePrompt(false);
  filter->SetOpenAfterExport(false);
  // Passwords from the environment stay out of process lists; an --opt still overrides them.
  static const std::pair<const char*, const char*> kPasswordVariables[] = {
      {"UserPassword", "QPX_PDF_USER_PASSWORD"}, {"OwnerPassword", "QPX_PDF_OWNER_PASSWORD"}};
  // A variable is applied only when the filter has a string property of that name and the variable
  // is non-empty. The --opt loop runs afterwards, so it replaces these values.
  for (const auto& [name, variable] : kPasswordVariables)
    if (const PropInfo* p = info->FindProperty(name); p && p->Kind() == PropKind::String)
      if (const char* v = std::getenv(variable); v && *v) p->Set(*filter, Value(std::string_view(v)));
  for (const std::string& opt : exportArgs.opts) {
    const auto eq = opt.find('=');
    // eq == 0 rejects an empty name such as "=5", while an empty value such as "Title=" is
    // allowed.
    if (eq == std::string::npos || eq == 0) throw UsageError{"--opt needs NAME=VALUE, got \"" + opt + "\""};
    const std::string name = opt.substr(0, eq);
    const PropInfo* p = info->FindProperty(name);
    const auto settable = SettableProperties(*info);
    // A property that exists but is not in SettableProperties is refused just like an unknown one.
    if (!p || std::find(settable.begin(), settable.end(), p) == settable.end())
      throw UsageError{"unknown property \"" + name + "\" of " + info->Name() + "; properties: " + PropertyList(*info)};
    p->Set(*filter, ConvertOption(*p, opt.substr(eq + 1)));
  }
  filter->SetFileName(output);

  const int count = pages.GetCount();
  if (range) {
    // Only digits, commas, dashes and spaces pass before TqpxPageSelection parses the text. Its
    // exceptions become usage errors (exit 2), while a range selecting no page is a failure (exit
    // 1).
    for (char c : *range)
      if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '-' || c == ' '))
        throw UsageError{"--pages " + *range + ": only page numbers, \",\" and \"-\" are allowed"};
    TqpxPageSelection selection;
    try {
      selection.Parse(*range, count);
    } catch (const std::exception& e) {
      throw UsageError{std::string("--pages: ") + e.what()};
    }
    if (selection.CountIn(count) == 0) {
      err << "qpx build: --pages " << *range << " selects no page of a report with " << count << " pages\n";
      return kFailed;
    }
    // The filter receives the range text itself, not the parsed selection; without --pages it is
    // given an empty string.
    filter->SetPageNumbers(*range);
  } else {
    filter->SetPageNumbers("");
  }

  // Progress lines go to stderr only when it is a terminal and --quiet is off. Each callback of
  // type 1 prints one line per page.
  const bool progress = !exportArgs.quiet && ::isatty(STDERR_FILENO);
  if (progress)
    report.OnProgress = [&err, count](TqpxReport&, int type, int page) {
      if (type == 1) err << "qpx build: page " << page << " of " << count << "\n" << std::flush;
    };
  report.ClearErrors();
  bool ok = false;
  {
    // The guard names this report as the signal target for the export only. Exceptions from
    // RunExport are recorded as report errors, so they are printed below like other failures.
    InterruptGuard guard(report);
    try {
      ok = RunExport(report, *filter, &pages);
    } catch (const std::exception& e) {
      report.AddError(e.what());
      ok = false;
    }
  }
  // The callback captures err by reference, so it is cleared before the function returns.
  report.OnProgress = nullptr;
  for (const auto& w : filter->Warnings()) err << "qpx build: warning: " << w << "\n";
  // Interruption is checked before ok, so an interrupted export is reported as such even when
  // errors were also recorded.
  if (LastExportTerminated(*filter)) {
    err << "qpx build: " << output << ": interrupted; nothing was written\n";
    return kFailed;
  }
  if (!ok) {
    if (report.Errors().empty()) err << "qpx build: " << output << ": the export did not run\n";
    for (const auto& e : report.Errors()) err << "qpx build: " << output << ": " << e << "\n";
    return kFailed;
  }
  out << output << ": " << count << " pages\n";
  return kOk;
}

}  // namespace qpx::cli
