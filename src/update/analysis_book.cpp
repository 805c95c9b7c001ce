/*
 * Keeps the analysis records touched by posting in a map by key and changes them one whole invoice
 * at a time. apply() loads what a plan's deltas need through the fetch callback, computes the new
 * bucket values aside and writes them only when all of them fit. takeChanges() then hands over the
 * dirty records for writing and already counts them as stored, so after a failed write forget()
 * must come before the next plan.
 */
#include "update/analysis_book.h"

#include <algorithm>
#include <tuple>

#include "update/check.h"
#include "update/posting_sums.h"

namespace sa::update {

AnalysisBook::AnalysisBook(Fetch fetch) : fetch_(std::move(fetch)) {}

std::optional<AnalysisOverflow> AnalysisBook::apply(const InvoicePlan& plan) {
    SA_UPDATE_CHECK(plan.status == PlanStatus::Post, "applying a plan that does not post");
    // Work out every sum first, so that an overflow in any delta leaves the
    // book as it was.
    std::vector<std::pair<Entry*, MeasureValues>> updated;
    updated.reserve(plan.deltas.size());
    for (const AnalysisDelta& delta : plan.deltas) {
        auto found = entries_.find(delta.key);
        if (found == entries_.end()) {
            std::optional<AnalysisRecord> fetched = fetch_(delta.key);
            Entry entry;
            entry.stored = fetched.has_value();
            entry.record = fetched ? std::move(*fetched) : AnalysisRecord::withKey(delta.key);
            // The fresh entry joins the map even if a later delta overflows; it is not marked
            // dirty, so takeChanges() passes over it.
            found = entries_.emplace(delta.key, std::move(entry)).first;
        }
        PeriodSums sums(delta.period);
        sums.add(delta.values);
        BucketsAfter after = bucketsAfter(found->second.record, sums, plan.DOCNO);
        if (after.overflow)
            return after.overflow;
        // The pointer outlives later emplaces in this loop: an unordered_map may rehash but does
        // not move its elements.
        updated.emplace_back(&found->second, after.values);
    }
    for (std::size_t i = 0; i < updated.size(); ++i) {
        auto& [entry, values] = updated[i];
        for (Measure m : kMeasures)
            entry->record.buckets(m)[plan.deltas[i].period] = values[m];
        entry->dirty = true;
    }
    return std::nullopt;
}

std::vector<AnalysisBook::Change> AnalysisBook::takeChanges() {
    std::vector<Change> changes;
    for (auto& [key, entry] : entries_) {
        if (!entry.dirty)
            continue;
        // The insert flag has to be taken before stored turns true on the next line.
        changes.push_back({&entry.record, !entry.stored});
        entry.stored = true;
        entry.dirty = false;
    }
    // Key order: storage meets the records as its key index holds them.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        const AnalysisRecord& x = *a.record;
        const AnalysisRecord& y = *b.record;
        return std::tie(x.EOY, x.TYPE, x.SUPCUSNO, x.GRPCODE, x.PROCODE, x.PGRCODE) <
               std::tie(y.EOY, y.TYPE, y.SUPCUSNO, y.GRPCODE, y.PROCODE, y.PGRCODE);
    });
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
