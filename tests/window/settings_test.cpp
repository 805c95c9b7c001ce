// Settings files, the error manager and translation: the platform pieces
// every window relies on.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/ini.h"
#include "platform/core/threads.h"
#include "platform/core/translation.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for one test, removed with its contents on destruction. Tests can therefore
// list it and expect nothing but the files they made.
class TempFolder {
  public:
    TempFolder() {
        // `mkdtemp` replaces the six X's in place, so it needs a writable buffer, and it returns
        // that same buffer. Storing the result in `path_` copies it before `pattern` goes away.
        std::string pattern = (fs::temp_directory_path() / "sa-window-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The order of a directory listing is unspecified, so callers compare against a single name or
    // just the count.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path_)) {
            out.push_back(entry.path().filename().string());
        }
        return out;
    }

  private:
    fs::path path_;
};

using ::sa::test::readFile;

// The first object is destroyed before the second is built, so the places read back come from the
// file. An unknown section gives an empty optional, not a zero geometry.
TEST(Settings, WindowGeometrySurvivesAnotherObject) {
    TempFolder dir;
    const std::string path = dir.file("SA.INI");
    {
        sa::IniClass ini(path);
        EXPECT_FALSE(ini.fetch("Win_AnalysisUpdate"));
        ini.update("Win_AnalysisUpdate", {10, 20, 300, 200, false});
        ini.update("Rpt_CustomerAnalysis", {1, 2, 3, 4, true});
    }
    sa::IniClass again(path);
    EXPECT_EQ(again.fetch("Win_AnalysisUpdate"), (sa::WindowGeometry{10, 20, 300, 200, false}));
    EXPECT_EQ(again.fetch("Rpt_CustomerAnalysis"), (sa::WindowGeometry{1, 2, 3, 4, true}));
    // One section per settings name, and no temporary file left behind.
    std::string text = readFile(path);
    EXPECT_NE(text.find("[Win_AnalysisUpdate]\n"), std::string::npos);
    EXPECT_NE(text.find("[Rpt_CustomerAnalysis]\n"), std::string::npos);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"SA.INI"});
}

TEST(Settings, ValuesWrittenByAnotherObjectAreKept) {
    TempFolder dir;
    const std::string path = dir.file("SA.INI");
    // Both objects exist before either writes, so `second` was built without knowing of X=5. Its
    // write must keep that value, which writing back only its own state would lose.
    sa::IniClass first(path), second(path);
    first.set("SalesAnalysis", "X", "5");
    second.set("PurchasesAnalysis", "X", "7");  // read the file before writing
    sa::IniClass reader(path);
    EXPECT_EQ(reader.get("SalesAnalysis", "X"), "5");
    EXPECT_EQ(reader.get("PurchasesAnalysis", "X"), "7");
}

TEST(Settings, BadFilesAndValues) {
    TempFolder dir;
    std::ofstream(dir.file("bad.ini")) << "[Win]\nno equals sign here\n";
    // The constructor itself reads the file, so the error appears here and not at the first `get`.
    // Its message must name the file and the line, here the second, which has no equals sign.
    try {
        sa::IniClass bad(dir.file("bad.ini"));
        FAIL() << "a malformed file was accepted";
    } catch (const sa::SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find("bad.ini"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos);
    }
    // Well-formed lines with a value that is no number: the file loads, and the whole geometry is
    // absent although Y, Width and Height would parse.
    std::ofstream(dir.file("text.ini")) << "[Win]\nX=left\nY=1\nWidth=2\nHeight=3\n";
    sa::IniClass notNumbers(dir.file("text.ini"));
    EXPECT_FALSE(notNumbers.fetch("Win"));

    // A missing file or folder is no error while reading; the failure comes with the first write,
    // which has nowhere to go.
    sa::IniClass missingFolder(dir.file("no/such/folder/SA.INI"));
    EXPECT_THROW(missingFolder.set("Win", "X", "1"), sa::SettingsError);
}

