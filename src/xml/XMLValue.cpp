/*
 * Formats a Value as XML attribute text according to its kind. Currency goes through a double and
 * so gets the same 15-digit general format as doubles, and any kind without its own case gives
 * empty text.
 */
#include "xml/XMLValue.h"

#include "xml/XML.h"

namespace qpx {

std::string VariantToXMLValue(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Boolean: return v.GetBoolean() ? "1" : "0";
    case ValueKind::Int32: return std::to_string(v.GetInt32());
    case ValueKind::Int64: return std::to_string(v.GetInt64());
    // Templates are read on machines with other locales: always "." here.
    case ValueKind::Double: return FormatGeneralFloat(v.GetDouble(), 15);
    case ValueKind::Currency: return FormatGeneralFloat(v.GetCurrency().ToDouble(), 15);
    case ValueKind::DateTime: return FormatDateTime(v.GetDateTime());
    case ValueKind::String: return EscapeXMLValue(v.GetString());
    default: return {};
  }
}

}  // namespace qpx
