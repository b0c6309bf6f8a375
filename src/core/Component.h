#pragma once
// The base of every report object: one tree (a parent and an ordered, owned list of children),
// names unique within a report (case-insensitive, indexed on the root), bounds in report units with
// absolute positions, an inheritable font, editing restrictions, anchoring and alignment of children,
// hit tests, mirroring, and the hooks through which templates and prepared pages persist objects.
//
// Ownership: a parent owns its children. An object without a parent belongs to whoever created it
// (normally through a std::unique_ptr); InsertChild takes such an object over, Detach hands it back.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/Font.h"
#include "meta/Object.h"
#include "meta/SetOf.h"
#include "meta/Value.h"
#include "platform/Error.h"

namespace qpx {

class Canvas;
class Stream;
class TqpxDataSet;
class TqpxComponent;
class TqpxReport;
class TqpxPage;
class TqpxSelectedObjectsList;
class TqpxXMLItem;
class TqpxXMLSerializer;
class TqpxPropDataWriter;
struct TqpxPropDataRecord;

// ---- enumerations ---------------------------------------------------------------------------------

enum TqpxRestrictionFlag { rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit, rfDontEditInPreview, rfDontCopy };
using TqpxRestrictions = SetOf<TqpxRestrictionFlag>;

enum TqpxEditableFlag { ferAllowInPreview, ferAllowInExport };
using TqpxEditableFlags = SetOf<TqpxEditableFlag>;

enum TqpxComponentStyleFlag {
  csContainer,
  csPreviewVisible,
  csDefaultDiff,
  csHandlesNestedProperties,
  csContained,
  csAcceptsQpxComponents,
  csObjectsContainer,
};
using TqpxComponentStyle = SetOf<TqpxComponentStyleFlag>;

enum TqpxAnchorsKind { fraLeft, fraTop, fraRight, fraBottom };
using TqpxAnchors = SetOf<TqpxAnchorsKind>;

enum TqpxMirrorControlMode {
  mcmRTLBands,
  mcmRTLObjects,
  mcmRTLAppearance,
  mcmRTLContent,
  mcmRTLSpecial,
  mcmBTTBands,
  mcmBTTObjects,
  mcmBTTAppearance,
  mcmBTTContent,
  mcmBTTSpecial,
  mcmOnlyAllowed,
};
using TqpxMirrorControlModes = SetOf<TqpxMirrorControlMode>;

// Placement of a visual object within its parent (the visual objects publish it as `Align`).
enum TqpxAlign { baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient, baHidden };

enum TqpxPrintOnType { ptFirstPage, ptLastPage, ptOddPages, ptEvenPages, ptRepeatedBand };
using TqpxPrintOnTypes = SetOf<TqpxPrintOnType>;

enum TqpxListNotification { lnAdded, lnExtracted, lnDeleted };

enum TqpxMouseButton { mbLeft, mbRight, mbMiddle };
enum TqpxShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TqpxShiftState = SetOf<TqpxShiftFlag>;
enum TqpxDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TqpxEventSender { esDesigner, esPreview };

// A rectangle of report units: Left, Top, Right, Bottom (OriginalRect keeps Left, Top, Width,
// Height in the four slots).
struct TqpxRect {
  long double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TqpxRect&) const = default;
};

// ---- errors ---------------------------------------------------------------------------------------

// A name that another object of the same report already has ("Duplicate name").
class EDuplicateName : public Exception {
public:
  using Exception::Exception;
};

// ---- in-place editors (designer and interactive preview) --------------------------------------------

struct TqpxInteractiveEventsParams;

