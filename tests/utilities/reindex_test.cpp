// "Reindex Data Files" on a company file through the scripted face: the
// questions, the exclusive hold, a damaged key rebuilt, a file the company
// lacks, and a compaction killed part-way.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <latch>
#include <thread>

#include "utilities/fixture.h"
#include "utilities/reindex.h"
#include "utilities/texts.h"

namespace {

using namespace sa::utilities;
using sa::utilities::test::CompanyFixture;
using sa::utilities::test::messageTexts;
using sa::utilities::test::Raw;
using sa::utilities::test::RecordingFace;
using sa::window::Button;
using sa::window::Icon;
using sa::window::Script;
using Status = Reindex::FileOutcome::Status;
namespace data = sa::data;

// The order in which a report lists its files. Tests index report.files by it: 0 is CUSTOMER, 1 is
// CUSGROUP and 9 is INLINE.
const std::vector<std::string> kOrder = {"CUSTOMER", "CUSGROUP",    "PRODUCT",  "PROGROUP",
                                         "TAX",      "TRANSACTION", "JOURNALS", "RECEIPTS",
                                         "INHEAD",   "INLINE"};

// Gives each test a filled company and a text snapshot of it in before_, so that a test can show
// that the records came through a run unchanged. Program ends are counted in ends_.
class ReindexTest : public CompanyFixture {
  protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        ends_ = 0;
        // The callback holds this, so TearDown must unset it before the fixture is destroyed.
        setProgramEnd([this] { ++ends_; });
        // Odd customers go to group G1 and even ones to G2; product codes cycle from P0 to P6. Of
        // the 40 lines, the delete below leaves the 30 with numbers up to 30.
        for (int no = 1; no <= 40; ++no) {
            add("CUSTOMER", {{"CUSNO", std::to_string(no)},
                             {"NAME", "Customer " + std::to_string(no)},
                             {"CGRCODE", no % 2 ? "G1" : "G2"}});
            add("INHEAD", {{"INHNO", std::to_string(no)}, {"CUSNO", std::to_string(no)}});
            add("INLINE", {{"INHNO", std::to_string(no)},
                           {"PROCODE", "P" + std::to_string(no % 7)},
                           {"QTY", "1.50"}});
        }
        add("CUSGROUP", {{"CGRCODE", "G1"}});
        add("PRODUCT", {{"PROCODE", "P1"}, {"LONGDESC", "Widget"}});
        // Deleted records leave room that the compaction gives back.
        {
            Raw raw(path());
            raw.exec("DELETE FROM INLINE WHERE INHNO > 30");
        }
        // Closes the connection the inserts used, so that a test does not begin with one left open
        // by the setup.
        data::closeThreadConnection();
        before_ = everything();
    }
    void TearDown() override {
        setProgramEnd(nullptr);
        // The request flag outlives the fixture, so it is cleared here to keep one test from
        // affecting the next.
        sa::closeDown().requested.store(false);
        CompanyFixture::TearDown();
    }

    // Flattens the company into lines, each table under a title line so that a difference can be
    // traced to its file. It reads through Raw, which reports a missing table as a test failure; a
    // test that drops a table therefore cannot call this.
    std::vector<std::string> everything() {
        std::vector<std::string> all;
        for (const auto& file : data::files()) {
            if (file.alias)
                continue;
            all.push_back("== " + file.name);
            for (auto& row : stored(file.name))
                all.push_back(row);
        }
        return all;
    }

    // The path to a full run: OK in the window, Yes to proceeding, Yes to having a backup.
    static Script yesYes() { return Script().press("OK").answer(Button::Yes).answer(Button::Yes); }

    int ends_ = 0;
    std::vector<std::string> before_;
};

