/*
 * Writes the statistics of a configuration as a folder tree of linked HTML files.
 * GenerateHTMLFiles_E saves the run's state, claims the root folder and queues the statistics page
 * once per view. It then drains the queue, which grows while pages are written, because the pages
 * they link to join it. Each page is built in memory through gs.redirectStream and written as one
 * file. The steps share gs.online, the image folders in gs and the page queue, and pass failures
 * on through gs.errorFlag, so nearly every call is followed by a test of it.
 */
#include "reports/generate_html_files.h"

#include <sstream>
#include <string>
#include <vector>

#include "config/config_types.h"
#include "config/field_names.h"
#include "config/option_copies.h"
#include "config/post_config_setup.h"
#include "config/read_config_file.h"
#include "database/database_setup.h"
#include "database/hit_queries.h"
#include "foundation/config_struct.h"
#include "foundation/database_info.h"
#include "foundation/errors.h"
#include "foundation/file_util.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/page_output.h"
#include "foundation/process_globals.h"
#include "foundation/temp_string.h"
#include "foundation/text_helpers.h"
#include "log/log_setup.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"
#include "reports/page_setup.h"
#include "reports/report_paths.h"
#include "reports/report_root.h"
#include "reports/static_page_queue.h"
#include "reports/stats_page.h"
#include "reports/views.h"

namespace {

// Pages share this one file name, so it is the folder from ReportPageFolder that tells them apart.
const char kPageFileName[] = "index.html";
// The closing slash is needed: file names and the root path are joined to it without a separator.
const char kPictureFolder[] = "picts/";

// Without a loaded database the count is zero, so loops over the fields simply do not run.
long NumDatabaseFields(const GlobalsStruct& gs) { return gs.dbInfo ? gs.dbInfo->numDatabaseFields : 0; }

// What the report changes in the run for its offline pages, put back when
// the mode ends, however it ends.
class OfflineRunState {
public:
    // The folder strings are held as copies, since UseReportImageFolders overwrites the originals
    // for each page.
    explicit OfflineRunState(GlobalsStruct& gs)
        : gs(gs),
          online(gs.online),
          redirectStream(gs.redirectStream),
          imageFoldersMade(gs.imageFoldersMade),
          barInfoLoaded(gs.barInfoLoaded),
          picts(gs.pictsDirectory),
          temp(gs.tempImagesDirectory),
          shared(gs.sharedImagesDirectory),
          pictsURL(gs.offlinePictsURL) {}
    // Runs on each return after construction, including the error returns, so the request goes on
    // with its own folders and stream. The queue is emptied too, so pages left by a failed run do
    // not wait for the next one.
    ~OfflineRunState() {
        gs.online = online;
        gs.redirectStream = redirectStream;
        gs.imageFoldersMade = imageFoldersMade;
        gs.barInfoLoaded = barInfoLoaded;
        gs.pictsDirectory = picts;
        gs.tempImagesDirectory = temp;
        gs.sharedImagesDirectory = shared;
        gs.offlinePictsURL = pictsURL;
        StaticPages(gs).Clear();
    }
    // A copy would put the same state back a second time, perhaps after someone else had changed
    // it.
    OfflineRunState(const OfflineRunState&) = delete;
    OfflineRunState& operator=(const OfflineRunState&) = delete;

private:
    GlobalsStruct& gs;
    bool online;
    std::ostream* redirectStream;
    bool imageFoldersMade, barInfoLoaded;
    sstring picts, temp, shared, pictsURL;
};

// generate_html_to_directory, or the configuration's folder in the
// information directory's "Offline" folder, which is made here.
sstring ReportFolder_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // A folder set in the configuration is used as it stands; making it is left to the claim of
    // the root.
    if (cs.generate_html_to_directory.length() > 0) return cs.generate_html_to_directory;
    sstring offline = GetQuorvelInfoDirectory() + "Offline/";
    MakeDirectory_E(gs, cs, offline.c_str(), true, static_cast<int>(cs.quorvel_info_directory_permissions));
    // The empty result is no folder name, so the caller must test gs.errorFlag before using it.
    // With a configuration called "site" the normal result ends in "Offline/site/".
    if (gs.errorFlag) return sstring();
    // Only the name: a configuration name never leads out of the folder.
    return offline + GetFilenameFromPathname(gs, cs, cs.config_name) + "/";
}