// The in-place editors of one object; the designer and the preview provide it.
class TqpxComponentEditorsManager {
public:
  virtual ~TqpxComponentEditorsManager() = default;
  virtual void SetComponent(TqpxComponent* component) = 0;
  virtual void SetViewParams(const TqpxInteractiveEventsParams& params) = 0;
  virtual bool MouseDown(long double x, long double y, TqpxMouseButton button, TqpxShiftState shift,
                         TqpxInteractiveEventsParams& params) = 0;
  virtual bool MouseUp(long double x, long double y, TqpxMouseButton button, TqpxShiftState shift,
                       TqpxInteractiveEventsParams& params) = 0;
  virtual bool MouseMove(long double x, long double y, TqpxShiftState shift, TqpxInteractiveEventsParams& params) = 0;
  virtual bool MouseWheel(TqpxShiftState shift, int wheelDelta, long double x, long double y,
                          TqpxInteractiveEventsParams& params) = 0;
  virtual bool DragOver(Object* source, long double x, long double y, TqpxDragState state, bool& accept,
                        TqpxInteractiveEventsParams& params) = 0;
  virtual bool DragDrop(Object* source, long double x, long double y, TqpxInteractiveEventsParams& params) = 0;
  // Whether the point lies on one of the handles around the object.
  virtual bool IsOnHandle(long double x, long double y) = 0;
  virtual void BeginUI() {}
  virtual void EndUI() {}
};

// The registered in-place editor classes; creates the manager of an object on first need.
class TqpxComponentEditorsList {
public:
  virtual ~TqpxComponentEditorsList() = default;
  virtual std::unique_ptr<TqpxComponentEditorsManager> CreateManager(TqpxComponent& component) = 0;
};

struct TqpxInteractiveEventsParams {
  TqpxComponent* Sender = nullptr;
  bool Refresh = false;          // the view must be repainted
  bool Modified = false;         // the object was changed
  bool FireParentEvent = false;  // pass the event on to the parent
  TqpxEventSender EventSender = esDesigner;
  std::function<void()> OnFinish;  // in-place editing ended
  int EditMode = 0;
  bool PopupVisible = false;
  bool EditRestricted = false;
  TqpxComponentEditorsList* EditorsList = nullptr;
  TqpxSelectedObjectsList* SelectionList = nullptr;
  long double OffsetX = 0, OffsetY = 0;
  long double Scale = 1;
  int DevicePPI = 96;
  bool GridAlign = false;
  int GridType = 0;
  long double GridX = 0, GridY = 0;
};

// ---- what the root of a template offers to reading and writing ------------------------------------

// Implemented by the report: the template reader and writer of a component ask the host of its
// tree for error collection, the thread-safe lock, custom data and ancestor objects.
class TqpxTemplateHost {
public:
  virtual ~TqpxTemplateHost() = default;
  // The reader of a running load (nullptr when it ends), so that collection readers reuse it.
  virtual void SetActiveSerializer(TqpxXMLSerializer*) {}
  // Errors collected by a load, appended to the host's error list.
  virtual void AddLoadErrors(const std::vector<std::string>&) {}
  // Reading takes the process-wide template lock.
  virtual bool LoadsThreadSafe() const { return false; }
  // The `QpxCustomData` element: read from a template / written into one (when HasCustomData).
  virtual void ReadCustomData(TqpxXMLItem&) {}
  virtual bool HasCustomDataWriter() const { return false; }
  virtual void WriteCustomData(TqpxXMLItem&) {}
  // Report inheritance: the ancestor object of a name (the parent report itself for the host's own
  // name); nullptr without a parent report.
  virtual bool HasAncestorReport() const { return false; }
  virtual TqpxComponent* FindAncestor(std::string_view) { return nullptr; }
};

// ---- the ordered child list -------------------------------------------------------------------------

class TqpxObjectsNotifyList {
public:
  using Callback = std::function<void(TqpxComponent* item, TqpxListNotification action)>;

  std::size_t Count() const noexcept { return items_.size(); }
  bool Empty() const noexcept { return items_.empty(); }
  TqpxComponent* operator[](std::size_t i) const { return items_.at(i).get(); }
  TqpxComponent* Items(std::size_t i) const { return items_.at(i).get(); }
  TqpxComponent* First() const noexcept { return items_.empty() ? nullptr : items_.front().get(); }
  TqpxComponent* Last() const noexcept { return items_.empty() ? nullptr : items_.back().get(); }
  long IndexOf(const TqpxComponent* item) const noexcept;
  // A snapshot of the children, safe to walk while the list changes.
  std::vector<TqpxComponent*> ToVector() const;