// Each script stops one step later than the one before it. All three must end as a cancelled
// request with an empty report.
TEST_F(ReindexTest, CancelOrNoToEitherQuestionTouchesNothing) {
    struct Case {
        const char* name;
        Script script;
    };
    for (Case& c : std::vector<Case>{
             {"Cancel", Script().press("&Cancel")},
             {"No to the first", Script().press("OK").answer(Button::No)},
             {"No to the second", Script().press("OK").answer(Button::Yes).answer(Button::No)}}) {
        SCOPED_TRACE(c.name);
        RecordingFace face(c.script);
        sa::window::setBackend(&face);
        Reindex reindex;
        EXPECT_EQ(reindex.run(), sa::Response::RequestCancelled);
        EXPECT_FALSE(reindex.report().ran);
        EXPECT_TRUE(reindex.report().files.empty());
        EXPECT_EQ(face.descs.size(), 1u);  // no progress window
        EXPECT_TRUE(face.finished());
        EXPECT_TRUE(face.problems().empty());
    }
    EXPECT_EQ(ends_, 0);
    // Compared once after the three passes, since none of them may change a record.
    EXPECT_EQ(everything(), before_);
}

TEST_F(ReindexTest, RebuildsTheTenFilesInOrderThenCompressesAndEnds) {
    RecordingFace face(yesYes());
    sa::window::setBackend(&face);
    // Goes through the free function rather than a Reindex object, and expects the program end to
    // be signalled exactly once.
    runReindex();
    EXPECT_EQ(ends_, 1);

    // Stops here if the progress window never opened, as descs[1] is read below.
    ASSERT_GE(face.descs.size(), 2u);
    const auto& main = face.descs[0];
    EXPECT_EQ(main.caption, "Reindex Data Files");
    EXPECT_EQ(main.settingsName, "Win_Reindex");
    EXPECT_EQ(main.helpTopic, "~Reindex_Data_Files");
    EXPECT_EQ(face.descs[1].caption, "Reindexing Files");
    EXPECT_EQ(face.descs[1].font, "Arial");

    std::vector<std::string> progress;
    for (const auto& line : face.transcript()) {
        // rfind with position 0 is a prefix test. The prefix has 16 characters, so substr(16)
        // leaves just the text, such as "Reindexing TAX".
        if (line.rfind("text ?Progress: ", 0) == 0)
            progress.push_back(line.substr(16));
    }
    // The trailing blanks after some names are part of the expected text. The last entry shows
    // that compression starts after the tenth file.
    EXPECT_EQ(progress, (std::vector<std::string>{
                            "Reindexing CUSTOMER", "Reindexing CUSGROUP", "Reindexing PRODUCT",
                            "Reindexing PROGROUP", "Reindexing TAX", "Reindexing TRANSACTION ",
                            "Reindexing JOURNALS ", "Reindexing RECEIPTS ", "Reindexing INHEAD ",
                            "Reindexing INLINE ", "Compressing the data files"}));

    auto texts = messageTexts(face);
    // Two questions, the report and the restart notice, in that order; the indexes below rely on
    // it.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0],
              "Are you sure you wish to proceed with Reindexing ? \n   Press YES  to proceed. "
              "Press NO to Abandon");
    EXPECT_EQ(face.messages[0].defaultButton, Button::Yes);
    EXPECT_EQ(texts[1], "Have you done a Backup ? \n   Press YES  to proceed. Press NO to Abandon");
    EXPECT_EQ(texts[2],
              "Every data file was rebuilt and compressed.\nRebuilt: CUSTOMER, CUSGROUP, PRODUCT, "
              "PROGROUP, TAX, TRANSACTION, JOURNALS, RECEIPTS, INHEAD, INLINE\nCompressed: all "
              "data files");
    EXPECT_EQ(face.messages[2].icon, Icon::Information);
    EXPECT_EQ(texts[3], "Program must now be restarted !");
    // Rebuilding keys and compressing may change the file's layout but not its rows or their order
    // by row id.
    EXPECT_EQ(everything(), before_);
    EXPECT_TRUE(face.problems().empty());
}

