/*
 * Holds the fixed catalogue of data files: their fields, keys, stored tables and the relations
 * between them. One function per kind of file describes it through FileBuilder; declare() puts the
 * results in a list and then resolves the relations against it. A position in that list, or in a
 * file's field or key list, is the index the rest of the data layer uses as an id, so the order of
 * declaration matters. The catalogue is built once, on first use, and is constant from then on;
 * the public functions at the end search it or hand out views of it.
 */
#include "data/schema.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <initializer_list>

namespace sa::data {
namespace {

constexpr FieldSpec k72{7, 2};

// Builds one file's declaration in the order the fields are listed.
class FileBuilder {
  public:
    // A file's table starts out as its own name; aliasOf() changes it later. The name is copied
    // before it is moved into the table, so these assignments must keep their order.
    FileBuilder(std::string name, std::string prefix) {
        decl_.name = name;
        decl_.prefix = std::move(prefix);
        decl_.table = std::move(name);
    }
    // The initial value is what a cleared buffer holds in the field; blank unless given, as
    // SUPPHEAD does with "I" for DOCTYPE.
    FileBuilder& text(const char* name, int length, const char* initial = "") {
        decl_.fields.push_back({name, FieldType::String, length, {}, initial});
        return *this;
    }
    FileBuilder& decimal(const char* name, FieldSpec spec = kMoney) {
        decl_.fields.push_back({name, FieldType::Decimal, 0, spec, ""});
        return *this;
    }
    FileBuilder& number(const char* name) {
        decl_.fields.push_back({name, FieldType::Long, 0, {}, ""});
        return *this;
    }
    FileBuilder& date(const char* name) {
        decl_.fields.push_back({name, FieldType::Date, 0, {}, ""});
        return *this;
    }
    FileBuilder& byte(const char* name) {
        decl_.fields.push_back({name, FieldType::Byte, 0, {}, ""});
        return *this;
    }
    FileBuilder& rewritten() {
        decl_.rewritten = true;
        return *this;
    }
    // NAME_P01 .. NAME_P12
    FileBuilder& buckets(const std::string& name) {
        // The twelve fields get consecutive indexes, so period p of a measure lies p - 1 after its
        // first bucket. "QTY" gives QTY_P01 to QTY_P12.
        for (int period = 1; period <= 12; ++period) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "_P%02d", period);
            decl_.fields.push_back({name + suffix, FieldType::Decimal, 0, kMoney, ""});
        }
        return *this;
    }
    FileBuilder& key(const char* name, std::initializer_list<const char*> fields,
                     bool unique = false, bool descending = false) {
        KeyDecl k{name, {}, unique, descending};
        for (const char* f : fields) {
            // A key stores field indexes in key order, not names, and the search sees just the
            // fields added so far: declare a key after its fields. For INHEAD, READY, SAUPDATED,
            // DATE become 6, 7, 4.
            int index = decl_.fieldIndex(f);
            assert(index >= 0 && "key component is a declared field");
            k.fields.push_back(index);
        }
        decl_.keys.push_back(std::move(k));
        return *this;
    }
    // Moves the declaration out, so it must be the last call on a builder.
    FileDecl done() { return std::move(decl_); }

  private:
    FileDecl decl_;
};

constexpr bool kUnique = true;

// CONTROL has no key, so a read without a position runs in row id order.
FileDecl control() {
    FileBuilder f("CONTROL", "CTL");
    f.text("CONAME", 40)
        .byte("PERIOD")
        .date("SYSDATE")
        .date("EOMDATE")
        .date("YEARSTART")
        .date("YEAREND");
    // The field name is copied into the declaration, so the temporary string may end with the
    // call. Sales measures end in COS, purchase measures in COP.
    for (const char* m : {"QTY", "AMT", "NET", "DIS", "COS"})
        f.decimal((std::string("TY_SALES_") + m).c_str());
    for (const char* m : {"QTY", "AMT", "NET", "DIS", "COS"})
        f.decimal((std::string("MTD_SALES_") + m).c_str());
    for (const char* m : {"QTY", "AMT", "NET", "DIS", "COP"})
        f.decimal((std::string("TY_PURCH_") + m).c_str());
    for (const char* m : {"QTY", "AMT", "NET", "DIS", "COP"})
        f.decimal((std::string("MTD_PURCH_") + m).c_str());
    return f.done();
}