  // Called after an item was added, extracted (handed out, still alive) or deleted (about to be
  // freed: the callback still sees the whole object).
  Callback OnNotifyList;

  class const_iterator {
  public:
    using Inner = std::vector<std::unique_ptr<TqpxComponent>>::const_iterator;
    explicit const_iterator(Inner it) : it_(it) {}
    TqpxComponent* operator*() const { return it_->get(); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return it_ == o.it_; }

  private:
    Inner it_;
  };
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

private:
  friend class TqpxComponent;
  void Insert(std::size_t index, std::unique_ptr<TqpxComponent> item);
  std::unique_ptr<TqpxComponent> Extract(std::size_t index);
  void Delete(std::size_t index);
  void Move(std::size_t from, std::size_t to);
  std::vector<std::unique_ptr<TqpxComponent>> items_;
};

// ---- the component ---------------------------------------------------------------------------------

class TqpxComponent : public Object {
public:
  TqpxComponent();
  ~TqpxComponent() override;
  TqpxComponent(const TqpxComponent&) = delete;
  TqpxComponent& operator=(const TqpxComponent&) = delete;
  std::string_view ClassName() const override { return "TqpxComponent"; }

  // Creates an object of class T as the last child of `owner`, which owns it (a free object is made
  // with std::make_unique and given to a parent with InsertChild). The designer, scripts and
  // wizards create objects this way.
  template <class T, class... Args>
  static T* Create(TqpxComponent* owner, Args&&... args) {
    auto obj = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = obj.get();
    if (!owner) throw Exception("TqpxComponent::Create needs an owner; use std::make_unique for a free object");
    owner->InsertChild(std::move(obj));
    return raw;
  }
  // The designer's constructor: as Create, with IsDesigning set.
  template <class T>
  static T* DesignCreate(TqpxComponent* owner, int /*flags*/ = 0) {
    T* obj = Create<T>(owner);
    obj->SetIsDesigning(true);
    return obj;
  }

  // ---- tree ----
  TqpxComponent* GetParent() const noexcept { return parent_; }
  // Moves the object (with its subtree) to the end of `value`'s children. The object must already
  // belong to a parent (a free object is given to a parent with InsertChild). Refuses to make an
  // object a child of itself or of its own descendant. A null parent is refused: use Detach.
  virtual void SetParent(TqpxComponent* value);
  // Takes over `child` as a child at `index` (the end when negative or too large); returns it.
  // The child must not have a parent; making an ancestor a child of its descendant, or bringing
  // names into a report that already has them (EDuplicateName), is refused, and then `child` is
  // left with the caller.
  TqpxComponent* InsertChild(std::unique_ptr<TqpxComponent>&& child, long index = -1);
  // Takes this object out of its parent and hands it over (its names leave the report's index).
  std::unique_ptr<TqpxComponent> Detach();
  // Frees a child (and its subtree).
  void DeleteChild(TqpxComponent* child);
  // Moves a child to another place in this object's list.
  void MoveChild(TqpxComponent* child, long newIndex);

  const TqpxObjectsNotifyList& Objects() const noexcept { return objects_; }
  // Every descendant in depth-first pre-order (refilled on each call).
  const std::vector<TqpxComponent*>& AllObjects();
  virtual const TqpxObjectsNotifyList& GetContainerObjects() const { return objects_; }
  const TqpxObjectsNotifyList& ContainerObjects() const { return GetContainerObjects(); }
  // True when `other` is this object or lies below it.
  bool IsAncestorOf(const TqpxComponent* other) const noexcept;