// A file a person wrote keeps all of it: comments, blank lines, keys and
// sections SA does not know, the spacing around `=`, its line ends and its
// mode; only the values written change.
TEST(Settings, WritingBackKeepsWhatSaDoesNotKnow) {
    struct Case {
        const char* name;
        std::string before;
        std::string section, key, value;
        std::string after;
    };
    // Holds a comment line, a section of its own, spaces around the equals sign, an inline comment
    // and a blank line. It must come back byte for byte in the cases that use it.
    const std::string head = "; kept by hand\n[Global]\nPathDocument = /srv/docs ; inline\n\n";
    // The new key goes in after X=1 and before the blank line, so the gap between sections stays.
    // In the new-section case the text lacks a final line end, so one is added before the blank
    // line and the header.
    for (const auto& c : std::vector<Case>{
             {"a value changed where it stands", head + "[Win]\nX = 1\n# note\nY=2\n", "Win", "X",
              "5", head + "[Win]\nX = 5\n# note\nY=2\n"},
             {"a new key after the section's last line", head + "[Win]\nX=1\n\n[Other]\nZ=3\n",
              "Win", "Y", "7", head + "[Win]\nX=1\nY=7\n\n[Other]\nZ=3\n"},
             {"a new section at the end", head + "[Win]\nX=1", "New", "A", "b",
              head + "[Win]\nX=1\n\n[New]\nA=b\n"},
             {"CRLF line ends", "[Win]\r\nX=1\r\nUnknown=yes\r\n", "Win", "X", "2",
              "[Win]\r\nX=2\r\nUnknown=yes\r\n"},
             {"an empty file", "", "Win", "X", "1", "[Win]\nX=1\n"},
             {"a byte order mark", "\xEF\xBB\xBF[Win]\nX=1\n", "Win", "X", "2",
              "\xEF\xBB\xBF[Win]\nX=2\n"},
         }) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.file("SA.INI");
        // Binary mode writes the bytes as given, so the CRLF case tests the line ends it states.
        std::ofstream(path, std::ios::binary) << c.before;
        // 0640 is read and write for the owner and read for the group. The same three bits are
        // expected after the write, so a rewrite must not fall back to default permissions.
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        sa::IniClass ini(path);
        ini.set(c.section, c.key, c.value);
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(fs::status(path).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // A fresh object reads the value from disk, not from what `ini` holds in memory.
        EXPECT_EQ(sa::IniClass(path).get(c.section, c.key), c.value);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"SA.INI"});
    }
    // A line break in what is written would add lines of its own.
    TempFolder dir;
    sa::IniClass ini(dir.file("SA.INI"));
    // The line break is tried in the value, the section and the key in turn. The refusal must come
    // before anything is written, as the file may not even exist afterwards.
    EXPECT_THROW(ini.set("Win", "X", "1\n[Global]\nPathDocument=/"), sa::SettingsError);
    EXPECT_THROW(ini.set("Win]\n[Global", "X", "1"), sa::SettingsError);
    EXPECT_THROW(ini.set("Win", "PathDocument=/x\nY", "1"), sa::SettingsError);
    EXPECT_FALSE(fs::exists(dir.file("SA.INI")));
}

