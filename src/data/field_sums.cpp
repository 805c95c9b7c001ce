/*
 * Totals decimal fields with one SELECT over the records that equal `match` in the `where` fields.
 * Plain sums are handled as groups of one field, so both functions share the same checks and the
 * same query. Each group gives one result column and one total, in the caller's order. No value at
 * all comes back when the store cannot give an exact total; the caller then has to add up record
 * by record. A field of another file, or one that is not a decimal, throws DataError before the
 * query is prepared.
 */
#include "data/field_sums.h"

#include "data/store.h"

namespace sa::data {

std::optional<std::vector<Decimal>> fieldSums(const Buffer& match, std::span<const FieldId> where,
                                              std::span<const FieldId> fields) {
    std::vector<std::vector<FieldId>> groups;
    groups.reserve(fields.size());
    for (FieldId f : fields)
        groups.push_back({f});
    return fieldGroupSums(match, where, groups);
}

std::optional<std::vector<Decimal>> fieldGroupSums(const Buffer& match,
                                                   std::span<const FieldId> where,
                                                   std::span<const std::vector<FieldId>> groups) {
    const FileDecl& d = match.decl();
    auto fieldOf = [&](FieldId f) -> const FieldDecl& {
        if (f.file != match.id() || f.index < 0 ||
            static_cast<std::size_t>(f.index) >= d.fields.size())
            throw DataError("A sum over " + d.name + " of a field of another file");
        return d.fields[static_cast<std::size_t>(f.index)];
    };
    detail::Store& store = detail::connection();
    // Chooses how a group of A and B is added: SUM(A)+SUM(B) when set, otherwise SUM(A+B).
    const bool apart = store.sumsColumnsApart();
    std::string sums, condition;
    std::vector<int> places;
    for (const std::vector<FieldId>& group : groups) {
        std::string terms;
        int scale = 0;
        for (FieldId f : group) {
            const FieldDecl& field = fieldOf(f);
            if (field.type != FieldType::Decimal)
                throw DataError("A sum over " + d.name + " of " + d.fieldName(f.index) +
                                ", which is not a decimal");
            // The total is read back with a single number of places, so all fields of a group must
            // share it.
            if (!terms.empty() && field.spec.places != scale)
                throw DataError("A sum over " + d.name + " adds " + d.fieldName(f.index) +
                                " to a field of other places");
            scale = field.spec.places;
            const std::string column = detail::quoteId(field.name);
            terms += (terms.empty() ? "" : "+") + (apart ? "SUM(" + column + ")" : column);
        }
        // An empty group becomes SUM(0), which keeps result column i in step with group i.
        if (terms.empty() || !apart)
            terms = "SUM(" + (terms.empty() ? std::string("0") : terms) + ")";
        sums += (sums.empty() ? "" : ",") + terms;
        places.push_back(scale);
    }
    for (FieldId f : where)
        condition +=
            (condition.empty() ? " WHERE " : " AND ") + detail::quoteId(fieldOf(f).name) + "=?";
    std::unique_ptr<detail::Statement> stmt =
        store.prepare("SELECT " + sums + " FROM " + detail::quoteId(d.table) + condition);
    // Parameters are bound in the order the condition was built, so both loops must walk `where`
    // alike.
    for (std::size_t i = 0; i < where.size(); ++i)
        detail::bindSlot(*stmt, static_cast<int>(i) + 1, fieldOf(where[i]),
                         match.slots()[static_cast<std::size_t>(where[i].index)]);
    if (stmt->step() != detail::Step::Row)
        return std::nullopt;
    std::vector<Decimal> result;
    result.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // A sum gone beyond the store's exact numbers: record by record instead.
        const std::optional<std::int64_t> sum = stmt->sumAt(static_cast<int>(i), places[i]);
        if (!sum)
            return std::nullopt;
        result.push_back(Decimal::fromParts(*sum, places[i]));
    }
    return result;
}

}  // namespace sa::data
