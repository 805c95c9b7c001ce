/*
 * Lays bands out on pages and passes each full page to the generator. The constructor turns the
 * layout into controls bound to field numbers and parsed pictures, then begins the output. Each
 * detail() call compares the break fields with the last printed line, closes and opens groups
 * through printBand, then adds the line to the totals and keeps the values that later footers
 * need. printBand changes pages when a band does not fit, and placeBand turns controls into items.
 * finish() closes what is open. Any page can end in a cancel, so callers test cancelled_ after
 * each band.
 */
#include "platform/report/engine.h"

#include <algorithm>
#include <optional>

#include "platform/core/utf8.h"

namespace sa::report {

// One control's state during a run. The layout is const, so hide() changes the copy of the hidden
// flag here, and the running sum and count also live here until the band is placed. A field of -1
// means that the control reads nothing from the record.
struct Engine::Bound {
    const Control* control = nullptr;
    int field = -1;
    std::optional<Picture> picture;
    bool hidden = false;
    Decimal sum;
    long count = 0;
};

struct Engine::BandState {
    const Band* band = nullptr;
    std::string element;
    std::vector<Bound> controls;
    bool empty() const { return band == nullptr || band->empty(); }
};

// Built once by the constructor. The pointers in all and totals point into the band vectors below,
// so no band or control may be added after they are collected.
struct Engine::Compiled {
    struct Key {
        int field = -1;
        std::optional<Picture> picture;
    };
    std::shared_ptr<FieldIndex> fields = std::make_shared<FieldIndex>();
    std::vector<Key> keys;            // every group's key columns, outermost first
    // With one key column in the first group and two in the second this holds 1, 3: a footer of
    // the second group fills the first three keys.
    std::vector<std::size_t> keysTo;  // per group: one past its last key
    BandState pageForm, pageHeader, pageFooter, reportFooter;
    std::vector<BandState> headers, footers, details;
    std::vector<int> breakFields;  // per group; -1 never breaks
    std::vector<BandState*> all;
    std::vector<Bound*> totals;  // the controls that sum or count
    // The fields that footers and breaks read from the last printed line.
    std::vector<int> kept;
};

namespace {

// Looks a field up by index when the record shares the engine's names.
const Value* lookup(const Record& values, const FieldIndex& fields, int field) {
    if (field < 0)
        return nullptr;
    // An index means something only within the same FieldIndex, so the test is on identity, not on
    // equal names. Any other record is searched by name, which makes foreign records usable but
    // slower.
    if (values.fields().get() == &fields)
        return values.get(field);
    return values.get(fields.name(field));
}

// Decides whether a check box or radio button is marked. A missing or empty value, zero, "", "0"
// and a date without a day all count as unmarked; any other text, even a blank, counts as marked.
bool truthy(const Value* v) {
    if (v == nullptr)
        return false;
    if (auto d = std::get_if<Decimal>(v))
        return !d->isZero();
    if (auto s = std::get_if<std::string>(v))
        return !s->empty() && *s != "0";
    if (auto d = std::get_if<Date>(v))
        return d->day != kNoDate;
    return false;
}

std::string hashes(const std::optional<Picture>& picture) {
    return std::string(picture ? static_cast<std::size_t>(picture->width()) : 1, '#');
}

// Takes off blanks only, not tabs or line ends. The tail goes first so that the erase has less to
// move; a text of blanks alone ends up empty.
void trimInPlace(std::string& s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ')
        --e;
    s.resize(e);
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ')
        ++b;
    if (b > 0)
        s.erase(0, b);
}

// The page number through its picture; one too long for it widens the
// control to fit, keeping the edge it is aligned to, instead of printing #s.
void pageNumber(const std::optional<Picture>& picture, int number, PrintedItem& item) {
    // The item's width, left edge and alignment must be set before this call. Example: 1234 in a
    // picture 3 wide on a control 30 units wide gives 10 units a digit and 10 extra, so the width
    // becomes 40; right aligned, the left edge moves 10 to the left, centred 5.
    Decimal n(number);
    item.number = n;
    item.text = picture ? trimmedBlanks(picture->format(n)) : n.toString();
    if (!picture || item.text.find('#') == std::string::npos)
        return;
    item.text = n.toString();
    double perDigit = item.width / std::max(picture->width(), 1);
    double extra = perDigit * static_cast<double>(item.text.size()) - item.width;
    if (extra <= 0)
        return;
    item.width += extra;
    if (item.align == Align::Right)
        item.left -= extra;
    else if (item.align == Align::Center)
        item.left -= extra / 2;
}

}  // namespace

Engine::Engine(const Layout& layout, Generator& output, Options options)
    : layout_(layout),
      output_(output),
      options_(std::move(options)),
      compiled_(std::make_unique<Compiled>()) {
    Compiled& c = *compiled_;
    auto compile = [&](const Band& band, const std::string& element) {
        BandState state;
        state.band = &band;
        // This name goes out with each printed band and is also what detail() accepts as a band
        // name, so an unnamed band can still be addressed by its default, such as "Detail2".
        state.element = band.name.empty() ? element : band.name;
        for (const Control& control : band.controls) {
            Bound bound;
            bound.control = &control;
            bound.hidden = control.hidden;
            if (!control.field.empty())
                bound.field = c.fields->add(control.field);
            if (!control.picture.empty()) {
                try {
                    bound.picture = Picture::parse(control.picture);
                } catch (const PictureError& e) {
                    // The parser knows nothing of the layout, so the error is thrown again with
                    // the control and band added to its text.
                    throw PictureError(std::string(e.what()) + " in control " +
                                       (control.tag.empty() ? control.field : control.tag) +
                                       " of band " + state.element);
                }
            }
            state.controls.push_back(std::move(bound));
        }
        return state;
    };
    c.pageForm = compile(layout.pageForm, "PageForm");
    c.pageHeader = compile(layout.pageHeader, "PageHeader");
    c.pageFooter = compile(layout.pageFooter, "PageFooter");
    c.reportFooter = compile(layout.reportFooter, "ReportFooter");
    for (std::size_t i = 0; i < layout.groups.size(); ++i) {
        const Group& g = layout.groups[i];
        c.headers.push_back(compile(g.header, "GroupHeader" + std::to_string(i + 1)));
        c.footers.push_back(compile(g.footer, "GroupFooter" + std::to_string(i + 1)));
        c.breakFields.push_back(g.breakOn.empty() ? -1 : c.fields->add(g.breakOn));
        for (const KeyColumn& key : g.keys) {
            Compiled::Key k{.field = c.fields->add(key.field), .picture = std::nullopt};
            if (!key.picture.empty()) {
                try {
                    k.picture = Picture::parse(key.picture);
                } catch (const PictureError& e) {
                    throw PictureError(std::string(e.what()) + " in key column " + key.heading +
                                       " of group " + std::to_string(i + 1));
                }
            }
            c.keys.push_back(std::move(k));
        }
        c.keysTo.push_back(c.keys.size());
    }
    for (std::size_t i = 0; i < layout.details.size(); ++i)
        c.details.push_back(compile(layout.details[i], layout.details.size() == 1
                                                           ? std::string("Detail")
                                                           : "Detail" + std::to_string(i + 1)));
    // Pointers are taken only now that every band vector has its final size; a later push_back
    // could move the bands and leave them dangling.
    for (BandState* b : {&c.pageForm, &c.pageHeader, &c.pageFooter, &c.reportFooter})
        c.all.push_back(b);
    for (auto* v : {&c.headers, &c.footers, &c.details})
        for (BandState& b : *v)
            c.all.push_back(&b);

    for (BandState* b : c.all)
        for (Bound& bound : b->controls)
            if (bound.control->total != Total::None)
                c.totals.push_back(&bound);
    // Totals are left out because a footer prints them from the bound sum or count, not from the
    // record.
    auto keep = [&](const BandState& b) {
        for (const Bound& bound : b.controls)
            if (bound.field >= 0 && bound.control->total == Total::None)
                c.kept.push_back(bound.field);
    };
    // Group headers and details are not kept, as they print with the incoming record rather than
    // the last one.
    for (const BandState& b : c.footers)
        keep(b);
    // A footer that fills a page starts the next with these values too.
    keep(c.pageForm);
    keep(c.pageHeader);
    keep(c.pageFooter);
    keep(c.reportFooter);
    for (int f : c.breakFields)
        if (f >= 0)
            c.kept.push_back(f);
    for (const Compiled::Key& k : c.keys)
        c.kept.push_back(k.field);
    // Several bands may read the same field; without duplicates each is copied once per line.
    std::sort(c.kept.begin(), c.kept.end());
    c.kept.erase(std::unique(c.kept.begin(), c.kept.end()), c.kept.end());
    // Both records share the engine's FieldIndex, which is what lets lookup() and keepLast() go by
    // index.
    record_ = Record(c.fields);
    last_ = Record(c.fields);

    page_.paper = paperSize(layout.paper, layout.orientation);
    page_.marginMm = layout.marginMm;
    // The layout's width is stretched over the space between the margins. Example: paper 210 by
    // 297 mm, margins of 15 and a width of 360 units give 0.5 mm a unit, and so a height of 267 /
    // 0.5 = 534 units.
    page_.unitMm = (page_.paper.widthMm - 2 * layout.marginMm) / layout.width;
    page_.widthUnits = layout.width;
    page_.heightUnits = (page_.paper.heightMm - 2 * layout.marginMm) / page_.unitMm;
    // Begun last, so a bad picture throws before the generator has started anything.
    output_.begin(layout, options_.info);
}

Engine::~Engine() {
    // An engine dropped midway, for instance by an exception in the caller's loop, discards its
    // output here. Both flags are set before or along with any other abort, so it is not repeated.
    if (!finished_ && !cancelled_)
        output_.abort();
}

// Works on every band at once and takes effect the next time a band is placed; bands already on
// the open page stay as they are. A hidden total goes on adding up.
int Engine::hide(std::string_view name, bool hidden) {
    int n = 0;
    for (BandState* b : compiled_->all)
        for (Bound& bound : b->controls) {
            const Control& c = *bound.control;
            if ((c.name.empty() ? c.tag : c.name) == name) {
                bound.hidden = hidden;
                ++n;
            }
        }
    return n;
}

void Engine::cancel() {
    if (cancelled_ || finished_)
        return;
    cancelled_ = true;
    output_.abort();
}

bool Engine::checkCancel() {
    if (!cancelled_ && options_.cancel != nullptr && options_.cancel->load())
        cancel();
    return cancelled_;
}

// A value control's text and number: the band's sum or count, or the
// record's field through the control's picture.
void Engine::fillValue(const Bound& bound, const Record& values, PrintedItem& item,
                       bool& number) const {
    // On entry number tells whether the picture is numeric; it is set as well for any decimal, and
    // placeBand then right-aligns the item. Sums and counts leave v null and go through d alone.
    const FieldIndex& fields = *compiled_->fields;
    const Control& c = *bound.control;
    std::optional<Decimal> d;
    const Value* v = nullptr;
    if (c.total == Total::Sum)
        d = bound.sum;
    else if (c.total == Total::Count)
        d = Decimal(bound.count);
    else
        v = lookup(values, fields, bound.field);
    if (v != nullptr) {
        if (auto dv = std::get_if<Decimal>(v))
            d = *dv;
    }
    // Formatted bare: the trim below would take the aligning blanks off again.
    try {
        if (d) {
            item.number = *d;
            if (bound.picture)
                bound.picture->formatTo(*d, item.text, false);
            else
                item.text = d->toString();
            number = true;
        } else if (v == nullptr || std::holds_alternative<std::monostate>(*v)) {
            item.text.clear();
        } else if (auto s = std::get_if<std::string>(v)) {
            // One bad string that got into a company prints as
            // U+FFFD; it never fails the page or the XML.
            std::string clean;
            if (textFault(*s)) {
                clean = cleanText(*s);
                s = &clean;
            }
            if (bound.picture)
                bound.picture->formatTo(*s, item.text, false);
            else
                item.text = *s;
            // Text under a numeric picture also hands on its value when it parses as a number.
            if (number)
                item.number = Decimal::tryParse(trimmedBlanks(*s));
        } else if (auto day = std::get_if<Date>(v)) {
            item.text = bound.picture ? bound.picture->formatDate(day->day) : isoDate(day->day);
        }
    } catch (const std::exception&) {
        // A report never stops on a value: it prints as #s.
        item.text = hashes(bound.picture);
        // The number may have been set before the formatting threw, so it is taken back to match
        // the #s.
        item.number.reset();
    }
    trimInPlace(item.text);
}

void Engine::placeBand(BandState& state, Role role, int level, const Record& values, double top) {
    const FieldIndex& fields = *compiled_->fields;
    // Bands and items are reused page after page: no allocation per line.
    if (spare_.empty()) {
        page_.bands.emplace_back();
    } else {
        page_.bands.push_back(std::move(spare_.back()));
        spare_.pop_back();
    }
    PrintedBand& out = page_.bands.back();
    std::size_t used = 0;
    out.band = state.band;
    out.role = role;
    out.level = level;
    out.element = state.element;
    out.top = top;
    out.items.reserve(state.controls.size());
    for (Bound& bound : state.controls) {
        const Control& c = *bound.control;
        if (bound.hidden)
            continue;
        // Items left from the band's earlier use are overwritten in place; used runs behind the
        // control count when some are hidden.
        if (used == out.items.size())
            out.items.emplace_back();
        PrintedItem& item = out.items[used++];
        item.text.clear();
        item.number.reset();
        item.places = 0;
        item.checked = false;
        item.control = &c;
        item.kind = c.kind;
        item.left = c.left;
        item.top = top + c.top;
        item.width = c.width;
        item.height = c.height;
        // The two flags are independent: a control marked off the page but with a tag is exported
        // without being drawn.
        item.drawn = !c.offPage;
        item.exported = !c.tag.empty();
        bool number = bound.picture && bound.picture->kind() == Picture::Kind::Number;
        switch (c.kind) {
            case Kind::Text:
                item.text.assign(c.text);
                break;
            case Kind::Line:
            case Kind::Box:
                break;
            case Kind::Check:
            case Kind::Radio:
                item.text.assign(c.text);
                item.checked = truthy(lookup(values, fields, bound.field));
                break;
            case Kind::PageNumber:
                // pageNumber() reads the alignment to decide which edge stays put, so it is
                // settled before the call rather than in the switch below.
                item.align = c.align == Align::Auto ? Align::Right : c.align;
                pageNumber(bound.picture, page_.number, item);
                number = true;
                break;
            case Kind::Value:
                fillValue(bound, values, item, number);
                break;
        }
        if (item.number)
            item.places = bound.picture && bound.picture->kind() == Picture::Kind::Number
                              ? bound.picture->places()
                              : item.number->scale();
        switch (c.align) {
            case Align::Auto:
                item.align = number ? Align::Right : Align::Left;
                break;
            default:
                item.align = c.align;
        }
    }
    // Drops items left from a fuller earlier use: a reused band with 12 items that now needs 9 is
    // cut to 9.
    out.items.resize(used);
    setKeys(out, values);
    // Totals start again once their band has shown them.
    for (Bound& bound : state.controls) {
        bound.sum = Decimal();
        bound.count = 0;
    }
}

void Engine::setKeys(PrintedBand& out, const Record& values) const {
    const Compiled& c = *compiled_;
    if (c.keys.empty() || (out.role != Role::Detail && out.role != Role::GroupFooter)) {
        out.keys.clear();
        return;
    }
    // For a detail band the level is its index among the details, not a group, so it must not
    // index keysTo. Footers get their own and the outer groups' keys; inner ones stay blank, but
    // the vector keeps its full size so that columns line up.
    std::size_t own = out.role == Role::Detail ? c.keys.size() : c.keysTo[out.level];
    out.keys.resize(c.keys.size());
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
        std::string& text = out.keys[i];
        text.clear();
        const Value* v = i < own ? lookup(values, *c.fields, c.keys[i].field) : nullptr;
        if (v == nullptr)
            continue;
        const std::optional<Picture>& picture = c.keys[i].picture;
        try {
            if (auto d = std::get_if<Decimal>(v)) {
                if (picture)
                    picture->formatTo(*d, text, false);
                else
                    text = d->toString();
            } else if (auto s = std::get_if<std::string>(v)) {
                if (picture)
                    picture->formatTo(*s, text, false);
                else
                    text = *s;
            } else if (auto day = std::get_if<Date>(v)) {
                text = picture ? picture->formatDate(day->day) : isoDate(day->day);
            }
        } catch (const std::exception&) {
            text = hashes(picture);
        }
        trimInPlace(text);
    }
}

