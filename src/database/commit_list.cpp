/*
 * Turns a commit list into text and back, and decides which paths such a list may name.
 * CommitListText writes a header, one line per entry with its fields parted by tabs, and a closing
 * "end". ParseCommitList takes the same form apart and passes every path through IsListedRename,
 * IsListedDeletion or IsListedFolder before it enters the list. Escaping keeps tabs and line feeds
 * inside a path from being read as separators, so lines are split first and unescaped afterwards.
 */
#include "database/commit_list.h"

#include "database/database_names.h"
#include "foundation/text_helpers.h"

const char* const kCommitListName = ".qvcommit";

namespace {

const char* const kCommitListHeader = "quorvel-commit 1";

}  // namespace

std::string EscapeListPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// Reverses EscapeListPath. A backslash at the very end or before an unknown letter gives false,
// and out then holds the part read so far.
bool UnescapeListPath(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size()) return false;
        if (text[i] == '\\')
            out += '\\';
        else if (text[i] == 'n')
            out += '\n';
        else if (text[i] == 't')
            out += '\t';
        else
            return false;
    }
    return true;
}

namespace {

// One part of a path: never empty, never hidden (so never "." nor ".."),
// never holding a "/".
bool IsPlainPart(const std::string& part) {
    return !part.empty() && part[0] != '.' && part.find('/') == std::string::npos;
}

// A path the database writes: a plain name of the directory that isFile
// accepts, or a segment folder and a name inside it that inFolder accepts.
template <typename FileTest, typename FolderFileTest>
bool IsDatabasePath(const std::string& entryName, const std::string& path, FileTest isFile,
                    FolderFileTest inFolder) {
    std::string folder, name;
    SplitListPath(path, folder, name);
    if (!IsPlainPart(name)) return false;
    // A path such as "/name" also splits into an empty folder and "name"; looking for the slash in
    // the whole path refuses it.
    if (folder.empty()) return path.find('/') == std::string::npos && isFile(name);
    return IsPlainPart(folder) && IsSegmentFolderName(entryName, folder) && inFolder(name);
}

}  // namespace

void SplitListPath(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.find('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsListedRename(const std::string& entryName, const std::string& staged, const std::string& final) {
    // The staged name is computed again from the final one and compared, so checking the final
    // path covers both.
    return staged == StagedPath(final) && IsDatabasePath(entryName, final, IsDatabaseFileName, IsSegmentFileName);
}

bool IsListedDeletion(const std::string& entryName, const std::string& path) {
    return IsDatabasePath(entryName, path, IsDatabaseFileName,
                          [](const std::string& name) { return StartsWith(name, "db"); });
}

bool IsListedFolder(const std::string& entryName, const std::string& path) {
    return IsPlainPart(path) && IsSegmentFolderName(entryName, path);
}

std::string CommitListText(const CommitList& list) {
    std::string text = std::string(kCommitListHeader) + "\n";
    for (const auto& r : list.renames) text += "R\t" + EscapeListPath(r.first) + "\t" + EscapeListPath(r.second) + "\n";
    for (const auto& d : list.deletions) text += "D\t" + EscapeListPath(d) + "\n";
    for (const auto& f : list.folders) text += "F\t" + EscapeListPath(f) + "\n";
    text += "end\n";
    return text;
}

// Entries are added to list as they are read and list is not cleared first. After false it can
// hold the entries before the bad line, so the caller must not act on it.
bool ParseCommitList(const std::string& text, const std::string& entryName, CommitList& list) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;  // every line ends in a line feed
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The closing "end" shows that the text is whole: one cut off between two lines would
    // otherwise pass as a shorter list. A header followed directly by "end" is a valid empty list.
    if (lines.size() < 2 || lines.front() != kCommitListHeader || lines.back() != "end") return false;
    for (size_t i = 1; i + 1 < lines.size(); i++) {
        std::vector<std::string> parts;
        size_t from = 0;
        // One more part than there are tabs comes out, empty ones included, so parts[0] exists
        // even for an empty line and a surplus tab fails the count below.
        for (;;) {
            size_t tab = lines[i].find('\t', from);
            parts.push_back(lines[i].substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        std::string a, b;
        if (parts[0] == "R" && parts.size() == 3) {
            if (!UnescapeListPath(parts[1], a) || !UnescapeListPath(parts[2], b)) return false;
            if (!IsListedRename(entryName, a, b)) return false;
            list.renames.push_back({a, b});
        } else if (parts[0] == "D" && parts.size() == 2) {
            if (!UnescapeListPath(parts[1], a) || !IsListedDeletion(entryName, a)) return false;
            list.deletions.push_back(a);
        } else if (parts[0] == "F" && parts.size() == 2) {
            if (!UnescapeListPath(parts[1], a) || !IsListedFolder(entryName, a)) return false;
            list.folders.push_back(a);
        } else {
            return false;
        }
    }
    return true;
}
