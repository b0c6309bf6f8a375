#pragma once
// Event adapters: how a host object's event property, which holds the name of a script procedure,
// is fired from C++. Each adapter class fixes the parameter list of one event type; the host passes
// the arguments after Sender and gets `var` arguments back changed.
//
// Nothing here keeps a pointer into a program: the handler is looked up by name at each firing, so
// a cleared program gives a clear error instead of running freed code, and a freed object is seen
// through its ObjectRef and makes the firing a no-op.
#include <string>
#include <vector>

#include "meta/Object.h"
#include "meta/Value.h"
#include "script/interp/Types.h"

namespace qpx {

class TqsScript;

struct TqsEventParam {
  std::string name;
  bool isVar = false;
};

// One adapter class: its name ("TqsKeyEvent") and its parameters, Sender first.
struct TqsEventAdapterClass {
  std::string name;
  std::vector<TqsEventParam> params;
};

// The adapter class of that name (case-insensitive), or nullptr. The built-in ones are TqsNotifyEvent,
// TqsMouseEvent, TqsMouseMoveEvent, TqsKeyEvent, TqsKeyPressEvent, TqsCloseEvent, TqsCloseQueryEvent
// and TqsCanResizeEvent.
const TqsEventAdapterClass* FindEventAdapter(const std::string& name);
// Adds or replaces an adapter class; start-up only. The first parameter must be Sender.
void RegisterEventAdapter(TqsEventAdapterClass adapter);

// The adapter class of an object's event property in this program: the class entry's AddEvent
// registration, else TqsNotifyEvent for a published event property. Throws a ScriptError when the
// object has no such event.
const TqsEventAdapterClass& EventAdapterOf(TqsScript& prog, Object& obj, const std::string& eventName);

// Fires the event: when the property names a procedure, calls it with (obj, args...) and copies the
// procedure's `var` parameters back into `args`. Returns false when nothing ran (the object is gone
// or no handler is set). Throws a ScriptError (with the program's ErrorMsg set) when the handler is
// missing from the program, its parameter count does not match the adapter, or the handler fails.
bool FireScriptEvent(TqsScript& prog, const ObjectRef& obj, const std::string& eventName,
                     std::vector<Value>& args);
inline bool FireScriptEvent(TqsScript& prog, Object& obj, const std::string& eventName,
                            std::vector<Value>& args) {
  return FireScriptEvent(prog, ObjectRef(&obj), eventName, args);
}

}  // namespace qpx