TEST_F(ReindexTest, AnotherUserInTheCompanyIsNamedAndNothingIsRebuilt) {
    // Two latches fix the order: inside opens once the other thread has CUSTOMER in use, and leave
    // keeps it there until the run is over. Without them the run could take its exclusive hold
    // before the other user arrived.
    std::latch inside(1), leave(1);
    std::thread other([&] {
        // Declared in the thread's own scope, so the file stays in use throughout leave.wait().
        data::FileUse use;
        use.open(data::file("CUSTOMER"));
        data::buffer("CUSTOMER").next();
        inside.count_down();
        leave.wait();
    });
    inside.wait();
    RecordingFace face(yesYes());
    sa::window::setBackend(&face);
    Reindex reindex;
    reindex.run();
    // Must come before the join, which would otherwise wait forever. Both come before the ASSERTs,
    // since an early return with the thread still joinable would end the whole test program.
    leave.count_down();
    other.join();

    const auto& report = reindex.report();
    // All ten files are still listed, each failed for the same reason, rather than the report
    // being left empty.
    ASSERT_EQ(report.files.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(kOrder[i]);
        EXPECT_EQ(report.files[i].file, kOrder[i]);
        EXPECT_EQ(report.files[i].status, Status::Failed);
        EXPECT_EQ(report.files[i].reason, text::reindex::kOtherUser);
    }
    EXPECT_FALSE(report.compressed);
    auto texts = messageTexts(face);
    ASSERT_EQ(texts.size(), 4u);
    // Position 0 pins the beginning of the report, and the pattern stops inside the reason, so the
    // wording after it is left open.
    EXPECT_EQ(texts[2].rfind("Reindexing was not completed.\nRebuilt: none\nNot rebuilt: CUSTOMER "
                             "(another user is working in the company",
                             0),
              0u)
        << texts[2];
    EXPECT_NE(texts[2].find("\nNot rebuilt: INLINE ("), std::string::npos);
    EXPECT_NE(texts[2].find("\nNot compressed: another user"), std::string::npos);
    EXPECT_EQ(face.messages[2].icon, Icon::Exclamation);
    EXPECT_EQ(texts[3], "Program must now be restarted !");
    EXPECT_EQ(everything(), before_);
}

TEST_F(ReindexTest, ADamagedKeyIsRebuiltAndEveryRecordIsStillThere) {
    // Rows added while the key is declared empty are missing from it.
    {
        Raw raw(path());
        // Editing sqlite_master changes how the key is declared without touching its stored
        // entries. Raising schema_version makes other connections drop their cached schema and
        // read the edited one.
        int version = std::stoi(raw.one("PRAGMA schema_version"));
        raw.exec("PRAGMA writable_schema = ON");
        // WHERE 0 turns the key into a partial index that matches no row, so later inserts add no
        // entry to it.
        raw.exec("UPDATE sqlite_master SET sql = sql || ' WHERE 0' WHERE name = 'CUS:CUSNO_KEY'");
        raw.exec("PRAGMA schema_version = " + std::to_string(version + 1));
        raw.exec("PRAGMA writable_schema = OFF");
    }
    {
        // A new connection, so that the insert is made under the edited declaration.
        Raw raw(path());
        raw.exec("INSERT INTO CUSTOMER (CUSNO, NAME) VALUES (500, 'Late one'), (501, 'Late two')");
        int version = std::stoi(raw.one("PRAGMA schema_version"));
        raw.exec("PRAGMA writable_schema = ON");
        // " WHERE 0" is 8 characters long, so cutting 8 restores the old declaration. The key now
        // claims to cover the whole table but lacks customers 500 and 501.
        raw.exec(
            "UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 8) WHERE name = "
            "'CUS:CUSNO_KEY'");
        raw.exec("PRAGMA schema_version = " + std::to_string(version + 1));
        raw.exec("PRAGMA writable_schema = OFF");
    }
    std::vector<std::string> damaged;
    {
        Raw raw(path());
        // Proves that the damage took hold; otherwise the test would pass without a rebuild having
        // mattered.
        ASSERT_NE(raw.one("PRAGMA integrity_check"), "ok");
        damaged = raw.rows("SELECT * FROM CUSTOMER ORDER BY ROW_ID");
        // The 40 customers of the setup and the two late ones.
        ASSERT_EQ(damaged.size(), 42u);
    }

    RecordingFace face(yesYes());
    sa::window::setBackend(&face);
    Reindex reindex;
    reindex.run();
    EXPECT_TRUE(reindex.report().complete()) << messageTexts(face)[2];

    Raw raw(path());
    EXPECT_EQ(raw.one("PRAGMA integrity_check"), "ok");
    // Compared with the rows read after the damage, not with before_, which lacks the two late
    // customers.
    EXPECT_EQ(stored("CUSTOMER"), damaged);
    // The key finds every record again, in its order.
    data::Buffer& customer = data::buffer("CUSTOMER");
    // Walks the file by the key itself. With the damaged key, 500 and 501 would be missing from
    // this walk; now 42 numbers come back and the last is 501.
    customer.clear();
    customer.position(data::key("CUS:CUSNO_KEY"));
    std::vector<std::int32_t> numbers;
    while (customer.next() == data::Result::Ok)
        numbers.push_back(customer.number(data::field("CUS:CUSNO")));
    ASSERT_EQ(numbers.size(), 42u);
    EXPECT_EQ(numbers.back(), 501);
    // The walk used this thread's connection, so it is closed before TearDown drops the company.
    data::closeThreadConnection();
}

