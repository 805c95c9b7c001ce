/*
 * Reads and writes text translations in two company files, addressed by field prefix: ATG when the
 * scope is empty, ATL otherwise. The scope picks the file and nothing more, so windows that share
 * a text in one language share its row. Finding goes through the calling thread's buffer, while
 * saving and listing languages use a buffer of their own. When reading, a std::exception becomes
 * an empty answer; when saving, it becomes a TranslationError.
 */
#include "module/data_translations.h"

#include <set>

#include "data/company.h"
#include "data/record.h"

namespace sa::module {
namespace {

std::optional<std::string> lookup(const char* prefix, std::string_view language,
                                  std::string_view text) {
    const std::string p(prefix);
    data::Buffer& buffer = data::buffer(data::file(p));
    const data::FieldId textField = data::field(p + ":TEXT");
    const data::FieldId languageField = data::field(p + ":LANGUAGE");
    const data::FieldId translationField = data::field(p + ":TRANSLATION");
    // The clear drops whatever record the thread's buffer held, so callers must not count on it
    // after a lookup. Both key parts have to be set before the fetch.
    buffer.clear();
    buffer.setText(languageField, language);
    buffer.setText(textField, text);
    if (buffer.tryFetch(data::key(p + ":LANGUAGE_KEY")) != data::Result::Ok)
        return std::nullopt;
    std::string translated(buffer.text(translationField));
    // A row with a blank translation counts as none.
    if (translated.empty())
        return std::nullopt;
    return translated;
}

// Writes one entry through `row`; throws TranslationError when refused.
void store(data::Buffer& row, const std::string& p, const std::string& table,
           std::string_view language, const TranslationEntry& entry) {
    const data::FieldId textField = data::field(p + ":TEXT");
    const data::FieldId languageField = data::field(p + ":LANGUAGE");
    const data::FieldId translationField = data::field(p + ":TRANSLATION");
    // A text of 60 characters is shown whole; a longer one is cut to 57 plus three dots, again 60.
    auto refused = [&](const std::string& why) {
        // Enough of the text to find it; the field's own message says how long it is.
        std::string shown = entry.text.size() > 60 ? entry.text.substr(0, 57) + "..." : entry.text;
        return TranslationError(table + ": translation of \"" + shown + "\" not saved: " + why);
    };
    row.clear();
    try {
        row.setText(languageField, language);
        row.setText(textField, entry.text);
    } catch (const std::exception& error) {
        throw refused(error.what());
    }
    data::Result result = row.tryFetch(data::key(p + ":LANGUAGE_KEY"));
    // The fetch decides the write: a found row is updated, or removed when the new translation is
    // empty, and a missing row is inserted. Another result falls through to the last check and is
    // refused there.
    if (result == data::Result::Ok) {
        if (entry.translated.empty()) {
            result = row.remove();
        } else {
            // Set after the fetch, which loads the stored row into the buffer and would replace a
            // value set earlier.
            try {
                row.setText(translationField, entry.translated);
            } catch (const std::exception& error) {
                throw refused(error.what());
            }
            result = row.update();
        }
    } else if (result == data::Result::NotFound) {
        if (entry.translated.empty())
            return;  // nothing kept, nothing to remove
        try {
            row.setText(translationField, entry.translated);
        } catch (const std::exception& error) {
            throw refused(error.what());
        }
        result = row.insert();
    }
    if (result != data::Result::Ok)
        throw refused(row.lastError().empty() ? data::resultName(result) : row.lastError());
}

}  // namespace

void DataTranslationSource::save(std::string_view language, std::string_view scope,
                                 const std::vector<TranslationEntry>& entries) {
    const std::string p = scope.empty() ? "ATG" : "ATL";
    const std::string table = scope.empty() ? "ANYTEXTGLOBAL" : "ANYTEXTLOCAL";
    try {
        data::Buffer row(data::file(p));  // the thread's own buffer keeps its place
        data::Transaction transaction;
        if (!transaction.started()) {
            throw TranslationError(table +
                                   ": another user holds the company: translations not saved.");
        }
        // The first refused entry throws out of the loop, so the commit is reached only when each
        // entry went through.
        for (const auto& entry : entries)
            store(row, p, table, language, entry);
        transaction.commit();
    } catch (const TranslationError&) {
        // Passed on as it is, since it already names the table; the handler below adds that prefix
        // to other errors.
        throw;
    } catch (const std::exception& error) {
        throw TranslationError(table + ": translations not saved: " + error.what());
    }
}

std::optional<std::string> DataTranslationSource::find(std::string_view language,
                                                       std::string_view scope,
                                                       std::string_view text) {
    try {
        return lookup(scope.empty() ? "ATG" : "ATL", language, text);
    } catch (const std::exception&) {
        // A text too long for the file, or no company: shown as written.
        return std::nullopt;
    }
}

std::vector<std::string> translationLanguages() {
    // The set drops repeats and sorts: de and en from one file, en and fr from the other give de,
    // en, fr.
    std::set<std::string> found;
    try {
        for (const char* prefix : {"ATL", "ATG"}) {
            const std::string p(prefix);
            data::Buffer all(data::file(p));
            const data::FieldId languageField = data::field(p + ":LANGUAGE");
            while (all.next() == data::Result::Ok) {
                std::string language(all.text(languageField));
                if (!language.empty())
                    found.insert(language);
            }
        }
    } catch (const std::exception&) {
        // Languages collected before the error are dropped too.
        return {};
    }
    return {found.begin(), found.end()};
}

}  // namespace sa::module