  TqpxReport* Report() const noexcept;  // this object or the nearest ancestor that is a report
  TqpxPage* Page() const noexcept;      // this object or the nearest ancestor that is a page
  TqpxComponent* TopParent() const noexcept;  // the last object up the parent chain; nil for a root
  // Report, else the report a report page above refers to, else nil.
  TqpxReport* GetGlobalReport() const noexcept;
  // The dataset of that user name as this object's report sees it: the process-wide list (datasets
  // of other reports left out) while the report's UseGlobalDataSetList is on or there is no report,
  // otherwise the report's own lists. `current` is the dataset the caller holds now (may be nullptr).
  TqpxDataSet* FindDataSet(TqpxDataSet* current, const std::string& name) const;
  // The host of this object's tree (its report), or nullptr.
  TqpxTemplateHost* GetTemplateHost() const noexcept;

  // Kind queries the subclasses answer; they keep the base free of upward dependencies.
  virtual TqpxReport* AsReport() noexcept { return nullptr; }
  virtual TqpxPage* AsPage() noexcept { return nullptr; }
  virtual TqpxTemplateHost* AsTemplateHost() noexcept { return nullptr; }
  virtual bool IsBand() const noexcept { return false; }
  virtual bool IsNullBand() const noexcept { return false; }
  virtual bool IsDialogPage() const noexcept { return false; }
  // Visual objects take part in AlignChildren with their Align value.
  virtual bool IsView() const noexcept { return false; }
  virtual TqpxAlign GetAlign() const noexcept { return baNone; }
  // A page kept outside a report (prepared pages) names the report it belongs to.
  virtual TqpxReport* GetPageReport() const noexcept { return nullptr; }
  // The root of a tree whose names must be unique (the report). Objects of other trees (prepared
  // pages keep many copies of one template object) may share names.
  virtual bool KeepsUniqueNames() const noexcept { return const_cast<TqpxComponent*>(this)->AsReport() != nullptr; }

  // ---- names ----
  const std::string& GetName() const noexcept { return name_; }
  // See the name rules: a change of case only is ignored; a name another object of the report has
  // raises EDuplicateName; an ancestor's object cannot be renamed; a name must be an identifier.
  virtual void SetName(const std::string& value);
  // Gives the object BaseName followed by the first free number (see the class notes).
  void CreateUniqueName(TqpxComponent* defaultReport = nullptr);
  const std::string& GetBaseName() const noexcept { return baseName_; }
  void SetBaseName(std::string v) { baseName_ = std::move(v); }
  const std::string& GetAliasName() const noexcept { return aliasName_; }
  void SetAliasName(std::string v) { aliasName_ = std::move(v); }
  // The first descendant whose name equals `name` ignoring case, or nullptr.
  virtual TqpxComponent* FindObject(std::string_view name);
  std::int64_t GetTag() const noexcept { return tag_; }
  void SetTag(std::int64_t v) { tag_ = v; }

  // ---- geometry ----
  long double GetLeft() const noexcept { return left_; }
  long double GetTop() const noexcept { return top_; }
  long double GetWidth() const noexcept { return width_; }
  long double GetHeight() const noexcept { return height_; }
  virtual void SetLeft(long double v);
  virtual void SetTop(long double v);
  virtual void SetWidth(long double v);
  virtual void SetHeight(long double v);
  void SetBounds(long double left, long double top, long double width, long double height);
  long double AbsLeft() const noexcept;
  long double AbsTop() const noexcept;
  virtual bool IsLeftStored() const { return true; }
  virtual bool IsTopStored() const { return true; }
  virtual bool IsWidthStored() const { return true; }
  virtual bool IsHeightStored() const { return true; }
  virtual TqpxRect GetClientArea() const { return {0, 0, width_, height_}; }
  virtual void UpdateBounds() {}
  const TqpxRect& GetOriginalRect() const noexcept { return originalRect_; }
  void SetOriginalRect(const TqpxRect& r) { originalRect_ = r; }

  // ---- font ----
  TqpxFont& Font() noexcept { return font_; }
  const TqpxFont& Font() const noexcept { return font_; }
  // Copies the font, then ParentFont := false.
  virtual void SetFont(const FontData& value);
  bool GetParentFont() const noexcept { return parentFont_; }
  virtual void SetParentFont(bool value);

