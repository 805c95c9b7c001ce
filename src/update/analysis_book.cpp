#include "update/analysis_book.h"

#include "update/check.h"

namespace sa::update {

AnalysisBook::AnalysisBook(Fetch fetch) : fetch_(std::move(fetch)) {}

std::optional<AnalysisOverflow> AnalysisBook::apply(const InvoicePlan& plan) {
    SA_UPDATE_CHECK(plan.status == PlanStatus::Post, "applying a plan that does not post");
    // Work on copies so that an overflow in any delta leaves the book as it was.
    std::vector<std::pair<Entry*, AnalysisRecord>> updated;
    updated.reserve(plan.deltas.size());
    for (const AnalysisDelta& delta : plan.deltas) {
        auto found = entries_.find(delta.key);
        if (found == entries_.end()) {
            std::optional<AnalysisRecord> fetched = fetch_(delta.key);
            Entry entry;
            entry.stored = fetched.has_value();
            entry.record = fetched ? std::move(*fetched) : AnalysisRecord::withKey(delta.key);
            found = entries_.emplace(delta.key, std::move(entry)).first;
        }
        AnalysisRecord copy = found->second.record;
        if (auto overflow = addInto(copy, delta, plan.DOCNO))
            return overflow;
        updated.emplace_back(&found->second, std::move(copy));
    }
    for (auto& [entry, record] : updated) {
        entry->record = std::move(record);
        entry->dirty = true;
    }
    return std::nullopt;
}

std::vector<AnalysisBook::Change> AnalysisBook::takeChanges() {
    std::vector<Change> changes;
    for (auto& [key, entry] : entries_) {
        if (!entry.dirty)
            continue;
        changes.push_back({entry.record, !entry.stored});
        entry.stored = true;
        entry.dirty = false;
    }
    return changes;
}

void AnalysisBook::forget() {
    entries_.clear();
}

const AnalysisRecord* AnalysisBook::find(const AnalysisKey& key) const {
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second.record;
}

}  // namespace sa::update