// Shared by CUSTOMER and CUSALIAS, which read the same table, so their fields stay identical in
// name, type and order. The alias differs in its keys alone: it has no CGRCODE_KEY.
FileDecl customer(const char* name, const char* prefix, bool alias) {
    FileBuilder f(name, prefix);
    f.number("CUSNO").text("ID", 1).text("NAME", 40).text("ALPHA", 5).text("CGRCODE", 5);
    for (const char* b : {"BALANCE_1", "BALANCE_2", "BALANCE_3", "BALANCE_4"})
        f.decimal(b);
    f.decimal("MTDQTY").decimal("YTDQTY").decimal("YTDAMT").decimal("LYRAMT");
    f.buckets("AMT").buckets("NET").buckets("LY_QTY").buckets("LY_AMT");
    f.key("CUSNO_KEY", {"CUSNO"}, kUnique).key("CUSNOID_KEY", {"CUSNO", "ID"});
    f.key("ALPHA_KEY", {"ALPHA"});
    if (!alias)
        f.key("CGRCODE_KEY", {"CGRCODE"});
    return f.done();
}

FileDecl supplier(const char* name, const char* prefix) {
    FileBuilder f(name, prefix);
    f.number("SUPNO").text("ID", 1).text("NAME", 40).text("ALPHA", 5).text("SGRCODE", 5);
    for (const char* b : {"BALANCE_1", "BALANCE_2", "BALANCE_3", "BALANCE_4"})
        f.decimal(b);
    f.buckets("NET").buckets("LY_QTY").buckets("LY_AMT");
    f.key("SUPNO_KEY", {"SUPNO"}, kUnique).key("SUPNOID_KEY", {"SUPNO", "ID"});
    f.key("ALPHA_KEY", {"ALPHA"});
    return f.done();
}

FileDecl product(const char* name, const char* prefix) {
    FileBuilder f(name, prefix);
    f.text("PROCODE", 10).text("DESC", 20).text("ALPHA", 10).text("LONGDESC", 40);
    f.text("PGRCODE", 5).byte("PURCH_ANALYSIS");
    f.decimal("MTDQTY_SALES")
        .decimal("MTDAMT_SALES")
        .decimal("YTDQTY_SALES")
        .decimal("YTDAMT_SALES");
    f.buckets("SALES_AMT").buckets("PURCH_AMT").buckets("LY_SALES_QTY").buckets("LY_SALES_AMT");
    f.key("PROCODE_KEY", {"PROCODE"}, kUnique);
    return f.done();
}

// `code` names both the field and its key: "CGRCODE" gives the field CGRCODE and the unique key
// CGRCODE_KEY.
FileDecl group(const char* name, const char* prefix, const char* code) {
    FileBuilder f(name, prefix);
    f.text(code, 5).text("DESC", 20);
    f.key((std::string(code) + "_KEY").c_str(), {code}, kUnique);
    return f.done();
}

FileDecl inhead() {
    FileBuilder f("INHEAD", "INH");
    f.number("INHNO").number("DOCNO").text("DOCTYPE", 1).number("CUSNO").date("DATE");
    f.text("TYPE", 1).byte("READY").byte("SAUPDATED");
    // READY and SAUPDATED lead the second key, so records with equal flags lie together in date
    // order. A read positioned at READY 1 with the rest zero starts at the ready records not yet
    // marked; setting SAUPDATED to 1 moves a record further along the same key.
    f.key("INHNO_KEY", {"INHNO"}, kUnique).key("SAUPDATED_KEY", {"READY", "SAUPDATED", "DATE"});
    return f.done();
}

FileDecl inline_() {
    FileBuilder f("INLINE", "INL");
    f.number("INHNO").text("PROCODE", 10).decimal("QTY", k72).decimal("PRICE", {15, 8});
    f.decimal("DISCOUNT", k72).decimal("TAX", k72).decimal("COST", k72);
    // Not unique: the lines of one document share its INHNO and are read in row id order within
    // it.
    f.key("INHNO_KEY", {"INHNO"});
    return f.done();
}