void Engine::recycleBands() {
    for (PrintedBand& b : page_.bands)
        spare_.push_back(std::move(b));
    page_.bands.clear();
}

void Engine::newPage(const Record& values) {
    recycleBands();
    page_.number = ++pages_;
    pageOpen_ = true;
    Compiled& c = *compiled_;
    // The form is placed at the top without moving y_, so the header and body print over it.
    if (!c.pageForm.empty())
        placeBand(c.pageForm, Role::PageForm, 0, values, 0);
    y_ = 0;
    if (!c.pageHeader.empty()) {
        placeBand(c.pageHeader, Role::PageHeader, 0, values, 0);
        y_ = c.pageHeader.band->height;
    }
    // Room for the page footer is set aside from the start; endPage() places the footer exactly
    // here.
    bottom_ = page_.heightUnits - (c.pageFooter.empty() ? 0 : c.pageFooter.band->height);
}

void Engine::endPage(const Record& values) {
    Compiled& c = *compiled_;
    if (!c.pageFooter.empty())
        placeBand(c.pageFooter, Role::PageFooter, 0, values, bottom_);
    pageOpen_ = false;
    try {
        output_.page(page_);
    } catch (...) {
        // Marked as cancelled before the exception leaves, so that later calls do nothing and the
        // destructor does not abort again.
        cancelled_ = true;
        output_.abort();
        throw;
    }
    recycleBands();
    // The page is already handed over and counted at this point. A false answer cancels without
    // throwing, which is why callers look at cancelled_ afterwards.
    if (options_.progress && !options_.progress(Progress{pages_, lines_}))
        cancel();
}

