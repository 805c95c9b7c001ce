#pragma once
// One attachment for a report output: an HTML run writes a folder of pages
// with the sub-folders "_Images" and "_Files"; it travels as one zip.
#include <string>

namespace sa::mail {

// Writes a zip of everything inside `folder` (files and sub-folders, names
// relative to it, '/' separated, in name order) to `zipPath`, whole or not
// at all: it is built in a temporary file beside `zipPath` and renamed over
// it once complete; after a failure an old `zipPath` stays as it was.
// Symbolic links are left out, and so is `zipPath` itself when it lies
// inside `folder`. Throws MailError naming the folder or file when the
// folder is missing, holds no file, or the zip cannot be written.
void zipFolder(const std::string& folder, const std::string& zipPath);

// What to attach for an output path this run wrote: a file as it is; a
// folder zipped to "<folder>.zip" beside it (see zipFolder), whose path is
// returned. Throws MailError naming the path when nothing is there.
std::string prepareAttachment(const std::string& outputPath);

}  // namespace sa::mail
