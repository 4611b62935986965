// Between the keyboard's analog key records and the rules' AnalogLevels: the
// levels read from a record (a field the record cannot give is absent), and the
// levels stored back into it.
#pragma once

#include <memory>
#include <optional>

#include "core_lib_generated.h"
#include "logic/performance/change_rules.h"

namespace quillon::performance {

// The record's fields; none for a missing record.
std::optional<AnalogLevels> levelsOf(const std::shared_ptr<client::AnalogKeyInfo2>& record);
// Whether the record has room for every field of the levels (a record cut
// short by the keyboard has not: setting a field past its end changes nothing).
bool holdsLevels(const std::shared_ptr<client::AnalogKeyInfo2>& record);
// Sets every field `levels` holds (absent fields are left as the record has
// them).
void storeLevels(client::AnalogKeyInfo2& record, const AnalogLevels& levels);

}  // namespace quillon::performance