  // ---- flags and simple properties ----
  int GetGroupIndex() const noexcept { return groupIndex_; }
  void SetGroupIndex(int v) { groupIndex_ = v; }
  virtual TqpxRestrictions GetRestrictions() const { return restrictions_; }
  void SetRestrictions(TqpxRestrictions v) { restrictions_ = v; }
  TqpxEditableFlags GetEditable() const noexcept { return editable_; }
  void SetEditable(TqpxEditableFlags v) { editable_ = v; }
  bool GetVisible() const noexcept { return visible_; }
  virtual void SetVisible(bool v) { visible_ = v; }
  const std::string& GetDescription() const noexcept { return description_; }
  void SetDescription(const std::string& v) { description_ = v; }
  TqpxComponentStyle GetComponentStyle() const noexcept { return componentStyle_; }
  void SetComponentStyle(TqpxComponentStyle v) { componentStyle_ = v; }
  bool HasStyle(TqpxComponentStyleFlag f) const noexcept { return componentStyle_.Contains(f); }
  bool GetAncestorOnlyStream() const noexcept { return ancestorOnlyStream_; }
  void SetAncestorOnlyStream(bool v) { ancestorOnlyStream_ = v; }
  std::int64_t GetIndexTag() const noexcept { return indexTag_; }
  void SetIndexTag(std::int64_t v) { indexTag_ = v; }
  TqpxAnchors GetAnchors() const noexcept { return anchors_; }
  virtual void SetAnchors(TqpxAnchors v) { anchors_ = v; }
  bool GetAllowMirrorMode() const noexcept { return allowMirrorMode_; }
  void SetAllowMirrorMode(bool v) { allowMirrorMode_ = v; }
  bool GetHighlighted() const noexcept { return highlighted_; }
  void SetHighlighted(bool v) { highlighted_ = v; }

  bool IsDesigning() const noexcept { return isDesigning_; }
  void SetIsDesigning(bool v) { isDesigning_ = v; }
  bool IsLoading() const noexcept { return isLoading_; }
  void SetIsLoading(bool v) { isLoading_ = v; }
  bool IsPrinting() const noexcept { return isPrinting_; }
  void SetIsPrinting(bool v) { isPrinting_ = v; }
  bool IsWriting() const noexcept { return isWriting_; }
  void SetIsWriting(bool v) { isWriting_ = v; }
  bool MouseInView() const noexcept { return mouseInView_; }

  // Report inheritance: the object was introduced by an ancestor report.
  bool IsAncestor() const noexcept { return ancestorState_ || ancestor_; }
  void SetAncestor(bool v) { ancestor_ = v; }
  // The platform's ancestor state: kept (and cleared recursively) by Clear.
  bool HasAncestorState() const noexcept { return ancestorState_; }
  void SetAncestorState(bool v) { ancestorState_ = v; }

  // A prepared copy's template object and band; references that know when their object is gone.
  TqpxComponent* GetOriginalComponent() const noexcept { return originalComponent_.As<TqpxComponent>(); }
  void SetOriginalComponent(TqpxComponent* c) { originalComponent_ = ObjectRef(c); }
  TqpxComponent* GetOriginalBand() const noexcept { return originalBand_.As<TqpxComponent>(); }
  void SetOriginalBand(TqpxComponent* c) { originalBand_ = ObjectRef(c); }
  // The XML element the object was last read from (valid while its document lives).
  TqpxXMLItem* GetSerializedItem() const noexcept { return serializedItem_; }
  void SetSerializedItem(TqpxXMLItem* item) { serializedItem_ = item; }

  // ---- selection ----
  bool IsSelected() const noexcept { return selectionList_ != nullptr; }
  TqpxSelectedObjectsList* GetSelectionList() const noexcept { return selectionList_; }
  // Selects the object in `list` (true) or takes it out of its list (false).
  virtual void SetIsSelected(bool value, TqpxSelectedObjectsList* list = nullptr);

