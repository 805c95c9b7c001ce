/*
 * Reads a whole file into memory on the first request for its path and answers later requests from
 * a map shared by all threads. The mutex is held during the read too, so two threads cannot load
 * the same path twice.
 */
#include "platform/report/font_files.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace sa::report {

const std::string* fontFileBytes(const std::string& path) {
    static std::mutex lock;
    static auto* files = new std::unordered_map<std::string, std::string>;  // never freed
    std::lock_guard hold(lock);
    auto found = files->find(path);
    if (found != files->end())
        return &found->second;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return nullptr;
    std::string bytes;
    char block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.append(block, got);
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    // A failure leaves no entry, so the next call for this path tries the disk again.
    if (failed || bytes.empty())
        return nullptr;
    // Growing an unordered_map does not move its elements, so pointers handed out earlier stay
    // valid.
    return &files->emplace(path, std::move(bytes)).first->second;
}

}  // namespace sa::report
