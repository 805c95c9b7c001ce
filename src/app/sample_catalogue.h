#pragma once
// What the sample company trades in and who it trades with: groups, items
// and the words business names are made of. Data only; the generator
// decides how they are drawn.
#include <cstdint>
#include <utility>
#include <vector>

namespace sa::app::sample {

struct CustomerGroup {
    const char* code;
    const char* desc;
    int weight;
    int labourChance;  // in 100
};
constexpr int kExportGroup = 4;  // sold free of tax
extern const std::vector<CustomerGroup> kCustomerGroups;

// A kind of item with the sizes it comes in and what the long description adds.
struct Item {
    const char* noun;
    std::int64_t lowCents, highCents;
    std::vector<const char*> sizes;
    std::vector<const char*> details;
};

struct ProductGroup {
    const char* code;
    const char* desc;
    const char* prefix;
    int weight;
    int marginLow, marginHigh;  // cost as permille of the price
    std::vector<Item> items;
};
extern const std::vector<ProductGroup> kProductGroups;

// Code and description of each supplier group.
extern const std::vector<std::pair<const char*, const char*>> kSupplierGroups;

// Business names: a surname or place, a trade and a suffix.
extern const std::vector<const char*> kSurnames;
extern const std::vector<const char*> kPlaces;
extern const std::vector<const char*> kTrades;
extern const std::vector<const char*> kSuffixes;
extern const std::vector<const char*> kSupplyTrades;

}  // namespace sa::app::sample