TEST_F(ReindexTest, ARebuildThatFailsIsNamedAndTheNextFileIsStillProcessed) {
    // Two customers with one number, let in while the unique key was declared
    // empty: no rebuild of that key can succeed.
    auto declareEmpty = [&](bool empty) {
        Raw raw(path());
        int version = std::stoi(raw.one("PRAGMA schema_version"));
        raw.exec("PRAGMA writable_schema = ON");
        raw.exec(empty ? "UPDATE sqlite_master SET sql = sql || ' WHERE 0' WHERE name = "
                         "'CUS:CUSNO_KEY'"
                       : "UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 8) WHERE "
                         "name = 'CUS:CUSNO_KEY'");
        raw.exec("PRAGMA schema_version = " + std::to_string(version + 1));
        raw.exec("PRAGMA writable_schema = OFF");
    };
    declareEmpty(true);
    {
        Raw raw(path());
        // The setup already has a customer 7. The unique key lets this one in only while it is
        // declared empty.
        raw.exec("INSERT INTO CUSTOMER (CUSNO, NAME) VALUES (7, 'Twin')");
    }
    declareEmpty(false);
    // Taken after the damage, so it holds both customers numbered 7.
    const auto damaged = everything();

    RecordingFace face(yesYes());
    sa::window::setBackend(&face);
    Reindex reindex;
    reindex.run();
    const auto& report = reindex.report();
    ASSERT_EQ(report.files.size(), 10u);
    EXPECT_EQ(report.files[0].status, Status::Failed);
    EXPECT_NE(report.files[0].reason.find("CUSTOMER"), std::string::npos) << report.files[0].reason;
    // The first file's failure must not stop the other nine.
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_EQ(report.files[i].status, Status::Rebuilt) << kOrder[i];
    EXPECT_FALSE(report.complete());
    auto texts = messageTexts(face);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2].rfind("Reindexing was not completed.\nRebuilt: CUSGROUP, PRODUCT, PROGROUP, "
                             "TAX, TRANSACTION, JOURNALS, RECEIPTS, INHEAD, INLINE\nNot rebuilt: "
                             "CUSTOMER (Cannot rebuild the keys of CUSTOMER: ",
                             0),
              0u)
        << texts[2];
    EXPECT_EQ(face.messages[2].icon, Icon::Exclamation);
    EXPECT_EQ(texts[3], "Program must now be restarted !");
    // The failed rebuild must neither drop one of the twins nor alter another record.
    EXPECT_EQ(everything(), damaged);
}

TEST_F(ReindexTest, AFileTheCompanyLacksIsNotPresentNotAFailure) {
    {
        Raw raw(path());
        // CUSGROUP is second in kOrder, so the files on both sides of the gap are checked below.
        raw.exec("DROP TABLE CUSGROUP");
    }
    RecordingFace face(yesYes());
    sa::window::setBackend(&face);
    Reindex reindex;
    reindex.run();
    const auto& report = reindex.report();
    ASSERT_EQ(report.files.size(), 10u);
    EXPECT_EQ(report.files[1].status, Status::NotPresent);
    EXPECT_EQ(report.files[0].status, Status::Rebuilt);
    EXPECT_EQ(report.files[9].status, Status::Rebuilt);
    // A missing file does not make the run incomplete: the report keeps its success headline and
    // names the file on a line of its own.
    EXPECT_TRUE(report.complete());
    auto texts = messageTexts(face);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2],
              "Every data file was rebuilt and compressed.\nRebuilt: CUSTOMER, PRODUCT, PROGROUP, "
              "TAX, TRANSACTION, JOURNALS, RECEIPTS, INHEAD, INLINE\nNot present in this company: "
              "CUSGROUP\nCompressed: all data files");
    EXPECT_EQ(face.messages[2].icon, Icon::Information);
}

