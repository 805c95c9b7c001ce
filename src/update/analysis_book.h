#pragma once
// Analysis records being posted, in memory: the records that a batch of
// invoices touches, fetched once from storage and changed by whole invoices.
//
// The procedure applies each invoice's plan here (all its deltas or none),
// then writes the changed records with the invoice's posted mark in one
// transaction, takes the changes, and repeats. After a rollback of storage it
// calls forget(), so the next fetch reads what storage holds. Memory holds the
// records touched since the last forget() only.
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "update/analysis_record.h"
#include "update/posting_plan.h"

namespace sa::update {

class AnalysisBook {
  public:
    // Fetches a record by `ANS:ANALYSIS_KEY`; std::nullopt when there is none.
    using Fetch = std::function<std::optional<AnalysisRecord>(const AnalysisKey&)>;

    explicit AnalysisBook(Fetch fetch);

    // Adds every delta of a Post plan (checked) into its record, creating
    // records that storage does not have. When a sum would not fit, nothing of
    // the plan is applied and the overflow is returned.
    std::optional<AnalysisOverflow> apply(const InvoicePlan& plan);

    struct Change {
        const AnalysisRecord* record = nullptr;  // valid until the next apply or forget
        bool insert = false;                     // not in storage yet: insert, else update
    };
    // The records changed since the last call, in key order; from now on they
    // count as stored.
    std::vector<Change> takeChanges();

    // Drops every record held (storage rolled back, or a batch is done).
    void forget();

    // The record as the book holds it, or nullptr when it holds none.
    const AnalysisRecord* find(const AnalysisKey& key) const;
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        AnalysisRecord record;
        bool stored = false;  // storage has it
        bool dirty = false;
    };

    Fetch fetch_;
    std::unordered_map<AnalysisKey, Entry, AnalysisKeyHash> entries_;
};

}  // namespace sa::update