// Writes the expansion of the message on the console stream of the level,
// when the verbosity shows that level.
void ConsoleMessage_E(GlobalsStruct& gs, ConfigStruct& cs, long level, const char* key, const sstring& param) {
    // No stream means that the level is not shown, and the message is then not even expanded.
    std::ostream* out = OutputStreamWithVerbose(gs, cs, level);
    if (!out) return;
    // The parameter must be in place before the expansion below, which is where the message text
    // picks it up.
    SetLanguageModuleLocalVariable_E(gs, cs, "PARAM1", param);
    if (gs.errorFlag) return;
    const char* text = ProcessDocPage_E(gs, cs, key);
    if (gs.errorFlag) return;
    *out << text;
    // Flushed at once, so the line is visible before the slow work it announces begins.
    out->flush();
}

// Leaves the list open: AnnouncePage_E adds a line for each page and FinishProgressPage_E closes
// it.
void StartProgressPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& root) {
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<html><head><title>{GENERATE_HTML_FILES_TITLE}</title>\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<body bgcolor=#ffffff>\n");
    if (gs.errorFlag) return;
    // Set before GENERATE_HTML_FILES_TEXT is expanded, so that the text can name the report's
    // folder.
    SetLanguageModuleLocalVariable_E(gs, cs, "GENERATE_HTML_DIR", root);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{GENERATE_HTML_FILES_TEXT}\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<ul>\n");
}

// Reached only when the whole report succeeded. It closes what StartProgressPage_E opened, and the
// page must be closed before it is sent.
void FinishProgressPage_E(GlobalsStruct& gs, ConfigStruct& cs) {
    AddToCGIPage_E(gs, cs, "</ul>\n");
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "{GENERATE_HTML_FILES_FOOTER}\n");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</body>\n");
    if (gs.errorFlag) return;
    CloseCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
}

// Tells the web client or the console which page is being written.
void AnnouncePage_E(GlobalsStruct& gs, ConfigStruct& cs, const PageToGenerateInfo& entry, const sstring& viewLabel) {
    // The caption goes either to the progress page or to the console. The counts further down go
    // to the console stream in both modes, if the verbosity shows level 1.
    if (gs.webMode) {
        sstring caption = GeneratingPageCaption_E(gs, cs, *entry.page, viewLabel, true);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, caption.c_str(), "<br>\n");
    } else if (OutputStreamWithVerbose(gs, cs, 0)) {
        sstring caption = GeneratingPageCaption_E(gs, cs, *entry.page, viewLabel, false);
        if (gs.errorFlag) return;
        ConsoleMessage_E(gs, cs, 0, "{MSG_GENERATING_PAGE}", caption);
    }
    // Tested before the query, so the hits of a page are only counted when somebody will see the
    // number.
    if (gs.errorFlag || !OutputStreamWithVerbose(gs, cs, 1)) return;
    HitsInfo hits = Hits_E(gs, cs, PageQuery_E(*entry.page));
    if (gs.errorFlag) return;
    ConsoleMessage_E(gs, cs, 1, "{MSG_CLICK_DEPTH}", LongText(entry.clickDepth));
    if (gs.errorFlag) return;
    ConsoleMessage_E(gs, cs, 1, "{MSG_NUM_HITS}", LongText(static_cast<long>(hits.hits)));
}

// Points the image code at the report's picture folder, linked relatively
// from the page's folder, and keeps the page's own pictures beside it.
void UseReportImageFolders(GlobalsStruct& gs, const ReportRoot& root, const sstring& pageFolder) {
    // Both names get the same folder, so permanent and temporary images land in one place and
    // ImageFolderURL gives both the same relative link.
    gs.pictsDirectory = gs.sharedImagesDirectory = root.Path() + kPictureFolder;
    gs.offlinePictsURL = ReportRootFromPage(gs) + kPictureFolder;
    // ImageFolderURL answers this folder with an empty URL, which makes the link a bare file name
    // beside the page.
    gs.tempImagesDirectory = pageFolder;
    // The folders count as made: the picture folder comes from GenerateHTMLFiles_E and the page's
    // own from MakeFolders_E.
    gs.imageFoldersMade = true;
    // Makes the next image tag load the bar information again, now that the folders have changed.
    gs.barInfoLoaded = false;
}

