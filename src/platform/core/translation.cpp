/*
 * Looks up the shown form of a text for the current language and stores changed translations. The
 * language and the source are one process-wide pair: the setters replace either half, and each
 * lookup or save first takes a copy of both through snapshot(). AnyText adds its own scope to that
 * copy, while the free translate() passes an empty scope and so sees the suite-wide texts only.
 * MapTranslationSource guards its map with a lock of its own, separate from the one on the pair.
 */
#include "platform/core/translation.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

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

// Copies both values under one lock, so a language is paired with the source that was set at the
// same moment. The copied shared_ptr keeps that source alive if another thread replaces it
// meanwhile, and the source is then called without this lock held.
std::pair<std::string, std::shared_ptr<TranslationSource>> snapshot() {
    auto& now = current();
    std::shared_lock lock(now.mutex);
    return {now.language, now.source};
}

std::optional<std::string> lookup(std::string_view scope, std::string_view text) {
    if (text.empty())
        return std::nullopt;
    auto [language, source] = snapshot();
    if (language.empty() || !source)
        return std::nullopt;
    // With scope "Orders", the text is sought under "Orders" first and under "" only if that finds
    // nothing; a local translation therefore hides the suite's.
    if (!scope.empty()) {
        if (auto local = source->find(language, scope, text))
            return local;
    }
    return source->find(language, "", text);
}

}  // namespace

void TranslationSource::save(std::string_view, std::string_view,
                             const std::vector<TranslationEntry>&) {
    throw TranslationError("These translations are read-only: nothing was saved.");
}

void MapTranslationSource::add(std::string language, std::string scope, std::string text,
                               std::string translated) {
    std::unique_lock lock(mutex_);
    // Assignment through the key replaces an earlier translation of the same text, so the last add
    // wins.
    texts_[{std::move(language), std::move(scope), std::move(text)}] = std::move(translated);
}

std::optional<std::string> MapTranslationSource::find(std::string_view language,
                                                      std::string_view scope,
                                                      std::string_view text) {
    std::shared_lock lock(mutex_);
    auto found =
        texts_.find(std::make_tuple(std::string(language), std::string(scope), std::string(text)));
    if (found == texts_.end())
        return std::nullopt;
    return found->second;
}

void MapTranslationSource::save(std::string_view language, std::string_view scope,
                                const std::vector<TranslationEntry>& entries) {
    std::unique_lock lock(mutex_);
    for (const auto& entry : entries) {
        auto key = std::make_tuple(std::string(language), std::string(scope), entry.text);
        // An empty translation removes the key instead of storing "", so a later find reports none
        // and a window's lookup falls back to the suite-wide text.
        if (entry.translated.empty()) {
            texts_.erase(key);
        } else {
            texts_[std::move(key)] = entry.translated;
        }
    }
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
    auto found = lookup(scope_, text);
    return found ? std::move(*found) : std::string(text);
}

std::optional<std::string> AnyText::translation(std::string_view text) const {
    return lookup(scope_, text);
}

void AnyText::save(const std::vector<TranslationEntry>& entries) const {
    // Works on one snapshot, so a language change during the save cannot split the entries over
    // two languages.
    auto [language, source] = snapshot();
    if (language.empty())
        throw TranslationError("No language is set: start SA with --lang to translate.");
    if (!source)
        throw TranslationError("No translations are kept here: nothing was saved.");
    source->save(language, scope_, entries);
}

std::string translate(std::string_view text) {
    auto found = lookup("", text);
    return found ? std::move(*found) : std::string(text);
}

}  // namespace sa
