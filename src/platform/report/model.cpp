/*
 * Gives sheet sizes in millimetres and keeps a record's values in a vector indexed through a
 * FieldIndex that several records may share. Because another record can add names, a record's own
 * vectors may be shorter than the index and grow when a field is set.
 */
#include "platform/report/model.h"

#include <utility>

namespace sa::report {

PaperSize paperSize(Paper paper, Orientation orientation) {
    // Sizes are listed upright; landscape swaps them, so A4 becomes 297 by 210.
    PaperSize size{210, 297};
    switch (paper) {
        case Paper::A4:
            size = {210, 297};
            break;
        case Paper::A3:
            size = {297, 420};
            break;
        case Paper::Letter:
            size = {215.9, 279.4};
            break;
        case Paper::Legal:
            size = {215.9, 355.6};
            break;
    }
    if (orientation == Orientation::Landscape)
        std::swap(size.widthMm, size.heightMm);
    return size;
}

int FieldIndex::find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
}

int FieldIndex::add(std::string_view name) {
    auto it = index_.find(name);
    if (it != index_.end())
        return it->second;
    // Indexes are handed out in order and never reused, so one held by a caller stays good.
    int index = static_cast<int>(names_.size());
    names_.emplace_back(name);
    index_.emplace(std::string(name), index);
    return index;
}

// The slots remain, so get() then returns an empty value for them, not null.
void Record::clear() {
    for (Value& v : values_)
        v = std::monostate{};
}

const Value* Record::get(std::string_view field) const {
    return get(fields_->find(field));
}

// The index must come from fields(); a negative or unknown one is not caught.
void Record::assign(int index, const Value& value) {
    if (static_cast<std::size_t>(index) >= values_.size())
        values_.resize(fields_->size());
    values_[index] = value;
}

int Record::indexOf(std::string_view field) {
    // The field that followed the last one before, then the next by index
    // (fields are first met in the order they are set), then the hash.
    int index = last_ >= 0 && static_cast<std::size_t>(last_) < after_.size() ? after_[last_] : -1;
    const auto named = [&](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < fields_->size() && fields_->name(i) == field;
    };
    if (!named(index)) {
        index = last_ + 1;
        if (!named(index))
            index = fields_->add(field);
        // Setting A, B, C on a first line records A to B and B to C; the next line's A is hashed
        // once and recorded after C. From then on the same order needs no hashing.
        if (last_ >= 0) {
            if (static_cast<std::size_t>(last_) >= after_.size())
                after_.resize(fields_->size(), -1);
            after_[last_] = index;
        }
    }
    last_ = index;
    if (static_cast<std::size_t>(index) >= values_.size())
        values_.resize(fields_->size());
    return index;
}

Record& Record::put(std::string_view field, Value value) {
    values_[indexOf(field)] = std::move(value);
    return *this;
}

Record& Record::set(std::string_view field, std::string_view text) {
    // In place: a text field keeps its storage line after line.
    Value& value = values_[indexOf(field)];
    // After clear() the slot holds no string, so the next text allocates afresh.
    if (auto* held = std::get_if<std::string>(&value))
        held->assign(text);
    else
        value = std::string(text);
    return *this;
}

}  // namespace sa::report
