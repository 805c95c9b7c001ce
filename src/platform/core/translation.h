#pragma once
// Translation (AnyText): every text a window or report shows passes through
// here. Translations come from a TranslationSource for the current language:
// first the window's own ones (its settings name, ANYTEXTLOCAL), then the
// suite-wide ones (ANYTEXTGLOBAL). A text without a translation, or any text
// while no language is set, shows as written.
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace sa {

// Translations that could not be kept; the message says where and why.
class TranslationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One text and its translation; an empty translation means none (the text
// shows as written).
struct TranslationEntry {
    std::string text;
    std::string translated;
    friend bool operator==(const TranslationEntry&, const TranslationEntry&) = default;
};

class TranslationSource {
  public:
    virtual ~TranslationSource() = default;
    // `scope` is a settings name for a window's own translations, empty for
    // the suite-wide ones. std::nullopt when there is none. Called from any
    // procedure thread: implementations must be safe for that.
    virtual std::optional<std::string> find(std::string_view language, std::string_view scope,
                                            std::string_view text) = 0;
    // Keeps `entries` for `language` in `scope` (same meaning as for find),
    // all of them or none: an entry with an empty translation removes the
    // text's translation there. Throws TranslationError naming what failed.
    // The base keeps nothing: a read-only source refuses every change.
    virtual void save(std::string_view language, std::string_view scope,
                      const std::vector<TranslationEntry>& entries);
};

// Translations held in memory: for tests and for sources loaded whole.
class MapTranslationSource : public TranslationSource {
  public:
    void add(std::string language, std::string scope, std::string text, std::string translated);
    std::optional<std::string> find(std::string_view language, std::string_view scope,
                                    std::string_view text) override;
    void save(std::string_view language, std::string_view scope,
              const std::vector<TranslationEntry>& entries) override;

  private:
    std::shared_mutex mutex_;
    std::map<std::tuple<std::string, std::string, std::string>, std::string, std::less<>> texts_;
};

// The module-wide language ("" = none: texts show as written) and source.
void setTranslationLanguage(std::string language);
std::string translationLanguage();
void setTranslationSource(std::shared_ptr<TranslationSource> source);

// One window's translator: initialised with its settings name.
class AnyText {
  public:
    AnyText() = default;
    explicit AnyText(std::string settingsName) : scope_(std::move(settingsName)) {}
    void init(std::string settingsName) { scope_ = std::move(settingsName); }
    const std::string& scope() const { return scope_; }

    std::string translate(std::string_view text) const;
    // The translation this window's text has now (its own, else the suite's);
    // std::nullopt when it shows as written.
    std::optional<std::string> translation(std::string_view text) const;
    // Keeps translations of this window's texts for the current language in
    // its own scope. Throws TranslationError when no language is set, no
    // source is, or the source refuses.
    void save(const std::vector<TranslationEntry>& entries) const;

  private:
    std::string scope_;
};

// Translates with the suite-wide translations only.
std::string translate(std::string_view text);

}  // namespace sa
