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
// As fieldSums, one sum per group of fields: each record's fields of a group
// (decimals of the same places) added up, summed over the records. An empty
// group sums to 0.
std::optional<std::vector<Decimal>> fieldGroupSums(const Buffer& match,
                                                   std::span<const FieldId> where,
                                                   std::span<const std::vector<FieldId>> groups);

}  // namespace sa::data
