#pragma once
// Sums of decimal fields over the records of a file, worked out by the store
// in one read instead of record by record.
#include <optional>
#include <span>
#include <vector>

#include "data/record.h"

namespace sa::data {

// The sum of each of `fields` (decimals of the buffer's file) over its
// records whose `where` fields hold the buffer's values (strings byte-wise),
// in one read; 0 when no record does. std::nullopt when the store could not
// sum them exactly (a sum beyond 64 bits): summing record by record still
// can.
std::optional<std::vector<Decimal>> fieldSums(const Buffer& match, std::span<const FieldId> where,
                                              std::span<const FieldId> fields);

}  // namespace sa::data
