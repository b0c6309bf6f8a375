/*
 * Each call builds a fresh serializer, so no state carries over from one call to the next.
 */
#include "core/report/SerializerBridge.h"

#include "core/XMLSerializer.h"

namespace qpx {

std::string ObjectToAttributes(const Object& obj) {
  TqpxXMLSerializer s;
  return s.ObjToXML(obj);
}

void AttributesToObject(const std::string& text, Object& obj, std::vector<std::string>* errors) {
  TqpxXMLSerializer s;
  s.XMLToObj(text, obj);
  // The serializer's error lines are appended after any lines already in `errors`; with nullptr
  // they are not collected.
  if (errors) errors->insert(errors->end(), s.Errors().begin(), s.Errors().end());
}

void AttributesToObject(const TqpxXMLItem& item, Object& obj, std::vector<std::string>* errors) {
  TqpxXMLSerializer s;
  s.XMLItemToObj(item, obj);
  if (errors) errors->insert(errors->end(), s.Errors().begin(), s.Errors().end());
}

}  // namespace qpx
