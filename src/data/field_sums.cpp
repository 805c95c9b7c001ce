#include "data/field_sums.h"

#include "data/store.h"

namespace sa::data {

std::optional<std::vector<Decimal>> fieldSums(const Buffer& match, std::span<const FieldId> where,
                                              std::span<const FieldId> fields) {
    const FileDecl& d = match.decl();
    auto fieldOf = [&](FieldId f) -> const FieldDecl& {
        if (f.file != match.id() || f.index < 0 ||
            static_cast<std::size_t>(f.index) >= d.fields.size())
            throw DataError("A sum over " + d.name + " of a field of another file");
        return d.fields[static_cast<std::size_t>(f.index)];
    };
    std::string sums, condition;
    for (FieldId f : fields) {
        const FieldDecl& field = fieldOf(f);
        if (field.type != FieldType::Decimal)
            throw DataError("A sum over " + d.name + " of " + d.fieldName(f.index) +
                            ", which is not a decimal");
        sums += (sums.empty() ? "SUM(" : ",SUM(") + detail::quoteId(field.name) + ")";
    }
    for (FieldId f : where)
        condition +=
            (condition.empty() ? " WHERE " : " AND ") + detail::quoteId(fieldOf(f).name) + "=?";
    detail::Store& store = detail::connection();
    std::unique_ptr<detail::Statement> stmt =
        store.prepare("SELECT " + sums + " FROM " + detail::quoteId(d.table) + condition);
    for (std::size_t i = 0; i < where.size(); ++i)
        detail::bindSlot(*stmt, static_cast<int>(i) + 1, fieldOf(where[i]),
                         match.slots()[static_cast<std::size_t>(where[i].index)]);
    if (stmt->step() != detail::Step::Row)
        return std::nullopt;
    std::vector<Decimal> result;
    result.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int places = fieldOf(fields[i]).spec.places;
        const int column = static_cast<int>(i);
        result.push_back(stmt->isNull(column)
                             ? Decimal::fromParts(0, places)
                             : Decimal::fromParts(stmt->decimalAt(column, places), places));
    }
    return result;
}

}  // namespace sa::data