void Engine::printBand(BandState& state, Role role, int level, const Record& values) {
    if (state.empty())
        return;
    // Pages open when a band first needs one, so the header can show that band's values.
    if (!pageOpen_)
        newPage(values);
    double height = state.band->height;
    double top = compiled_->pageHeader.empty() ? 0 : compiled_->pageHeader.band->height;
    // A band taller than the page prints anyway rather than loop on new pages.
    if (y_ + height > bottom_ + 1e-9 && y_ > top + 1e-9) {
        // The closing page's footer belongs to the line already printed, while the new page's
        // header takes the incoming values. Before the first line last_ holds nothing, so the
        // incoming record serves for both.
        endPage(lines_ > 0 ? last_ : values);
        if (cancelled_)
            return;
        newPage(values);
    }
    placeBand(state, role, level, values, y_);
    y_ += height;
}

// Counts go up for every printed line, whatever the field holds. Sums skip missing values and text
// that does not parse as a number.
void Engine::accumulate(const Record& values) {
    const FieldIndex& fields = *compiled_->fields;
    for (Bound* bound : compiled_->totals) {
        if (bound->control->total == Total::Count) {
            ++bound->count;
            continue;
        }
        const Value* v = lookup(values, fields, bound->field);
        if (v == nullptr)
            continue;
        if (auto d = std::get_if<Decimal>(v))
            bound->sum += *d;
        else if (auto s = std::get_if<std::string>(v))
            if (auto parsed = Decimal::tryParse(trimmedBlanks(*s)))
                bound->sum += *parsed;
    }
}

