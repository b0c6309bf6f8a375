/*
 * Keeps the listener list of every record source and delivers the four notifications to it;
 * implementations call the Notify methods at the matching moments.
 */
#include "core/data/RecordSource.h"

#include <algorithm>

namespace qpx {

void TqpxRecordSource::AddListener(TqpxRecordSourceListener* listener) {
  // Null pointers and listeners already present are ignored, so adding twice still notifies once.
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void TqpxRecordSource::RemoveListener(TqpxRecordSourceListener* listener) {
  // Removes every occurrence; a listener not in the list is ignored.
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Listeners may detach themselves while being told, so each round works on a copy.
void TqpxRecordSource::NotifyAfterOpen() {
  for (auto* l : std::vector(listeners_)) l->SourceAfterOpen();
}
void TqpxRecordSource::NotifyBeforeClose() {
  for (auto* l : std::vector(listeners_)) l->SourceBeforeClose();
}
void TqpxRecordSource::NotifyAfterRefresh() {
  for (auto* l : std::vector(listeners_)) l->SourceAfterRefresh();
}
void TqpxRecordSource::NotifyFieldsChanged() {
  for (auto* l : std::vector(listeners_)) l->SourceFieldsChanged();
}

}  // namespace qpx