FileDecl supphead() {
    FileBuilder f("SUPPHEAD", "SHD");
    f.number("INHNO").number("DOCNO").number("SUPNO").date("DATE").text("DOCTYPE", 1, "I");
    f.byte("READY").byte("PAUPDATED");
    f.key("INHNO_KEY", {"INHNO"}, kUnique).key("PAUPDATED_KEY", {"READY", "PAUPDATED", "DATE"});
    return f.done();
}

FileDecl suppline() {
    FileBuilder f("SUPPLINE", "SNL");
    f.number("INHNO").text("PROCODE", 10).decimal("QTY", k72).decimal("PRICE", {11, 4});
    f.decimal("DISCOUNT", k72).decimal("TAX", k72).decimal("COST", k72);
    f.key("INHNO_KEY", {"INHNO"});
    return f.done();
}

FileDecl analysis() {
    FileBuilder f("ANALYSIS", "ANS");
    f.text("EOY", 8).text("TYPE", 1).number("SUPCUSNO").text("GRPCODE", 5);
    f.text("PROCODE", 10).text("PGRCODE", 5);
    f.buckets("QTY").buckets("AMT").buckets("NET").buckets("DIS").buckets("COS");
    // The unique key covers every field that is not a bucket, so one record exists per
    // combination, and a merge by this key adds into its sixty buckets. The buckets start at index
    // 6: AMT_P03 is 6 + 12 + 2 = 20.
    f.key("ANALYSIS_KEY", {"EOY", "TYPE", "SUPCUSNO", "GRPCODE", "PROCODE", "PGRCODE"}, kUnique);
    // A party's rows in product, year and kind order, and a product's in
    // party, year and kind order: the order of the monthly analyses' rows.
    f.key("SUPCUS_KEY", {"SUPCUSNO", "PROCODE", "EOY", "TYPE"});
    f.key("PROCODE_KEY", {"PROCODE", "SUPCUSNO", "EOY", "TYPE"});
    return f.rewritten().done();
}

FileDecl anperiod() {
    FileBuilder f("ANPERIOD", "ANP");
    f.text("EOY", 8);
    // Two keys on the same field give both directions. In EOYD_KEY "202406" comes before "202312",
    // and a blank EOY sorts last, so a forward read by it must be positioned at a high value, not
    // at a cleared buffer. EOY_KEY, being unique, is the primary key.
    f.key("EOY_KEY", {"EOY"}, kUnique).key("EOYD_KEY", {"EOY"}, false, true);
    return f.done();
}

FileDecl anytext(const char* name, const char* prefix) {
    FileBuilder f(name, prefix);
    f.text("TEXT", 255).text("LANGUAGE", 10).text("TRANSLATION", 255);
    // Not unique, so several records may hold the same language and text; a fetch takes the first
    // in row id order.
    f.key("LANGUAGE_KEY", {"LANGUAGE", "TEXT"});
    return f.done();
}

// A file of the suite whose fields the module never reads: its row id alone.
FileDecl bare(const char* name, const char* prefix) {
    return FileBuilder(name, prefix).done();
}

// The alias keeps its own name and prefix, so it gets its own id and buffer over the shared table.
// `table` must be the name of a declared file, since dependencyOrder() looks it up.
FileDecl aliasOf(FileDecl decl, const char* table) {
    decl.table = table;
    decl.alias = true;
    return decl;
}

// Relations hold indexes into `files`, so the list must not be reordered once they are resolved.
struct Declarations {
    std::vector<FileDecl> files;
    std::vector<RelationDecl> relations;
};

// Matches the exact case, by name or prefix; the first match wins, and -1 means none.
int indexIn(const std::vector<FileDecl>& files, std::string_view name) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].name == name || files[i].prefix == name)
            return static_cast<int>(i);
    }
    return -1;
}

