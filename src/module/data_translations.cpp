#include "module/data_translations.h"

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
    buffer.clear();
    buffer.setText(languageField, language);
    buffer.setText(textField, text);
    if (buffer.tryFetch(data::key(p + ":LANGUAGE_KEY")) != data::Result::Ok)
        return std::nullopt;
    std::string translated(buffer.text(translationField));
    if (translated.empty())
        return std::nullopt;
    return translated;
}

}  // namespace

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

}  // namespace sa::module
