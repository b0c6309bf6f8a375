/*
 * Registers two test component classes once per process: TFuzzRoot, a container with Font and
 * embedded Lines, and TFuzzView, with published inherited properties, function-backed enum,
 * string, variant and object properties, and an extra Blob bytes record. TemplateReaderOneInput
 * must call RegisterFuzzClasses before any load. It then tries to gunzip the input with a size cap
 * and decrypt it with a fixed key, loads the result into a TFuzzRoot and saves it. Exception in
 * that stage rejects the input. Otherwise the saved bytes are reloaded and saved again, and any
 * difference is thrown as std::logic_error.
 */
#pragma once
// The body of fuzz_template_reader, shared with the test that replays the kept inputs: undo the
// container layers, read the template, then check that what was read saves, reloads and saves to
// the same bytes. Errors the readers report are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/Component.h"
#include "core/CoreClasses.h"
#include "core/PropData.h"
#include "core/TemplateContainers.h"
#include "meta/ClassInfo.h"
#include "meta/Strings.h"
#include "platform/Stream.h"

namespace qpx::fuzz {

class TFuzzRoot : public TqpxReportComponent {
public:
  TFuzzRoot() { componentStyle_.Include(csAcceptsQpxComponents); }
  std::string_view ClassName() const override { return "TFuzzRoot"; }
  bool KeepsUniqueNames() const noexcept override { return true; }
  const TStrings* GetLines() const { return &lines; }
  TStrings lines;
};

class TFuzzView : public TqpxReportComponent {
public:
  std::string_view ClassName() const override { return "TFuzzView"; }
  bool IsView() const noexcept override { return true; }
  bool IsTextObject() const noexcept override { return true; }
  std::string GetSerializedText() const override { return text; }
  void SetSerializedText(const std::string& t) override { text = t; }
  // Written only when non-empty, so an empty blob leaves no record and still reads back empty.
  void WriteExtraProperties(TqpxPropDataWriter& w) const override {
    if (!blob.empty()) w.WriteBytes("Blob", blob);
  }
  void ReadExtraProperty(const TqpxPropDataRecord& r) override {
    // Records with any other name are ignored.
    if (r.name == "Blob") blob = r.bytes;
  }
  std::string text, blob, field;
  std::int32_t align = 0;
  Value variant;
  TqpxComponent* link = nullptr;
};

inline void RegisterFuzzClasses() {
  // call_once keeps registration to a single run per process, though every input calls this.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterCoreClasses();
    ClassRegistry& r = Registry();
    auto root = r.Add<TFuzzRoot>("TFuzzRoot", "TqpxReportComponent");
    root.Publish("Font");
    root.Embedded("Lines", "TStrings", [](const TFuzzRoot& o) { return o.GetLines(); });
    auto view = r.Add<TFuzzView>("TFuzzView", "TqpxReportComponent");
    for (const char* p : {"Anchors", "Left", "Top", "Width", "Height", "Restrictions", "Visible", "Font", "ParentFont",
                          "OnBeforePrint", "PrintOn"})
      view.Publish(p);
    // Stored as int32, typed by the TqpxAlign enum, default 0.
    view.PropFn(
            "Align", PropKind::Enum, [](const TFuzzView& o) { return o.align; },
            [](TFuzzView& o, const Value& v) { o.align = v.ToInt32(); })
        .EnumType(r.FindEnum("TqpxAlign"))
        .Default(std::int32_t{0});
    view.PropFn(
        "Field", PropKind::String, [](const TFuzzView& o) { return o.field; },
        [](TFuzzView& o, const Value& v) { o.field = v.ToString(); });
    view.PropFn(
        "Variant", PropKind::Variant, [](const TFuzzView& o) { return o.variant; },
        [](TFuzzView& o, const Value& v) { o.variant = v; });
    // The setter keeps the value only when it holds an object that is a TqpxComponent; anything
    // else sets link to nullptr.
    view.PropFn(
            "Link", PropKind::Object, [](const TFuzzView& o) { return static_cast<Object*>(o.link); },
            [](TFuzzView& o, const Value& v) {
              o.link = v.IsObject() ? dynamic_cast<TqpxComponent*>(v.GetObject()) : nullptr;
            })
        .ObjectOf("TqpxComponent", false);
  });
}

inline std::string SaveTree(TqpxComponent& c) {
  MemoryStream m;
  c.SaveToStream(m);
  return m.Data();
}

inline void TemplateReaderOneInput(const std::uint8_t* data, std::size_t size) {
  RegisterFuzzClasses();
  MemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string first;
  try {
    Stream* src = &in;
    MemoryStream inflated, decrypted;
    TqpxGZipCompressor z;
    // Caps the inflated output at 8 MiB (8 << 20 bytes).
    z.MaxDecompressedSize = 8u << 20;
    // Input that does not inflate is read as it is.
    if (z.Decompress(in, inflated)) {
      inflated.SetPosition(0);
      src = &inflated;
    }
    // Decryption is tried with the fixed key "fuzz" on the inflated or raw bytes; when it fails,
    // src stays unchanged.
    if (TqpxCrypt().Decrypt(*src, decrypted, "fuzz")) {
      decrypted.SetPosition(0);
      src = &decrypted;
    }
    TFuzzRoot root;
    root.LoadFromStream(*src);
    // Saved inside the try, so an Exception while writing also counts as a rejected input.
    first = SaveTree(root);
  } catch (const Exception&) {
    return;
  }
  // What was read must write out as a template that reads back to the same thing.
  TFuzzRoot again;
  MemoryStream m(first);
  again.LoadFromStream(m);
  std::string second = SaveTree(again);
  if (second != first)
    throw std::logic_error("saving a reloaded template changed it:\n" + first + "\n---\n" + second);
}

}  // namespace qpx::fuzz