// A record with other field names is copied whole, since the kept indexes mean nothing in it.
// Otherwise just the kept fields are copied, and the rest of last_ is not current: anything new
// that reads last_ must have its field added to kept in the constructor.
void Engine::keepLast(const Record& values) {
    const Compiled& c = *compiled_;
    if (values.fields() != c.fields) {
        last_ = values;
        return;
    }
    if (last_.fields() != c.fields)
        last_ = Record(c.fields);
    for (int f : c.kept) {
        const Value* v = values.get(f);
        // A missing value is stored as an empty one, or the value of an earlier line would stay
        // behind.
        last_.assign(f, v ? *v : Value{});
    }
}

bool Engine::detail(const Record& values, std::string_view band) {
    for (std::size_t i = 0; i < layout_.details.size(); ++i)
        if (compiled_->details[i].element == band || layout_.details[i].name == band)
            return detail(values, static_cast<int>(i));
    throw std::invalid_argument("no detail band " + std::string(band));
}

bool Engine::detail(const Record& values, int detail) {
    // Tested before the band index, so a call after a cancel returns false even with an index out
    // of range.
    if (finished_ || checkCancel())
        return false;
    if (detail < 0 || static_cast<std::size_t>(detail) >= compiled_->details.size())
        throw std::out_of_range("no detail band " + std::to_string(detail));
    Compiled& c = *compiled_;
    const FieldIndex& fields = *c.fields;
    std::size_t levels = c.headers.size();
    std::size_t from = levels;  // the outermost level that starts a group here
    if (!started_) {
        started_ = true;
        from = 0;
    } else {
        // Searched from the outside in, stopping at the first change, because a break restarts all
        // groups inside it too. Example: with three groups and a change at level 1, footers 2 and
        // 1 print, then headers 1 and 2.
        for (std::size_t k = 0; k < levels; ++k) {
            int f = c.breakFields[k];
            if (f < 0)
                continue;
            const Value* a = lookup(last_, fields, f);
            const Value* b = lookup(values, fields, f);
            // A missing field compares as an empty value, so two lines that both lack it do not
            // break the group.
            Value none;
            if (!(*(a ? a : &none) == *(b ? b : &none))) {
                from = k;
                break;
            }
        }
        // Footers close innermost first, with the values of their last line.
        for (std::size_t k = levels; k-- > from;) {
            printBand(c.footers[k], Role::GroupFooter, static_cast<int>(k), last_);
            if (cancelled_)
                return false;
        }
    }
    for (std::size_t k = from; k < levels; ++k) {
        printBand(c.headers[k], Role::GroupHeader, static_cast<int>(k), values);
        if (cancelled_)
            return false;
    }
    printBand(c.details[detail], Role::Detail, detail, values);
    if (cancelled_)
        return false;
    // Added after printing: the footers and the page change that this line caused must show totals
    // without it. The line then counts for the next footer.
    accumulate(values);
    keepLast(values);
    ++lines_;
    if (options_.progress && lines_ % 1000 == 0 && !options_.progress(Progress{pages_, lines_})) {
        cancel();
        return false;
    }
    return true;
}