  // ---- behaviour ----
  // Frees every child except those an ancestor report introduced (those are kept and cleared).
  virtual void Clear();
  virtual std::string GetDescriptionText() const { return std::string(ClassName()); }
  virtual void AlignChildren(bool ignoreInvisible = false, TqpxMirrorControlModes mirrorModes = {});
  virtual void MirrorContent(TqpxMirrorControlModes) {}
  virtual void MirrorPosition(TqpxMirrorControlModes modes);
  virtual void ApplyAnchors(long double dx, long double dy);
  virtual void AddSourceObjects() {}
  virtual void BeforeStartReport() {}
  virtual void OnNotify(Object*) {}
  virtual void OnPaste() {}
  virtual bool ExportInternal(Object* /*filter*/) { return false; }
  virtual bool ContainerAdd(TqpxComponent*) { return false; }

  // Hit tests.
  virtual bool IsContain(long double x, long double y);
  virtual bool IsInRect(const TqpxRect& rect) const;
  virtual TqpxComponent* GetContainedComponent(long double x, long double y, TqpxComponent* candidate = nullptr);
  // `classInfoName` filters by class (a class name the object must be or derive from; empty: any).
  virtual void GetContainedComponents(const TqpxRect& rect, std::string_view classInfoName, bool forceAdd,
                                      std::vector<TqpxComponent*>& list);

  // Containment rules.
  virtual bool IsAcceptControl(TqpxComponent* child);
  virtual bool IsAcceptAsChild(TqpxComponent* /*parent*/) { return false; }
  virtual bool IsAcceptControls() const { return HasStyle(csAcceptsQpxComponents); }

  // ---- persistence ----
  // Reads a template element tree from the stream into this object (clearing it first unless
  // AncestorOnlyStream); the reader's errors go to the host's error list.
  virtual void LoadFromStream(Stream& stream);
  virtual void SaveToStream(Stream& stream, bool saveChildren = true, bool saveDefaultValues = false,
                            bool streaming = false);
  // Copies the source's published properties (no children) through the template format.
  void Assign(const TqpxComponent& source);
  // With children.
  void AssignAll(const TqpxComponent& source, bool streaming = false);
  // AssignAll, then copies AliasName and the original-component reference pairwise down both trees.
  void AssignAllWithOriginals(const TqpxComponent& source, bool streaming = false);
  // Attribute text (each with a leading blank) of what differs from `other`.
  virtual std::string Diff(const TqpxComponent& other) const;
  // The whole property set as attribute text, followed by Diff(other) when given.
  std::string AllDiff(const TqpxComponent* other) const;
  // Extra XML elements an object with csHandlesNestedProperties writes and reads itself.
  virtual void WriteNestedProperties(TqpxXMLItem& /*item*/, const TqpxComponent* /*ancestor*/) {}
  virtual bool ReadNestedProperty(TqpxXMLItem& /*item*/) { return false; }
  // Properties beyond the published ones, written as PropData (binary records).
  virtual void WriteExtraProperties(TqpxPropDataWriter& /*writer*/) const {}
  virtual void ReadExtraProperty(const TqpxPropDataRecord& /*record*/) {}
  // Text objects: their text is written as ` Text="..."` and read from Text, x and u.
  virtual bool IsTextObject() const noexcept { return false; }
  virtual std::string GetSerializedText() const { return {}; }
  virtual void SetSerializedText(const std::string& /*text*/) {}
  // Text objects that size their width themselves (Diff leaves their width out).
  virtual bool IsAutoWidth() const noexcept { return false; }
  // Called once the whole tree was read.
  virtual void Loaded() {}