// Writes the file of one queued page.
void GenerateHTMLFile_E(GlobalsStruct& gs, ConfigStruct& cs, ReportRoot& root, const PageToGenerateInfo& entry) {
    ResetTempString(gs);
    PostConfigSetupGraph_E(gs, cs);
    if (gs.errorFlag) return;
    PostConfigSetupPages_E(gs, cs);
    if (gs.errorFlag) return;
    std::vector<sstring> views;
    // The queue holds a view's index and not its label, so the labels are worked out again for
    // each page.
    ComputeViewMenuLabels_E(gs, cs, &views);
    if (gs.errorFlag) return;
    // With three views the indexes 0 to 2 are valid; 3 would mean that the list has changed since
    // the page was queued.
    if (entry.view < 0 || entry.view >= static_cast<long>(views.size())) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    const sstring viewLabel = views[static_cast<size_t>(entry.view)];
    AnnouncePage_E(gs, cs, entry, viewLabel);
    if (gs.errorFlag) return;

    sstring relative = ReportPageFolder(gs, *entry.page, entry.view);
    // The relative path serves for the file name under the root, and the returned folder for the
    // page's own pictures.
    sstring folder = root.MakeFolders_E(gs, cs, relative, cs.quorvel_info_directory_permissions);
    if (gs.errorFlag) return;
    sstring file = relative + kPageFileName;
    ConsoleMessage_E(gs, cs, 1, "{MSG_GENERATING_HTML_TO_FILE}", root.Path() + file);
    if (gs.errorFlag) return;

    // Comes before UseReportImageFolders, whose way back to the root is worked out from gs alone,
    // without being given the page.
    StaticPages(gs).StartWriting(entry);
    UseReportImageFolders(gs, root, folder);
    PostConfigSetupDatabase_E(gs, cs);
    if (gs.errorFlag) return;
    PostConfigSetupFieldIcons_E(gs, cs);
    if (gs.errorFlag) return;

    ReadConfigString_E(gs, cs, OptionSetting("active_statistics_view", viewLabel), "[internal config for report view]",
                       false, false, false, false);
    if (gs.errorFlag) return;
    cs.active_statistics_view = viewLabel;
    // The page is built whole in memory and then replaces its file, so a
    // failed page never leaves half a file behind.
    std::ostringstream text;
    // The progress page or console output uses the outer stream, so the page is announced before
    // this switch and the stream is put back straight after the page.
    std::ostream* outer = gs.redirectStream;
    gs.redirectStream = &text;
    // Generation works on its own descriptor and not on the one in the queue entry.
    PageDescriptor page(*entry.page);
    GenerateStatsPage_E(gs, cs, page);
    // Put back before the error test: the string stream is local, and an early return would leave
    // gs pointing to a dead object.
    gs.redirectStream = outer;
    if (gs.errorFlag) return;
    // The page may have changed options in the record; the next one starts
    // from the configuration again.
    CopyConfigToGlobals_E(gs, cs);
    if (gs.errorFlag) return;
    root.WriteFile_E(gs, cs, file, text.str(), cs.database_file_permissions);
}

// Writes pages until the queue is empty, the last queued first: a page's
// links are written before the pages queued earlier.
void GenerateAllHTMLFiles_E(GlobalsStruct& gs, ConfigStruct& cs, ReportRoot& root) {
    // This is the same queue that pages add their links to, so the loop ends only when no page has
    // brought in new ones, or at the first error.
    StaticPageQueue& queue = StaticPages(gs);
    while (!queue.Empty() && !gs.errorFlag) GenerateHTMLFile_E(gs, cs, root, queue.TakeLast());
}