Result Engine::finish() {
    if (finished_ || checkCancel())
        return {Outcome::Cancelled, pages_, lines_};
    Compiled& c = *compiled_;
    // With no line printed, the bands show what the procedure set (the
    // company name of an empty run's page header).
    const Record& values = lines_ > 0 ? last_ : record_;
    // Without a detail line no group was opened, so there are no group footers to print.
    if (started_)
        for (std::size_t k = c.footers.size(); k-- > 0;)
            printBand(c.footers[k], Role::GroupFooter, static_cast<int>(k), values);
    if (!cancelled_)
        printBand(c.reportFooter, Role::ReportFooter, 0, values);
    if (!cancelled_ && !pageOpen_ && pages_ == 0)
        newPage(values);  // an empty report still has its page
    if (!cancelled_ && pageOpen_)
        endPage(values);
    // The callback for the last page may have cancelled the run, so this is asked once more before
    // the output is completed.
    if (cancelled_)
        return {Outcome::Cancelled, pages_, lines_};
    // Set before the generator finishes: if that throws, the abort below is the only one and the
    // destructor leaves the output alone.
    finished_ = true;
    try {
        output_.finish();
    } catch (...) {
        output_.abort();
        throw;
    }
    return {Outcome::Done, pages_, lines_};
}

}  // namespace sa::report
