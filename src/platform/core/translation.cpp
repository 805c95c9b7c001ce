#include "platform/core/translation.h"

#include <mutex>
#include <shared_mutex>

namespace sa {
namespace {

struct Current {
    std::shared_mutex mutex;
    std::string language;
    std::shared_ptr<TranslationSource> source;
};

Current& current() {
    static Current instance;
    return instance;
}

std::string lookup(std::string_view scope, std::string_view text) {
    if (text.empty())
        return {};
    std::string language;
    std::shared_ptr<TranslationSource> source;
    {
        auto& now = current();
        std::shared_lock lock(now.mutex);
        language = now.language;
        source = now.source;
    }
    if (language.empty() || !source)
        return std::string(text);
    if (!scope.empty()) {
        if (auto local = source->find(language, scope, text))
            return *local;
    }
    if (auto global = source->find(language, "", text))
        return *global;
    return std::string(text);
}

}  // namespace

void MapTranslationSource::add(std::string language, std::string scope, std::string text,
                               std::string translated) {
    texts_[{std::move(language), std::move(scope), std::move(text)}] = std::move(translated);
}

std::optional<std::string> MapTranslationSource::find(std::string_view language,
                                                      std::string_view scope,
                                                      std::string_view text) {
    auto found =
        texts_.find(std::make_tuple(std::string(language), std::string(scope), std::string(text)));
    if (found == texts_.end())
        return std::nullopt;
    return found->second;
}

void setTranslationLanguage(std::string language) {
    auto& now = current();
    std::unique_lock lock(now.mutex);
    now.language = std::move(language);
}

std::string translationLanguage() {
    auto& now = current();
    std::shared_lock lock(now.mutex);
    return now.language;
}

void setTranslationSource(std::shared_ptr<TranslationSource> source) {
    auto& now = current();
    std::unique_lock lock(now.mutex);
    now.source = std::move(source);
}

std::string AnyText::translate(std::string_view text) const {
    return lookup(scope_, text);
}

std::string translate(std::string_view text) {
    return lookup("", text);
}

}  // namespace sa
