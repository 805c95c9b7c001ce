#include "platform/report/model.h"

#include <utility>

namespace sa::report {

PaperSize paperSize(Paper paper, Orientation orientation) {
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
    int index = static_cast<int>(names_.size());
    names_.emplace_back(name);
    index_.emplace(std::string(name), index);
    return index;
}

void Record::clear() {
    for (Value& v : values_)
        v = std::monostate{};
}

const Value* Record::get(std::string_view field) const {
    return get(fields_->find(field));
}

void Record::assign(int index, const Value& value) {
    if (static_cast<std::size_t>(index) >= values_.size())
        values_.resize(fields_->size());
    values_[index] = value;
}

Record& Record::put(std::string_view field, Value value) {
    // A procedure sets its fields in the same order line after line: try the
    // name after the last one before hashing.
    int index = last_ + 1;
    if (static_cast<std::size_t>(index) >= fields_->size() || fields_->name(index) != field)
        index = fields_->add(field);
    last_ = index;
    if (static_cast<std::size_t>(index) >= values_.size())
        values_.resize(fields_->size());
    values_[index] = std::move(value);
    return *this;
}

}  // namespace sa::report