  // ---- interactive events (designer and preview) ----
  bool MouseDown(long double x, long double y, TqpxMouseButton button, TqpxShiftState shift,
                 TqpxInteractiveEventsParams& params);
  bool MouseUp(long double x, long double y, TqpxMouseButton button, TqpxShiftState shift,
               TqpxInteractiveEventsParams& params);
  bool MouseMove(long double x, long double y, TqpxShiftState shift, TqpxInteractiveEventsParams& params);
  void MouseEnter(TqpxComponent* previous, TqpxInteractiveEventsParams& params);
  void MouseLeave(long double x, long double y, TqpxComponent* next, TqpxInteractiveEventsParams& params);
  void MouseClick(bool isDouble, TqpxInteractiveEventsParams& params);
  bool MouseWheel(TqpxShiftState shift, int wheelDelta, long double x, long double y,
                  TqpxInteractiveEventsParams& params);
  bool DragOver(Object* source, long double x, long double y, TqpxDragState state, bool& accept,
                TqpxInteractiveEventsParams& params);
  bool DragDrop(Object* source, long double x, long double y, TqpxInteractiveEventsParams& params);
  TqpxComponentEditorsManager* GetEditorsManager() const noexcept { return editorsManager_.get(); }

protected:
  virtual bool DoMouseMove(long double, long double, TqpxShiftState, TqpxInteractiveEventsParams&) { return false; }
  virtual bool DoMouseUp(long double, long double, TqpxMouseButton, TqpxShiftState, TqpxInteractiveEventsParams&) {
    return false;
  }
  virtual bool DoMouseDown(long double, long double, TqpxMouseButton, TqpxShiftState, TqpxInteractiveEventsParams&) {
    return false;
  }
  virtual void DoMouseEnter(TqpxComponent*, TqpxInteractiveEventsParams&) {}
  virtual void DoMouseLeave(TqpxComponent*, TqpxInteractiveEventsParams&) {}
  virtual void DoClick(bool, TqpxInteractiveEventsParams&) {}
  virtual bool DoMouseWheel(TqpxShiftState, int, long double, long double, TqpxInteractiveEventsParams&) {
    return false;
  }
  virtual bool DoDragOver(Object*, long double, long double, TqpxDragState, bool&, TqpxInteractiveEventsParams&) {
    return false;
  }
  virtual bool DoDragDrop(Object*, long double, long double, TqpxInteractiveEventsParams&) { return false; }

  // Keeps the name index current; the child list calls it after every change.
  virtual void HandleChildListChange(TqpxComponent* child, TqpxListNotification action);
  // The font changed: ParentFont := false, inheriting children copy the new font.
  virtual void HandleFontChange();

  // Derived constructors adjust these.
  TqpxComponentStyle componentStyle_{csPreviewVisible};

private:
  friend class TqpxSelectedObjectsList;
  using NameIndex = std::map<std::string, TqpxComponent*>;  // lower-case name -> object (nullptr: a name only)

  bool PrepareEvent(TqpxInteractiveEventsParams& params);
  NameIndex& RootIndex();
  NameIndex* ExistingRootIndex() const;
  void AddSubtreeNames(NameIndex& index);
  void RemoveSubtreeNames(NameIndex& index);
  void CollectAll(std::vector<TqpxComponent*>& out) const;
  bool InheritsFont() const { return parentFont_ && parent_; }

  std::string name_;
  std::int64_t tag_ = 0;
  TqpxFont font_;
  TqpxObjectsNotifyList objects_;
  std::vector<TqpxComponent*> allObjects_;
  std::unique_ptr<NameIndex> nameIndex_;
  long double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool parentFont_ = true;
  int groupIndex_ = 0;
  bool isDesigning_ = false, isLoading_ = false, isPrinting_ = false, isWriting_ = false;
  bool mouseInView_ = false;
  TqpxSelectedObjectsList* selectionList_ = nullptr;
  TqpxRestrictions restrictions_;
  TqpxEditableFlags editable_;
  bool visible_ = true;
  std::string description_;
  bool ancestorOnlyStream_ = false;
  std::int64_t indexTag_ = 0;
  TqpxAnchors anchors_{fraLeft, fraTop};
  bool anchorsUpdating_ = false;
  bool allowMirrorMode_ = false;
  TqpxComponent* parent_ = nullptr;
  std::string aliasName_;
  std::string baseName_;
  bool ancestor_ = false;
  bool ancestorState_ = false;
  ObjectRef originalComponent_;
  TqpxRect originalRect_;
  ObjectRef originalBand_;
  std::unique_ptr<TqpxComponentEditorsManager> editorsManager_;
  TqpxXMLItem* serializedItem_ = nullptr;
  bool highlighted_ = false;
  bool fontChanging_ = false;
};