// The child runs the reindex and says when the compaction starts ('P') and
// ends ('D'); it is killed while the compaction writes.
TEST_F(ReindexTest, AKillDuringTheCompactionLeavesTheCompanyAsItWas) {
    {
        // A few tens of megabytes, half of it deleted, so that the
        // compaction has much to write.
        data::Transaction transaction;
        ASSERT_TRUE(transaction.started());
        data::Buffer& product = data::buffer("PRODUCT");
        const std::string longText(40, 'x');
        for (int i = 0; i < 120000; ++i) {
            product.clear();
            // Codes K0 to K119999 join the P1 of the setup, 120001 products in all. P1 has row id
            // 1, so deleting the even ids takes 60000 and leaves the 60001 counted at the end.
            product.fromText(product.decl().fieldIndex("PROCODE"), "K" + std::to_string(i));
            product.fromText(product.decl().fieldIndex("LONGDESC"), longText);
            product.fromText(product.decl().fieldIndex("DESC"), "Kit " + std::to_string(i));
            product.fromText(product.decl().fieldIndex("YTDAMT_SALES"), "12345.67");
            ASSERT_EQ(product.insert(), data::Result::Ok) << product.lastError();
        }
        transaction.commit();
    }
    {
        Raw raw(path());
        raw.exec("DELETE FROM PRODUCT WHERE ROW_ID % 2 = 0");
        // Moves the log into the main file and cuts it to zero length.
        raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // An SQLite connection must not be carried across a fork, so this thread's is closed first.
    data::closeThreadConnection();
    const auto before = everything();
    const std::string wal = path() + "-wal";

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    RecordingFace face(yesYes());
    sa::window::setBackend(&face);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child only writes to the pipe. It has its own copy of the face, so its answers do
        // not touch the parent's.
        close(pipeFds[0]);
        Reindex::Hooks hooks;
        hooks.beforeCompress = [&] {
            // The rebuilds went through the log; start it empty so that its
            // growth shows the compaction writing.
            Raw raw(path());
            raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            (void)!write(pipeFds[1], "P", 1);
        };
        hooks.afterCompress = [&] {
            (void)!write(pipeFds[1], "D", 1);
            // Holds the child after the mark, so that it cannot exit by itself before the kill.
            pause();
        };
        Reindex reindex(hooks);
        reindex.run();
        // Leaves without running the test framework or the fixture's TearDown a second time in the
        // child.
        _exit(0);
    }
    // With the parent's write end closed, the read below returns 0 if the child dies early,
    // instead of blocking forever.
    close(pipeFds[1]);
    char mark = 0;
    ASSERT_EQ(read(pipeFds[0], &mark, 1), 1);
    ASSERT_EQ(mark, 'P');
    // From here the pipe is polled in turn with the log's size, so a read must not block.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    bool finished = false;
    for (;;) {
        struct stat st {};
        // 2 << 20 is 2097152 bytes. As the log started empty, passing this size means the
        // compaction has written a good part but has not reported its end.
        if (stat(wal.c_str(), &st) == 0 && st.st_size > (2 << 20))
            break;
        if (read(pipeFds[0], &mark, 1) == 1) {
            finished = true;
            break;
        }
        std::this_thread::yield();
    }
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child first, so no further mark can arrive after the read below.
    waitpid(child, &status, 0);
    // Catches an end mark written between the last poll and the kill, which would make the test
    // prove nothing.
    finished = finished || read(pipeFds[0], &mark, 1) == 1;
    close(pipeFds[0]);
    EXPECT_FALSE(finished) << "the compaction ended before the kill";
    EXPECT_TRUE(WIFSIGNALED(status));

    // SQLite ignores log frames that have no commit after them, so the half-written compaction
    // should vanish when the company is opened again.
    data::openCompany(path());
    EXPECT_EQ(data::countRecords(data::file("PRODUCT")), 60001);
    Raw raw(path());
    EXPECT_EQ(raw.one("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(everything(), before);
}

}  // namespace
