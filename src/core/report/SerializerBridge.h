#pragma once
// The report's collections write their items in the template attribute format through the template
// serializer; these two calls are the only places that know the serializer's interface.
#include <string>
#include <vector>

namespace qpx {

class Object;
class TqpxXMLItem;

// The attribute text of an object's published properties (each attribute preceded by a blank).
std::string ObjectToAttributes(const Object& obj);
// Applies an attribute text to an object; bad values add one line each to `errors`.
void AttributesToObject(const std::string& text, Object& obj, std::vector<std::string>* errors);
// The same for an element's attributes; the error lines say where the element was read.
void AttributesToObject(const TqpxXMLItem& item, Object& obj, std::vector<std::string>* errors);

}  // namespace qpx
