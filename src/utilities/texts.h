#pragma once
// Every text the two housekeeping utilities show. They are the interface
// (tests, the batch face and translations match them byte for byte), so
// nothing else spells them.
#include <cstdint>
#include <string>
#include <string_view>

namespace sa::utilities::text {

// Shared by both main windows.
inline constexpr std::string_view kWindowFont = "MS Sans Serif";
inline constexpr std::string_view kImportant = "Important !";
inline constexpr std::string_view kBeforeProceeding = "Before proceeding you should:";
inline constexpr std::string_view kOkButton = "OK";
inline constexpr std::string_view kOkIcon = "OK.ICO";
inline constexpr std::string_view kHelpButton = "&Help";
inline constexpr std::string_view kHelpIcon = "HELP.ICO";
inline constexpr std::string_view kCancelIcon = "CANCEL.ICO";

namespace reset {

inline constexpr std::string_view kSettingsName = "Win_ResetTotals";

// Main window.
inline constexpr std::string_view kWindowCaption = "Reset ALL Totals";
inline constexpr std::string_view kHelpTopic = "~End_of_Period_Processing";
inline constexpr std::string_view kBackgroundPicture = "Panel.jpg";
inline constexpr std::string_view kZeroesFollowing =
    "This option zeroes all the quantities and amounts for the  following";
inline constexpr std::string_view kFiles = "Files:";
inline constexpr std::string_view kEnsureNoOtherUsers =
    "1. Ensure no other users are using the program.";
inline constexpr std::string_view kBackupDataFiles = "2. Backup your data files.";
inline constexpr std::string_view kExitButton = "E&xit";
inline constexpr std::string_view kListFont = "Microsoft Sans Serif";
inline constexpr std::string_view kFileList = "CUSTOMER, PRODUCT, SALESMAN, TAX, PROGROUP";
inline constexpr std::string_view kDoNotRun = "DO NOT RUN.... Only for testing purposes";

// Progress window.
inline constexpr std::string_view kProgressCaption = "Posting Invoice";
inline constexpr std::string_view kProgressStart = "Updating Files";
inline constexpr std::string_view kUpdatingInhead = "Updating INHEAD ";
inline constexpr std::string_view kUpdatingSupphead = "Updating SUPPHEAD ";

// The transaction could not start: both, in this order, information icon.
inline constexpr std::string_view kLockedCaption = "Logout Error";
inline constexpr std::string_view kLocked =
    "Database is locked by another user. Try update again later.";
inline constexpr std::string_view kRollingBackCaption = "Post Error";
inline constexpr std::string_view kRollingBack = "Rolling Back Lock: User";

// The analysis update holds the company ("Warning", exclamation icon).
inline constexpr std::string_view kUpdateRunningCaption = "Warning";
inline constexpr std::string_view kUpdateRunning =
    "The analysis update is running: nothing was reset. Try again when it has finished.";

// A header that cannot be written (first line; the record and the reason follow).
inline constexpr std::string_view kInheadUpdateFailed = "INHEAD Update failed";
inline constexpr std::string_view kSuppheadUpdateFailed = "SUPPHEAD Update failed";
// After any failed write or commit: everything was rolled back (Stop icon).
inline constexpr std::string_view kResetFailed = "Reset failed: nothing was changed.";

inline std::string updatingInhead(std::int32_t inhno) {
    return std::string(kUpdatingInhead) + std::to_string(inhno);
}
inline std::string updatingSupphead(std::int32_t inhno) {
    return std::string(kUpdatingSupphead) + std::to_string(inhno);
}
// "INHEAD Update failed\nINH:INHNO 12: REASON"
inline std::string updateFailed(std::string_view headline, std::string_view numberField,
                                std::int32_t number, std::string_view reason) {
    return std::string(headline) + "\n" + std::string(numberField) + " " + std::to_string(number) +
           ": " + std::string(reason);
}
// "Reset failed: nothing was changed.\nREASON" (no reason: the first line alone)
inline std::string resetFailed(std::string_view reason) {
    std::string out(kResetFailed);
    if (!reason.empty())
        out += "\n" + std::string(reason);
    return out;
}

}  // namespace reset

namespace reindex {

inline constexpr std::string_view kSettingsName = "Win_Reindex";

// Main window.
inline constexpr std::string_view kWindowCaption = "Reindex Data Files";
inline constexpr std::string_view kHelpTopic = "~Reindex_Data_Files";
inline constexpr std::string_view kEnsureNoOtherUsers =
    "2.  Ensure no other users are using the program.";
inline constexpr std::string_view kRestartNeeded =
    "The program will need to be restarted after reindexing is completed.";
inline constexpr std::string_view kReindexesAndCompresses =
    "This option reindexes and compresses your data files.  The time this will take to complete "
    "depends";
inline constexpr std::string_view kHowLarge = "how large your files are.";
inline constexpr std::string_view kBackupDataFiles = "1.  Backup your data files.";
inline constexpr std::string_view kHelpTip = "Display Help";
inline constexpr std::string_view kOkTip = "Proceed with Reindexing";
inline constexpr std::string_view kCancelButton = "&Cancel";
inline constexpr std::string_view kCancelTip = "Exit Reindexing";

// The two questions (Yes/No, default Yes, information icon).
inline constexpr std::string_view kQuestionCaption = "Warning !";
inline constexpr std::string_view kProceedQuestion =
    "Are you sure you wish to proceed with Reindexing ? \n   Press YES  to proceed. Press NO to "
    "Abandon";
inline constexpr std::string_view kBackupQuestion =
    "Have you done a Backup ? \n   Press YES  to proceed. Press NO to Abandon";

// Progress window.
inline constexpr std::string_view kProgressCaption = "Reindexing Files";
inline constexpr std::string_view kProgressFont = "Arial";
inline constexpr std::string_view kProgressStart = "Reindexing";
inline constexpr std::string_view kCompressing = "Compressing the data files";

// The files rebuilt, in this order, with the progress text of each.
struct FileStep {
    std::string_view file;
    std::string_view progress;
};
inline constexpr FileStep kFiles[10] = {
    {"CUSTOMER", "Reindexing CUSTOMER"},
    {"CUSGROUP", "Reindexing CUSGROUP"},
    {"PRODUCT", "Reindexing PRODUCT"},
    {"PROGROUP", "Reindexing PROGROUP"},
    {"TAX", "Reindexing TAX"},
    {"TRANSACTION", "Reindexing TRANSACTION "},
    {"JOURNALS", "Reindexing JOURNALS "},
    {"RECEIPTS", "Reindexing RECEIPTS "},
    {"INHEAD", "Reindexing INHEAD "},
    {"INLINE", "Reindexing INLINE "},
};

// The outcome, one message before the end (Information when every file
// present was rebuilt and the files compressed, Exclamation otherwise).
inline constexpr std::string_view kDoneCaption = "Reindex Data Files";
inline constexpr std::string_view kAllDone = "Every data file was rebuilt and compressed.";
inline constexpr std::string_view kNotAllDone = "Reindexing was not completed.";
inline constexpr std::string_view kRebuilt = "Rebuilt: ";
inline constexpr std::string_view kNotRebuilt = "Not rebuilt: ";
inline constexpr std::string_view kNotPresent = "Not present in this company: ";
inline constexpr std::string_view kCompressed = "Compressed: all data files";
inline constexpr std::string_view kNotCompressed = "Not compressed: ";
inline constexpr std::string_view kNone = "none";
// Reasons.
inline constexpr std::string_view kOtherUser =
    "another user is working in the company (it cannot be held exclusively)";
inline constexpr std::string_view kNothingRebuilt = "no file could be held exclusively";
inline constexpr std::string_view kReadOnly = "the company is read-only";

// The program ends with this.
inline constexpr std::string_view kRestart = "Program must now be restarted !";

}  // namespace reindex

}  // namespace sa::utilities::text