// ---- the printable base -----------------------------------------------------------------------------

class TqpxReportComponent : public TqpxComponent {
public:
  TqpxReportComponent();
  ~TqpxReportComponent() override;
  std::string_view ClassName() const override { return "TqpxReportComponent"; }

  // Script procedures run at these moments.
  std::string OnAfterData, OnAfterPrint, OnBeforePrint, OnPreviewClick, OnPreviewDblClick, OnContentChanged;
  TqpxPrintOnTypes GetPrintOn() const noexcept { return printOn_; }
  void SetPrintOn(TqpxPrintOnTypes v) { printOn_ = v; }
  int GetOriginalObjectsCount() const noexcept { return originalObjectsCount_; }
  void SetOriginalObjectsCount(int v) { originalObjectsCount_ = v; }

  // The band engine's shift-tree node; the object tells it when it is destroyed.
  class ShiftNode {
  public:
    virtual ~ShiftNode() = default;
    virtual void ComponentDestroyed(TqpxReportComponent* component) = 0;
  };
  ShiftNode* GetShiftNode() const noexcept { return shiftNode_; }
  void SetShiftNode(ShiftNode* node) { shiftNode_ = node; }

  // Drawing; the canvas draws in device pixels, scale and offsets map report units onto it.
  virtual void DrawSelectionMarkers(Canvas& canvas, bool force, long double scale);
  // Every printable kind draws itself here; the base draws nothing.
  virtual void Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX, long double offsetY);
  virtual void DrawChilds(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                          long double offsetY, bool highlighted, bool isDesigning);
  virtual void DrawHighlight(Canvas&, long double, long double, long double, long double, Color) {}
  void InteractiveDraw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                       long double offsetY, bool highlighted, Color color);
  void DrawWithChilds(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                      long double offsetY, bool highlighted, bool isDesigning, Color color);

  // Printing hooks of the band engine.
  virtual void BeforePrint();
  virtual void GetData() {}
  virtual void AfterPrint();
  virtual std::string GetComponentText() { return {}; }
  virtual TqpxRect GetRealBounds() const;
  virtual TqpxReportComponent* GetSaveToComponent() { return this; }
  virtual bool IsOwnerDraw() const { return false; }
  // The selection markers are drawn for lines only at the two ends.
  virtual bool IsLine() const noexcept { return false; }

private:
  TqpxPrintOnTypes printOn_;
  ShiftNode* shiftNode_ = nullptr;
  int originalObjectsCount_ = -1;
};

// ---- selection lists -------------------------------------------------------------------------------

// The selected objects of a designer or a preview, with the list the property inspector shows.
class TqpxSelectedObjectsList {
public:
  TqpxSelectedObjectsList() = default;
  ~TqpxSelectedObjectsList();
  TqpxSelectedObjectsList(const TqpxSelectedObjectsList&) = delete;
  TqpxSelectedObjectsList& operator=(const TqpxSelectedObjectsList&) = delete;

  // Adds an item: only components stay in the main list; every item enters the inspector list.
  void Add(Object* item);
  void Remove(Object* item);
  void Clear();
  void ClearInspectorList() { insp_.clear(); }
  std::size_t Count() const noexcept { return items_.size(); }
  Object* operator[](std::size_t i) const { return items_.at(i); }
  long IndexOf(const Object* item) const noexcept;
  const std::vector<Object*>& Items() const noexcept { return items_; }
  const std::vector<Object*>& InspSelectedObjects() const noexcept { return insp_; }
  bool Updated = false;

private:
  friend class TqpxComponent;
  // The component is being destroyed: drop it without calling back.
  void Forget(TqpxComponent* c);
  std::vector<Object*> items_;
  std::vector<Object*> insp_;
};

// Registers TComponent, TqpxComponent, TqpxReportComponent, TFont and the enumerations of this
// layer's base; called by RegisterCoreClasses.
void RegisterComponentClasses();

// The process-wide lock around template reads of reports with EnableThreadSafe.
std::mutex& TemplateReadLock();

}  // namespace qpx