TEST(Settings, ThreadsShareOneManager) {
    TempFolder dir;
    sa::IniClass ini(dir.file("SA.INI"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&ini, t] {
            for (int i = 0; i < 20; ++i) {
                // Each thread rewrites its own section twenty times through the shared object, so
                // the sections contend for one file but not for one value.
                ini.update("Window" + std::to_string(t), {i, i, 100 + i, 50 + i, false});
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    sa::IniClass reader(dir.file("SA.INI"));
    for (int t = 0; t < 4; ++t) {
        // The last pass has i = 19, giving 19, 19, 100 + 19 = 119 and 50 + 19 = 69. Another value
        // would mean that a write was lost or that an older one landed last.
        EXPECT_EQ(reader.fetch("Window" + std::to_string(t)),
                  (sa::WindowGeometry{19, 19, 119, 69, false}));
    }
    EXPECT_EQ(dir.names().size(), 1u);
}

// Keeps reports as "caption: text" lines. The lock covers the append; the test reads `shown`
// without it, on the thread that did the reporting.
class Collect : public sa::ErrorClass::Reporter {
  public:
    void showError(const std::string& caption, const std::string& text) override {
        std::lock_guard lock(mutex);
        shown.push_back(caption + ": " + text);
    }
    std::mutex mutex;
    std::vector<std::string> shown;
};

TEST(Errors, FileErrorsNameProcedureFileAndOperation) {
    sa::ErrorClass errors;
    Collect collect;
    errors.setReporter(&collect);
    errors.setProcedureName("Win_AnalysisUpdate");
    auto report = errors.throwFileError("CONTROL", sa::FileOperation::Read, "disk I/O error");
    EXPECT_EQ(report.procedure, "Win_AnalysisUpdate");
    ASSERT_EQ(collect.shown.size(), 1u);
    EXPECT_EQ(collect.shown[0],
              "File Error: Error reading the CONTROL file: disk I/O error. Procedure: "
              "Win_AnalysisUpdate");
    // Without a procedure name the "Procedure:" part is left out, and with an empty detail the
    // colon before it goes as well. Both reports count towards `reported()`.
    errors.clearProcedureName();
    errors.throwFileError("ANALYSIS", sa::FileOperation::Insert, "");
    EXPECT_EQ(collect.shown[1], "File Error: Error adding to the ANALYSIS file.");
    EXPECT_EQ(errors.reported(), 2);
}

// The order of lookup is the window's own entry, then the global one, then the text as written.
// "E&xit" has both kinds, so it gives "&Ende" in its own window and "&Beenden" in the other.
TEST(Translation, LocalBeforeGlobalAndUntranslatedAsWritten) {
    auto source = std::make_shared<sa::MapTranslationSource>();
    source->add("de", "", "Warning", "Warnung");
    source->add("de", "", "E&xit", "&Beenden");
    source->add("de", "Win_AnalysisUpdate", "E&xit", "&Ende");
    sa::setTranslationSource(source);
    sa::AnyText window("Win_AnalysisUpdate"), other("Rpt_CustomerAnalysis");
    struct Case {
        const char* name;
        const char* language;
        const sa::AnyText* translator;
        const char* text;
        const char* shown;
    };
    for (const auto& c : std::vector<Case>{
             {"no language: as written", "", &window, "Warning", "Warning"},
             {"global", "de", &window, "Warning", "Warnung"},
             {"window's own wins", "de", &window, "E&xit", "&Ende"},
             {"other window: global", "de", &other, "E&xit", "&Beenden"},
             {"untranslated", "de", &window, "Important !", "Important !"},
             {"unknown language", "fr", &window, "Warning", "Warning"},
         }) {
        SCOPED_TRACE(c.name);
        // The language changes while the translators stay the same objects, so they must look it
        // up at each call instead of fixing it at construction.
        sa::setTranslationLanguage(c.language);
        EXPECT_EQ(c.translator->translate(c.text), c.shown);
    }
    sa::setTranslationLanguage("");
    sa::setTranslationSource(nullptr);
}

TEST(Threads, ProcedureThreadsHaveASafeStackAndAreWaitedFor) {
    std::atomic<std::size_t> stack{0};
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) {
        // The closure holds references to this test's locals, which is valid because the test
        // waits for the threads before it returns.
        long number = sa::startProcedureThread("probe", [&] {
            pthread_attr_t attr;
            // Reads the attributes of the running thread itself, so the size measured is the one
            // in effect, not the one asked for. The attribute object has to be destroyed after
            // use.
            pthread_getattr_np(pthread_self(), &attr);
            std::size_t size = 0;
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
            stack = size;
            // A frame far beyond the suite's 25000 bytes.
            volatile char big[512 * 1024];
            big[0] = 1;
            big[sizeof(big) - 1] = big[0];
            ++ran;
        });
        EXPECT_GT(number, 0);
    }
    // Must return only after the three bodies have ended; the counts below rely on it.
    sa::waitForProcedureThreads();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_GE(stack.load(), sa::kProcedureStackSize);
    EXPECT_EQ(sa::runningProcedureThreads(), 0u);
}

TEST(Threads, RequestAndResponseArePerThread) {
    sa::globalRequest() = sa::Request::SelectRecord;
    // Starts as SelectRecord, so the None seen afterwards must have come from the other thread's
    // own fresh value.
    sa::Request seen = sa::Request::SelectRecord;
    std::thread([&] { seen = sa::globalRequest(); }).join();
    EXPECT_EQ(seen, sa::Request::None);
    EXPECT_EQ(sa::globalRequest(), sa::Request::SelectRecord);
    // The main thread's value outlives the test and is put back for the tests that follow on this
    // thread.
    sa::globalRequest() = sa::Request::None;
}

}  // namespace
