// Class descriptions of the table object, its columns, rows and cells, and the methods scripts call.
#include <cmath>
#include <mutex>

#include "addins/table/TableObject.h"
#include "core/views/MemoClasses.h"
#include "meta/ClassInfo.h"

namespace qpx {

namespace {

// Registers a floating-point property that is written only when it differs from its default by
// more than 1e-6. For MaxWidth, whose default is 75.5906, a column holding 75.5906 is not written
// and one holding 80 is. The name is captured as a std::string, so the lambda owns its copy.
template <class C, class G, class S>
PropInfo& FloatProp(ClassBuilder<C>& b, const char* name, G getter, S setter, long double def) {
  return b.Prop(name, PropKind::Float, getter, setter).StoredBy([getter, name = std::string(name), def](const Object& o) {
    return std::fabs(static_cast<double>((meta::Cast<C>(o, name).*getter)() - def)) > 1e-6;
  });
}

// Script arguments are counted before they are read. A call such as GetCell(X, Y) with only one
// argument fails when index 1 is read, and the message carries the method name; any present value
// is converted with ToInt32.
int IntArg(const std::vector<Value>& a, std::size_t i, const char* method) {
  if (a.size() <= i) throw Exception(std::string("Not enough actual parameters for ") + method);
  return a[i].ToInt32();
}

// Yields null when the argument is missing, is not an object or is not a T. InsertColumn and
// InsertRow treat null as a request to make a fresh column or row.
template <class T>
std::unique_ptr<T> TakeFree(const std::vector<Value>& a, std::size_t i) {
  if (a.size() <= i || !a[i].IsObject()) return nullptr;
  auto* obj = dynamic_cast<T*>(a[i].GetObject());
  if (!obj) return nullptr;
  // An object that already has a parent is taken out of that parent, and the table becomes its
  // owner.
  if (obj->GetParent()) return std::unique_ptr<T>(static_cast<T*>(obj->Detach().release()));
  // A free object stays with whoever made it: the table takes a copy.
  auto copy = std::make_unique<T>();
  copy->AssignAll(*obj);
  return copy;
}

}  // namespace

// std::call_once keeps a second or concurrent call from registering the classes again. View and
// memo classes are registered first because the classes below name ancestors such as
// TqpxCustomMemoView and TqpxStretcheable.
void RegisterTableClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterViewClasses();
    RegisterMemoClasses();
    ClassRegistry& r = Registry();
    {
      using P = TqpxContainerPadding;
      auto c = r.Add<P>("TqpxContainerPadding", "TPersistent");
      FloatProp(c, "Left", &P::GetLeft, &P::SetLeft, 0);
      FloatProp(c, "Top", &P::GetTop, &P::SetTop, 0);
      FloatProp(c, "Right", &P::GetRight, &P::SetRight, 0);
      FloatProp(c, "Bottom", &P::GetBottom, &P::SetBottom, 0);
    }
    {
      using B = TqpxTableRowColumnBase;
      auto c = r.Add<B>("TqpxTableRowColumnBase", "TqpxComponent");
      // A bool flag registered with the Enum kind; false is the default and is not written.
      c.Prop("AutoSize", PropKind::Enum, &B::GetAutoSize, &B::SetAutoSize).Default(false);
      // Index comes from the column's or row's position, so it is shown to scripts but never
      // stored.
      c.Prop("Index", PropKind::Integer, &B::GetIndex, &B::SetIndex).StoredConst(false).Public();
    }
    {
      using C = TqpxTableColumn;
      auto c = r.Add<C>("TqpxTableColumn", "TqpxTableRowColumnBase");
      // Width is always written, even when it equals a default.
      c.Publish("Width").StoredConst(true);
      FloatProp(c, "MinWidth", &C::GetMinWidth, &C::SetMinWidth, 0);
      // The MaxWidth default is the same 75.5906 that a new column gets as its width.
      FloatProp(c, "MaxWidth", &C::GetMaxWidth, &C::SetMaxWidth, 75.5906L);
    }
    {
      using R = TqpxTableRow;
      auto c = r.Add<R>("TqpxTableRow", "TqpxTableRowColumnBase");
      c.Publish("Height").StoredConst(true);
      FloatProp(c, "MinHeight", &R::GetMinHeight, &R::SetMinHeight, 0);
      FloatProp(c, "MaxHeight", &R::GetMaxHeight, &R::SetMaxHeight, 0);
      // Counted from the row's children on each read and never stored.
      c.PropFn("CellCount", PropKind::Integer, [](const R& row) { return row.CellCount(); }).StoredConst(false).Public();
      // An index outside the row yields a null object rather than an error, because
      // TqpxTableRow::GetCell returns null for it.
      c.Method("GetCell", "function GetCell(Index: Integer): TqpxTableCell", [](R& row, std::vector<Value>& a) {
        return Value::FromObject(row.GetCell(IntArg(a, 0, "GetCell")));
      });
    }
    {
      using T = TqpxTableCell;
      auto c = r.Add<T>("TqpxTableCell", "TqpxCustomMemoView");
      // Inherited memo properties that a cell exposes to scripts and the designer.
      for (const char* n : {"AutoWidth", "AllowExpressions", "AllowHTMLTags"}) c.Publish(n);
      // Fill style and colour are published but never written, so they are not written with the
      // cell's own values.
      c.Publish("BrushStyle").StoredConst(false);
      c.Publish("Color").StoredConst(false);
      for (const char* n : {"CharSpacing", "Clipped", "Cursor", "DataField", "DataSet", "DataSetName", "DisplayFormat",
                            "ExpressionDelimiters", "FlowTo", "Font", "Frame", "FillType", "Fill", "GapX", "GapY",
                            "HAlign", "HideZeros", "Highlight", "LineSpacing", "Memo", "ParagraphGap", "ParentFont",
                            "Processing", "Rotation", "RTLReading", "Style", "SuppressRepeated", "Duplicates", "TagStr",
                            "Underlines", "UnderlinesTextMode", "UseDefaultCharset", "WordBreak", "WordWrap", "Wysiwyg",
                            "VAlign", "URL"})
        c.Publish(n);
      // A span of 1 is the default, so only merged cells write ColSpan or RowSpan.
      c.Prop("ColSpan", PropKind::Integer, &T::GetColSpan, &T::SetColSpan).Default(std::int32_t{1});
      c.Prop("RowSpan", PropKind::Integer, &T::GetRowSpan, &T::SetRowSpan).Default(std::int32_t{1});
      // The padding accessor is non-const, so the const getter casts constness away to hand out
      // the embedded object.
      c.Embedded("ContainerPadding", "TqpxContainerPadding", [](const T& t) { return &const_cast<T&>(t).ContainerPadding(); });
    }
    {
      using O = TqpxTableObject;
      auto c = r.Add<O>("TqpxTableObject", "TqpxStretcheable");
      for (const char* n : {"Cursor", "TagStr", "URL", "Frame", "FillType", "Fill", "StretchMode", "Font", "ParentFont"})
        c.Publish(n);
      // Setting the count creates or deletes columns through SetColumnCount. It is not stored
      // because the count follows from the column children on loading.
      c.PropFn("ColumnCount", PropKind::Integer, [](const O& t) { return t.ColumnCount(); },
               [](O& t, const Value& v) { t.SetColumnCount(v.ToInt32()); })
          .StoredConst(false)
          .Public();
      c.PropFn("RowCount", PropKind::Integer, [](const O& t) { return t.RowCount(); },
               [](O& t, const Value& v) { t.SetRowCount(v.ToInt32()); })
          .StoredConst(false)
          .Public();
      // These defaults equal the sizes that new columns and rows get in their constructors, so
      // untouched defaults are not written.
      FloatProp(c, "DefaultCellWidth", &O::GetDefaultCellWidth, &O::SetDefaultCellWidth, 75.5906L);
      FloatProp(c, "DefaultCellHeight", &O::GetDefaultCellHeight, &O::SetDefaultCellHeight, 18.89765L);
      c.Prop("CopyAppearance", PropKind::Enum, &O::GetCopyAppearance, &O::SetCopyAppearance).Default(false);
      c.Prop("HeaderRows", PropKind::Integer, &O::GetHeaderRows, &O::SetHeaderRows).Default(std::int32_t{0});
      // Setting the total width spreads the difference evenly over the columns; see SetTableWidth.
      c.PropFn("TableWidth", PropKind::Float, [](const O& t) { return t.GetTableWidth(); },
               [](O& t, const Value& v) { t.SetTableWidth(v.ToDouble()); })
          .StoredConst(false)
          .Public();
      c.PropFn("TableHeight", PropKind::Float, [](const O& t) { return t.GetTableHeight(); },
               [](O& t, const Value& v) { t.SetTableHeight(v.ToDouble()); })
          .StoredConst(false)
          .Public();
      c.Method("GetColumn", "function GetColumn(Index: Integer): TqpxTableColumn", [](O& t, std::vector<Value>& a) {
        return Value::FromObject(t.GetColumn(IntArg(a, 0, "GetColumn")));
      });
      c.Method("GetRow", "function GetRow(Index: Integer): TqpxTableRow", [](O& t, std::vector<Value>& a) {
        return Value::FromObject(t.GetRow(IntArg(a, 0, "GetRow")));
      });
      // The column comes first and the row second, as in TqpxTableObject::GetCell(x, y).
      c.Method("GetCell", "function GetCell(X, Y: Integer): TqpxTableCell", [](O& t, std::vector<Value>& a) {
        return Value::FromObject(t.GetCell(IntArg(a, 0, "GetCell"), IntArg(a, 1, "GetCell")));
      });
      c.Method("AddColumn", "function AddColumn: TqpxTableColumn", [](O& t, std::vector<Value>&) {
        return Value::FromObject(t.AddColumn());
      });
      c.Method("AddRow", "function AddRow: TqpxTableRow", [](O& t, std::vector<Value>&) {
        return Value::FromObject(t.AddRow());
      });
      c.Method("CreateNewColumn", "function CreateNewColumn(Index: Integer): TqpxTableColumn",
               [](O& t, std::vector<Value>& a) {
                 return Value::FromObject(t.CreateNewColumn(IntArg(a, 0, "CreateNewColumn")));
               });
      c.Method("CreateNewRow", "function CreateNewRow(Index: Integer): TqpxTableRow", [](O& t, std::vector<Value>& a) {
        return Value::FromObject(t.CreateNewRow(IntArg(a, 0, "CreateNewRow")));
      });
      // When the second argument is missing or is not a column, TakeFree gives null and a new
      // column is created at Index.
      c.Method("InsertColumn", "procedure InsertColumn(Index: Integer; Column: TqpxTableColumn)",
               [](O& t, std::vector<Value>& a) {
                 t.InsertColumn(IntArg(a, 0, "InsertColumn"), TakeFree<TqpxTableColumn>(a, 1));
                 return Value();
               });
      c.Method("InsertRow", "procedure InsertRow(Index: Integer; Row: TqpxTableRow)", [](O& t, std::vector<Value>& a) {
        t.InsertRow(IntArg(a, 0, "InsertRow"), TakeFree<TqpxTableRow>(a, 1));
        return Value();
      });
      c.Method("DeleteColumn", "procedure DeleteColumn(Index: Integer)", [](O& t, std::vector<Value>& a) {
        t.DeleteColumn(IntArg(a, 0, "DeleteColumn"));
        return Value();
      });
      c.Method("DeleteRow", "procedure DeleteRow(Index: Integer)", [](O& t, std::vector<Value>& a) {
        t.DeleteRow(IntArg(a, 0, "DeleteRow"));
        return Value();
      });
      c.Method("MoveColumn", "procedure MoveColumn(Index1, Index2: Integer)", [](O& t, std::vector<Value>& a) {
        t.MoveColumn(IntArg(a, 0, "MoveColumn"), IntArg(a, 1, "MoveColumn"));
        return Value();
      });
      // With fewer than four coordinates the parameterless form is called, which works from the
      // selected cells.
      c.Method("JoinSelection", "procedure JoinSelection(TopX, TopY, BottomX, BottomY: Integer)",
               [](O& t, std::vector<Value>& a) {
                 if (a.size() >= 4) t.JoinSelection(a[0].ToInt32(), a[1].ToInt32(), a[2].ToInt32(), a[3].ToInt32());
                 else t.JoinSelection();
                 return Value();
               });
      c.Method("SplitCell", "procedure SplitCell(ACell: TqpxTableCell)", [](O& t, std::vector<Value>& a) {
        // An object that is not a cell becomes null through dynamic_cast, and SplitCell then does
        // nothing.
        if (!a.empty() && a[0].IsObject()) t.SplitCell(dynamic_cast<TqpxTableCell*>(a[0].GetObject()));
        return Value();
      });
      c.Method("SplitSelected", "procedure SplitSelected", [](O& t, std::vector<Value>&) {
        t.SplitSelected();
        return Value();
      });
      // Lays the grid out again after a script has changed sizes directly.
      c.Method("UpdateBounds", "procedure UpdateBounds", [](O& t, std::vector<Value>&) {
        t.UpdateBounds();
        return Value();
      });
    }
  });
}

}  // namespace qpx
