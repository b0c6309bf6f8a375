#pragma once
// The demo's sample templates, each made through the object model.
#include <functional>
#include <map>
#include <string>

namespace qpx {
class TqpxReport;
}

namespace qpx::demo {

// Fills an empty report with sample N's objects, datasets, script and description.
using TemplateMaker = std::function<void(TqpxReport&)>;

// The samples this build can make, by number.
const std::map<int, TemplateMaker>& SampleMakers();

// The table object samples (134, 138, 139, 141).
TemplateMaker TableSample(int number);

// A placeholder for an entry whose feature this build lacks: one page saying so.
void MakePlaceholder(TqpxReport& report, const std::string& title, const std::string& feature);

}  // namespace qpx::demo