// The report's index.html: it forwards the browser to the first view of the
// statistics page.
void WriteTopFile_E(GlobalsStruct& gs, ConfigStruct& cs, ReportRoot& root) {
    // The folder is relative to the root, where this file lies too, so the same text works as a
    // link. View 0 is the first one queued.
    sstring first = ReportPageFolder(gs, *cs.stats_page_descriptor, 0) + kPageFileName;
    const char* title = ProcessDocPage_E(gs, cs, "<title>{STATISTICS_REPORT_TITLE}</title>\n");
    if (gs.errorFlag) return;
    std::string text = std::string("<html>\n<head>\n") + title + "<meta http-equiv=\"Refresh\" content=\"0; URL=" +
                       first.c_str() + "\">\n</head>\n<body bgcolor=#ffffff>\n<font size=\"+1\"><center><br><br>\n" +
                       "This is an offline Quorvel statistics report for configuration <b>" +
                       HTMLEscape(cs.config_name).c_str() + "</b>.\n<a href=\"" + first.c_str() +
                       "\">View the statistics</a>.</center></font><p>\n</body>\n</html>\n";
    root.WriteFile_E(gs, cs, kPageFileName, text, cs.database_file_permissions);
}

}  // namespace

sstring GeneratingPageCaption_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                const sstring& viewLabel, bool forPage) {
    sstring caption;
    // A field counts only if it has a limit object and that object really limits it. Two such
    // fields give "NAME LIMIT; NAME LIMIT (view: LABEL)".
    for (long field = 0; field < NumDatabaseFields(gs); field++) {
        const FieldLimit* limit = page.GetFieldLimit(field);
        if (!limit) continue;
        bool limited = limit->IsLimited_E();
        if (gs.errorFlag) return sstring();
        if (!limited) continue;
        sstring name = GetFieldNameFromDBFieldNum_E(gs, cs, field);
        // The limit supplies its own wording for a page or for the console; the field name has to
        // be escaped separately below.
        sstring description = forPage ? limit->GetLimitDescription_E() : limit->GetLimitDescriptionPlain_E();
        if (gs.errorFlag) return sstring();
        if (caption.length() > 0) caption += "; ";
        caption += (forPage ? HTMLEscape(name) : name) + " " + description;
    }
    if (caption.length() == 0) {
        const char* none = forPage ? ProcessDocPageForPage_E(gs, cs, "{NO_LIMIT}") : ProcessDocPage_E(gs, cs, "{NO_LIMIT}");
        if (gs.errorFlag) return sstring();
        caption = none;
    }
    return caption + " (view: " + (forPage ? HTMLEscape(viewLabel) : viewLabel) + ")";
}

void GenerateHTMLFiles_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // The descriptor is needed twice: for the queued top pages and for the link in the top file.
    if (!cs.stats_page_descriptor) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    // Must come before the first change to gs, as it records the values to return to.
    OfflineRunState restore(gs);
    sstring folder = ReportFolder_E(gs, cs);
    if (gs.errorFlag) return;
    ReportRoot root;
    if (!root.Claim_E(gs, cs, folder)) return;
    // Made before any page is written, because the pages treat their image folders as existing.
    root.MakeFolders_E(gs, cs, kPictureFolder, cs.server_directory_permissions);
    if (gs.errorFlag) return;

    StaticPageQueue& queue = StaticPages(gs);
    queue.Clear();
    std::vector<sstring> views;
    // Offline here as well, because GenerateHTMLFile_E computes its labels offline and looks them
    // up by the index queued here.
    gs.online = false;
    ComputeViewMenuLabels_E(gs, cs, &views);
    gs.online = true;
    if (gs.errorFlag) return;
    // With three views the queue holds 0, 1 and 2, and view 2 is written first.
    long fields = NumDatabaseFields(gs);
    for (size_t view = 0; view < views.size(); view++)
        queue.Enqueue(*cs.stats_page_descriptor, static_cast<long>(view), 0, fields);

    if (gs.webMode) {
        StartProgressPage_E(gs, cs, root.Path());
        if (gs.errorFlag) return;
    }
    // From here links and images are made for files. The progress page above was started online,
    // being an answer to the request.
    gs.online = false;
    GenerateAllHTMLFiles_E(gs, cs, root);
    // Switched back before the error test, so a failed run is reported online.
    gs.online = true;
    queue.Clear();
    if (gs.errorFlag) return;
    // Written last, so a run that failed never writes a top file forwarding to its unfinished
    // pages.
    WriteTopFile_E(gs, cs, root);
    if (gs.errorFlag) return;
    if (gs.webMode) FinishProgressPage_E(gs, cs);
}
