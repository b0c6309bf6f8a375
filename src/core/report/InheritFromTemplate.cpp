// Making an existing report the child of a template (the designer's "inherit from template").
#include <algorithm>
#include <filesystem>

#include "core/data/DataSet.h"
#include "core/data/DataSetUtil.h"
#include "core/report/Report.h"
#include "platform/Texts.h"

namespace qpx {

namespace fs = std::filesystem;

namespace {

bool IsDefaultScript(const TStrings& text) {
  return text.Count() == 3 && text[0] == "begin" && text[1].empty() && text[2] == "end.";
}

// A top-level page of `report` that a page of the same name and kind merges into, or nullptr.
TqpxComponent* MergeTarget(TqpxComponent& report, const TqpxComponent& page) {
  for (TqpxComponent* c : report.Objects())
    if (dsutil::SameText(c->GetName(), page.GetName()) && c->ClassName() == page.ClassName()) return c;
  return nullptr;
}

void ClearAncestry(TqpxComponent& root) {
  root.SetAncestor(false);
  root.SetAncestorState(false);
  for (TqpxComponent* c : root.AllObjects()) {
    c->SetAncestor(false);
    c->SetAncestorState(false);
  }
}

}  // namespace

bool TqpxReport::InheritFromTemplate(const std::string& templateFile, TqpxInheritMode mode) {
  ClearErrors();
  auto fail = [&](const std::string& text) {
    AddError(text);
    ReportErrors();
    return false;
  };
  std::error_code ec;
  if (templateFile.empty() || !fs::is_regular_file(templateFile, ec))
    return fail(dsutil::FormatS(Tr("clTemplateNotFound", "Template \"%s\" not found"), templateFile));

  // The template read on its own first: a template that does not load leaves the report untouched,
  // and the clashes are known before anything changes.
  TqpxReport probe;
  probe.engineOptions_.AssignThreadProps(engineOptions_);
  probe.engineOptions_.NewSilentMode = simSilent;
  probe.reportOptions_.HiddenPassword = reportOptions_.HiddenPassword;
  probe.OnLoadTemplate = OnLoadTemplate;
  if (!probe.LoadFromFile(templateFile)) {
    for (const auto& e : probe.Errors()) AddError(templateFile + ": " + e);
    if (errors_.empty()) AddError(templateFile + ": " + Tr("clTemplateNotLoaded", "the template could not be read"));
    ReportErrors();
    return false;
  }

  // Objects of this report whose names the template has; a page merging into the template's page
  // of the same name and kind does not clash, its contents may.
  std::vector<std::string> clashes;
  for (TqpxComponent* page : Objects()) {
    if (!MergeTarget(probe, *page) && probe.TqpxComponent::FindObject(page->GetName())) clashes.push_back(page->GetName());
    for (TqpxComponent* c : page->AllObjects())
      if (!c->GetName().empty() && probe.TqpxComponent::FindObject(c->GetName())) clashes.push_back(c->GetName());
  }
  if (!clashes.empty() && mode == imDefault) {
    std::string names;
    for (const auto& n : clashes) names += (names.empty() ? "" : ", ") + n;
    return fail(Tr("clInheritClash", "The report and the template both have objects named:") + " " + names);
  }
  for (const std::string& name : clashes) {
    // Looked up again: deleting an object earlier in the list may have taken this one along.
    TqpxComponent* c = TqpxComponent::FindObject(name);
    if (!c) continue;
    if (mode == imDelete)
      c->GetParent()->DeleteChild(c);
    else
      c->CreateUniqueName(&probe);  // unique in both trees; references hold the object, not its name
  }
  dataSets_.DropDestroyed();

  // What the report keeps of its own.
  std::vector<std::unique_ptr<TqpxComponent>> pages;
  while (!Objects().Empty()) pages.push_back(Objects().Last()->Detach());
  std::reverse(pages.begin(), pages.end());
  TqpxVariables variables = variables_;
  TqpxStyles styles;
  styles.Assign(styles_);
  std::vector<ObjectRef> dataSets;
  for (int i = 0; i < dataSets_.Count(); ++i)
    if (TqpxDataSet* ds = dataSets_.Items(i).GetDataSet()) dataSets.emplace_back(ds);
  TStrings script = scriptText_;
  std::string language = ScriptLanguage;
  TqpxReportOptions options = reportOptions_;
  // The template's options come with it, except those that belong to the host.
  HostOptions host = HostOptionsNow();
  TqpxPrintOptions printOptions = printOptions_;
  std::string oldParent = parentReport_;
  std::unique_ptr<TqpxReport> oldParentObject = std::move(parentReportObject_);

  std::string parentName = fs::absolute(templateFile, ec).lexically_normal().string();
  if (!FileName.empty()) {
    fs::path rel = fs::absolute(templateFile, ec).lexically_normal().lexically_relative(
        fs::absolute(FileName, ec).parent_path().lexically_normal());
    if (!rel.empty() && *rel.begin() != "..") parentName = rel.generic_string();
  }
  try {
    SetParentReport(parentName);
  } catch (const std::exception& e) {
    // Back to the report as it was.
    TqpxComponent::Clear();
    for (auto& p : pages) InsertChild(std::move(p));
    variables_ = variables;
    styles_.Assign(styles);
    dataSets_.Clear();
    for (const ObjectRef& ref : dataSets)
      if (auto* ds = ref.As<TqpxDataSet>()) dataSets_.Add(ds);
    scriptText_ = script;
    ScriptLanguage = language;
    reportOptions_.Assign(options);
    engineOptions_ = host.engine;
    previewOptions_ = host.preview;
    printOptions_ = printOptions;
    SetHostOptions(host);
    parentReport_ = oldParent;
    parentReportObject_ = std::move(oldParentObject);
    return fail(templateFile + ": " + e.what());
  }

  ResolveDataSetReferences();
  for (auto& page : pages) {
    ClearAncestry(*page);
    if (TqpxComponent* target = MergeTarget(*this, *page)) {
      while (!page->Objects().Empty()) target->InsertChild(page->Objects().First()->Detach());
      continue;
    }
    InsertChild(std::move(page));
  }

  std::string category;
  for (int i = 0; i < variables.Count(); ++i) {
    const TqpxVariable& v = variables.Items(i);
    if (v.IsCategory()) {
      category = v.Name.substr(1);
      if (variables_.IndexOf(v.Name) < 0) variables_.Add().Name = v.Name;
      continue;
    }
    if (int at = variables_.IndexOf(v.Name); at >= 0)
      variables_.Items(at).Value = v.Value;
    else if (!category.empty())
      variables_.AddVariable(category, v.Name, v.Value);
    else
      variables_.Set(v.Name, v.Value);
  }
  for (int i = 0; i < styles.Count(); ++i) {
    const TqpxStyleItem& s = styles.Items(i);
    if (styles_.Find(s.GetName())) continue;
    TqpxStyleItem& added = styles_.Add();
    int uin = added.Uin;
    added.Assign(s);
    added.Uin = uin;
    added.IsInherited = false;
  }
  for (const ObjectRef& ref : dataSets)
    if (auto* ds = ref.As<TqpxDataSet>(); ds && !dataSets_.Find(ds)) dataSets_.Add(ds);
  if (!IsDefaultScript(script)) {
    scriptText_ = script;
    ScriptLanguage = language;
  }
  reportOptions_.Assign(options);
  SetHostOptions(host);
  Modified = true;
  return true;
}

}  // namespace qpx