Declarations declare() {
    Declarations d;
    auto& f = d.files;
    f.push_back(control());
    f.push_back(customer("CUSTOMER", "CUS", false));
    f.push_back(group("CUSGROUP", "CGR", "CGRCODE"));
    f.push_back(product("PRODUCT", "PRO"));
    f.push_back(group("PROGROUP", "PGR", "PGRCODE"));
    f.push_back(bare("TAX", "TAX"));
    f.push_back(bare("JOURNALS", "JNL"));
    f.push_back(bare("RECEIPTS", "REC"));
    f.push_back(bare("TRANSACTION", "TRN"));
    f.push_back(inhead());
    f.push_back(inline_());
    f.push_back(bare("SPECIAL", "SPC"));
    f.push_back(bare("CURRENCY", "CUR"));
    f.push_back(bare("SALESMAN", "SLM"));
    f.push_back(bare("DELADDRS", "DEL"));
    f.push_back(supplier("SUPPLIER", "SUP"));
    f.push_back(group("SUPGROUP", "SGR", "SGRCODE"));
    f.push_back(bare("SUPPREC", "SRC"));
    f.push_back(bare("SUPPJNL", "SJN"));
    f.push_back(supphead());
    f.push_back(suppline());
    f.push_back(analysis());
    f.push_back(anperiod());
    f.push_back(bare("SUPPADDN", "SAD"));
    f.push_back(bare("INVJNL", "IVJ"));
    f.push_back(bare("GLCAT", "GLC"));
    f.push_back(bare("GLREPCAT", "GLR"));
    f.push_back(bare("GLTRF", "GLF"));
    f.push_back(bare("GLTRAN", "GLT"));
    f.push_back(bare("GLMASTER", "GLM"));
    f.push_back(bare("PROSERL", "PSL"));
    f.push_back(bare("SPCSDOCS", "SPD"));
    f.push_back(bare("HISTORY", "HIS"));
    f.push_back(bare("FAGROUP", "FAG"));
    f.push_back(bare("FACAT", "FAC"));
    f.push_back(bare("FAMASTER", "FAM"));
    f.push_back(bare("VEHEMP", "VEM"));
    f.push_back(bare("VEHEXP", "VEX"));
    f.push_back(bare("VEHICLE", "VEH"));
    f.push_back(anytext("ANYTEXTLOCAL", "ATL"));
    f.push_back(anytext("ANYTEXTGLOBAL", "ATG"));
    f.push_back(bare("FADOCS", "FAD"));
    f.push_back(aliasOf(customer("CUSALIAS", "CSA", true), "CUSTOMER"));
    f.push_back(aliasOf(product("PRDALIAS", "PRA"), "PRODUCT"));
    f.push_back(aliasOf(supplier("SUPALIAS", "SPA"), "SUPPLIER"));

    auto relate = [&](const char* from, const char* to) {
        // "ANS:SUPCUSNO" -> "CUS:CUSNO"
        std::string_view a(from), b(to);
        // Both ends are looked up among the files added above, so relations come after the last
        // file. "ANS:SUPCUSNO" to "CUS:CUSNO" gives file 21, field 2, file 1, field 0.
        int fa = indexIn(f, a.substr(0, a.find(':')));
        int fb = indexIn(f, b.substr(0, b.find(':')));
        assert(fa >= 0 && fb >= 0);
        int ca = f[fa].fieldIndex(a), cb = f[fb].fieldIndex(b);
        assert(ca >= 0 && cb >= 0);
        d.relations.push_back({fa, ca, fb, cb});
    };
    // SUPCUSNO relates to customers and to suppliers alike, so both files count as related to
    // ANALYSIS.
    relate("ANS:SUPCUSNO", "CUS:CUSNO");
    relate("ANS:SUPCUSNO", "SUP:SUPNO");
    relate("ANS:PROCODE", "PRO:PROCODE");
    relate("CUS:CGRCODE", "CGR:CGRCODE");
    relate("SUP:SGRCODE", "SGR:SGRCODE");
    relate("PRO:PGRCODE", "PGR:PGRCODE");
    relate("INH:CUSNO", "CUS:CUSNO");
    relate("INL:INHNO", "INH:INHNO");
    relate("INL:PROCODE", "PRO:PROCODE");
    relate("SHD:SUPNO", "SUP:SUPNO");
    relate("SNL:INHNO", "SHD:INHNO");
    relate("SNL:PROCODE", "PRO:PROCODE");
    return d;
}

const Declarations& declarations() {
    // Built on the first call, once even when threads race for it. Statics elsewhere can therefore
    // resolve their ids during program start, whatever the order of initialization, and references
    // into it stay valid.
    static const Declarations d = declare();
    return d;
}

// "ANS:EOY" -> "EOY" when the prefix is this file's; "EOY" as is; else empty.
std::string_view localName(const FileDecl& file, std::string_view name) {
    auto colon = name.find(':');
    if (colon == std::string_view::npos)
        return name;
    // An empty result matches nothing, since no field or key has an empty name. "CUS:CUSNO" is
    // thus not found in CUSALIAS, whose prefix is CSA, though the table is the same.
    if (name.substr(0, colon) != file.prefix)
        return {};
    return name.substr(colon + 1);
}

}  // namespace

int FileDecl::fieldIndex(std::string_view name) const {
    std::string_view local = localName(*this, name);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == local)
            return static_cast<int>(i);
    }
    return -1;
}

int FileDecl::keyIndex(std::string_view name) const {
    std::string_view local = localName(*this, name);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].name == local)
            return static_cast<int>(i);
    }
    return -1;
}

// A negative index becomes a huge one in the cast, so at() throws std::out_of_range for it as for
// one past the end.
std::string FileDecl::fieldName(int field) const {
    return prefix + ":" + fields.at(static_cast<std::size_t>(field)).name;
}

std::string FileDecl::keyName(int key) const {
    return prefix + ":" + keys.at(static_cast<std::size_t>(key)).name;
}

// The first unique key in order of declaration, else the first key, else -1 for a file without
// keys. INLINE has no unique key and gets 0, its INHNO_KEY. Adding a unique key ahead of another
// changes the default read order.
int FileDecl::primaryKey() const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].unique)
            return static_cast<int>(i);
    }
    return keys.empty() ? -1 : 0;
}

std::span<const FileDecl> files() {
    return declarations().files;
}
std::span<const RelationDecl> relations() {
    return declarations().relations;
}

int fileIndex(std::string_view nameOrPrefix) {
    return indexIn(declarations().files, nameOrPrefix);
}

// Compares full names, not prefixes: "analysis" is found, "ans" is not.
int fileIndexAnyCase(std::string_view name) {
    const auto& all = declarations().files;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& candidate = all[i].name;
        // The sizes must be equal first, because std::equal reads as many characters of `name` as
        // the candidate has.
        if (candidate.size() == name.size() &&
            std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                // toupper is undefined for negative values, which a plain char may hold, hence the
                // casts.
                return std::toupper(static_cast<unsigned char>(a)) ==
                       std::toupper(static_cast<unsigned char>(b));
            }))
            return static_cast<int>(i);
    }
    return -1;
}

// Stored tables, with each file after those it relates to; aliases are left out, having no table
// of their own. CUSTOMER (1) needs CUSGROUP (2) and PRODUCT (3) needs PROGROUP (4), so the order
// begins 0, 2, 1, 4, 3, 5.
std::vector<int> dependencyOrder() {
    const Declarations& d = declarations();
    const std::size_t count = d.files.size();
    // The stored table a relation's end lives in: an alias depends as its table.
    auto stored = [&](int file) { return indexIn(d.files, d.files[file].table); };
    std::vector<bool> placed(count, false);
    std::vector<int> order;
    // Declaration order wherever the relations allow: place the first file
    // whose every related file is placed, and start again. The relations
    // form no cycle, so each round places one.
    while (true) {
        bool progressed = false;
        for (std::size_t i = 0; i < count && !progressed; ++i) {
            if (placed[i] || d.files[i].alias)
                continue;
            bool ready = true;
            for (const RelationDecl& r : d.relations) {
                int needed = stored(r.related);
                // A file related to its own table does not wait for itself, or it would never be
                // placed.
                if (stored(r.file) == static_cast<int>(i) && needed != static_cast<int>(i) &&
                    !placed[static_cast<std::size_t>(needed)])
                    ready = false;
            }
            if (ready) {
                placed[i] = true;
                order.push_back(static_cast<int>(i));
                progressed = true;
            }
        }
        // The round after the last placement finds nothing and ends the loop. A cycle would end it
        // too, leaving its files and those that depend on them out of the order, so a new relation
        // must not form one.
        if (!progressed)
            break;
    }
    return order;
}

}  // namespace sa::data
