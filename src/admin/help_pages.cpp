/*
 * Answers a help request with a documentation page, all the documentation joined, the option table
 * of a category, or the help of a single option. ShowHelpOn_E picks among these from the topic's
 * prefix and passes control to one builder. A builder starts the page, writes a title bar with
 * GenerateDocsHeader_E, adds its body and finishes through EndPage_E, which closes and sends the
 * page. Outside web mode the help of a single option is plain text on an output stream instead.
 * Failures travel in gs.errorFlag, so a function that finds it set returns early and the page is
 * not sent.
 */
#include "admin/help_pages.h"

#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include "config/config_types.h"
#include "config/name_tables.h"
#include "config/post_config_setup.h"
#include "config/read_command_line_config.h"
#include "foundation/color.h"
#include "foundation/config_struct.h"
#include "foundation/errors.h"
#include "foundation/globals_struct.h"
#include "foundation/html_escape.h"
#include "foundation/language_module.h"
#include "foundation/markup.h"
#include "foundation/number_format.h"
#include "foundation/page_output.h"
#include "foundation/temp_string.h"
#include "graphs/shading.h"

// The order here is the order of the chapters in the joined documentation. The size must match the
// number of names: AllDocumentation_E visits each element and makes a std::string of it, which a
// null left by a missing name would break.
const char* const kJoinedDocPages[31] = {
    "toc",         "installation", "troubleshooting", "sdinfo",     "webservers",  "adminmenu",   "interviews",
    "using",       "statspages",   "tips",            "poweruse",   "options",     "commandline", "configfiles",
    "handconfig",  "logfiles",     "database",        "filters",    "pathnames",   "hierarchies", "xref",
    "regexp",      "security",     "permissions",     "password",   "resources",   "remotelogs",  "hints",
    "scheduling",  "credits",      "copyright",
};

namespace {


// Options in this category are left out of the joined listings, but its own page can still be
// asked for by name, because CategoryPage_E searches up to and including this number.
const ConfigCategory kObsoleteCategory = 24;

// A page's title or text as the module holds it; a page it does not know
// shows its own name, which came with the request and so is only text.
sstring DocPageText_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& page, bool title) {
    // With page "toc" the key is DOCS_PAGE_TITLE_toc or DOCS_PAGE_CONTENTS_toc. It is tested
    // before the page is fetched, so an unknown name takes the escaped path. Only contents go on
    // to ProcessDocPage_E; a title is returned as fetched.
    sstring key = sstring(title ? "DOCS_PAGE_TITLE_" : "DOCS_PAGE_CONTENTS_") + page.c_str();
    if (!VariableDefined_E(gs, cs, key)) return HTMLEscape(sstring(page.c_str()));
    sstring text = GetDocPage_E(gs, cs, page.c_str(), title);
    if (gs.errorFlag || title) return text;
    return sstring(ProcessDocPage_E(gs, cs, text));
}

// The order matters: the closing markup must be in the page before it is closed, and the page
// closed before it is sent. In web mode the request is then stopped, so callers do nothing after
// this call.
void EndPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* closing) {
    AddToCGIPage_E(gs, cs, closing);
    if (gs.errorFlag) return;
    CloseCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    SendCGIPage_E(gs, cs, false);
    if (gs.errorFlag) return;
    if (gs.webMode) StopInOrder(gs, cs);
}

// Gives only the opening anchor; the caller adds the link text and the closing tag. Program name
// and shortcut are escaped together because both end up inside a quoted attribute.
sstring ProgramLink(GlobalsStruct& gs, const char* shortcut) {
    return sstring("<a href=\"") + HTMLEscape(gs.programName + "?ho+" + shortcut) + "\">";
}

// The type texts of the option's values, each after a blank.
sstring TypeTexts_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand& option) {
    sstring text;
    for (ConfigVar* value : option.values) {
        if (!value) continue;
        text += sstring(" ") + value->TypeString_E(gs, cs);
        // The text gathered so far is still returned after an error, so callers test errorFlag
        // before they use it.
        if (gs.errorFlag) break;
    }
    return text;
}

// Relies on cs.config_commands being set, which ShowHelpOn_E checks before any page is built.
void CategoryTable_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCategory category) {
    AddToCGIPage_E(gs, cs, "<table border=1>\n",
                   "<tr><td bgcolor=#e0e0e0><b>Command label</b><br>command&nbsp;line&nbsp;option "
                   "(shortcut)</td>\n",
                   "<td bgcolor=#e0e0e0><b>Command Description</b></td>\n",
                   "<td bgcolor=#e0e0e0><b>Command line usage</b></td>\n", "</tr>\n");
    if (gs.errorFlag) return;
    std::set<std::string> shown;
    for (ConfigCommand* option : *cs.config_commands) {
        // The shortcut is recorded only after the category test, so an entry of another category
        // cannot hide one that belongs here. Of several entries sharing a shortcut, the first in
        // the list gets the row.
        if (!option || option->Category() != category || !shown.insert(option->Shortcut()).second) continue;
        sstring label = option->Label_E(gs, cs);
        sstring description = option->Description_E(gs, cs);
        sstring types = TypeTexts_E(gs, cs, *option);
        if (gs.errorFlag) return;
        sstring link = ProgramLink(gs, option->Shortcut());
        AddToCGIPage_E(gs, cs, "<tr><td>", "<b>", link.c_str(), label.c_str(), "</a></b><br>");
        // An option without a label would have no visible link text, so its name becomes the link
        // instead. With a label, the label is the link and the name follows as plain text.
        if (label.length() == 0)
            AddToCGIPage_E(gs, cs, link.c_str(), option->Name(), "</a>");
        else
            AddToCGIPage_E(gs, cs, option->Name());
        AddToCGIPage_E(gs, cs, " (", option->Shortcut(), ")</td>\n");
        AddToCGIPage_E(gs, cs, "<td valign=top>", description.c_str(), "</td>\n");
        // The type texts bring their own leading blank, so a shortcut "ab" with types X and Y
        // reads "-ab X Y".
        AddToCGIPage_E(gs, cs, "<td valign=top>-", option->Shortcut(), types.c_str(), "</td>\n", "</tr>\n");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "</table>\n");
}

void CommandsTable_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Runs over categories 1 to 23; stopping short of kObsoleteCategory keeps those options out.
    for (ConfigCategory category = 1; category < kObsoleteCategory && !gs.errorFlag; category++) {
        AddToCGIPageProcessed_E(gs, cs,
                                sstring("<h2>{CATEGORY_NAME_") + categoryshortnames[category] + "}</h2>\n");
        if (gs.errorFlag) return;
        CategoryTable_E(gs, cs, category);
    }
}

// The values of the option in this run, one per settable entry; a password
// shows only its built-in default, whatever the run holds.
void DefaultRow_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand& option) {
    // The values are the run's configuration: administration data.
    if (gs.webMode && !gs.passwordGiven && !gs.passwordExempt) return;
    // The row is opened at the first matching entry, so an option with no settable entry leaves no
    // empty row behind and the closing tags are written only if something was opened.
    bool started = false;
    for (ConfigCommand* entry : *cs.config_commands) {
        // Entries are matched by name rather than by pointer, so other entries with the name of
        // the given option add their values to the same cell.
        if (!entry || !entry->IsSettable() || strcmp(entry->Name(), option.Name()) != 0) continue;
        if (!started) {
            AddToCGIPage_E(gs, cs, "<tr><td bgcolor=#e0e0e0 align=right><b>Default</b>:</td><td>");
            started = true;
        }
        sstring text = IsPasswordText(*entry) ? sstring(entry->Name()) + " {empty}"
                                              : sstring(entry->AsString_E(gs, cs, false, true));
        if (gs.errorFlag) return;
        // Values are configuration text and may hold characters special to HTML. They also go
        // through the plain output call, not the one that expands names in braces, since "{empty}"
        // is to be shown literally.
        AddToCGIPage_E(gs, cs, HTMLEscape(text).c_str(), "<br>\n");
        if (gs.errorFlag) return;
    }
    if (started) AddToCGIPage_E(gs, cs, "</td></tr>\n");
}

// The help of one option, as a page of its own or as a section of the
// all-documentation page; nothing outside web mode.
void CGIHelpOn_E(GlobalsStruct& gs, ConfigStruct& cs, ConfigCommand& option, bool ownPage) {
    if (!gs.webMode) return;
    // As a section, the help goes into a page that the caller has already started.
    if (ownPage) {
        StartCGIPage_E(gs, cs);
        if (gs.errorFlag) return;
    }
    sstring label = option.Label_E(gs, cs);
    if (gs.errorFlag) return;
    sstring title = label.length() > 0 ? label : sstring(option.Name()) + " (" + option.Shortcut() + ")";
    GenerateDocsHeader_E(gs, cs, title.c_str(), ownPage);
    if (gs.errorFlag) return;
    // A category outside 1 to 24 falls back to entry 0 to stay within the table. The entry may be
    // null, hence the tests for null below.
    const char* category = categoryshortnames[option.Category() >= 1 && option.Category() <= 24 ? option.Category() : 0];
    // These must be set before the processed text that uses them. Names nest: with SHORTCUT set to
    // "ab", {OPTION_LABEL_{SHORTCUT}} becomes {OPTION_LABEL_ab}. In the joined documentation they
    // are set anew for each option.
    SetLanguageModuleLocalVariable_E(gs, cs, "NAME", option.Name());
    SetLanguageModuleLocalVariable_E(gs, cs, "SHORTCUT", option.Shortcut());
    SetLanguageModuleLocalVariable_E(gs, cs, "CATEGORY", category ? category : "");
    AddToCGIPageProcessed_E(gs, cs, "<h3>{HELP_COMMAND_TITLE}</h3>\n");
    AddToCGIPage_E(gs, cs, "<table border=1>\n");
    if (label.length() > 0)
        AddToCGIPageProcessed_E(gs, cs,
                                "<tr><td bgcolor=#e0e0e0 align=right><b>{HELP_COMMAND_LABEL}</b>:</td>"
                                "<td>{OPTION_LABEL_{SHORTCUT}}</td></tr>\n");
    // The last row is left open after the name so that the type texts, fetched next, complete the
    // same cell.
    AddToCGIPageProcessed_E(gs, cs,
                            "<tr><td bgcolor=#e0e0e0 align=right><b>{HELP_COMMAND_LINE_NAME}</b>:</td>"
                            "<td>{NAME}</td></tr>\n"
                            "<tr><td bgcolor=#e0e0e0 align=right><b>{HELP_COMMAND_LINE_SHORTCUT}:</td>"
                            "<td>{SHORTCUT}</td></tr>\n"
                            "<tr><td bgcolor=#e0e0e0 align=right><b>{HELP_COMMAND_CATEGORY}:</td>"
                            "<td>{CATEGORY_NAME_{CATEGORY}}</td></tr>\n"
                            "<tr><td bgcolor=#e0e0e0 align=right><b>{HELP_COMMAND_SHORT_DESCRIPTION}</b>:</td>"
                            "<td>{OPTION_SHORT_DESCRIPTION_{SHORTCUT}}</td></tr>\n"
                            "<tr><td bgcolor=#e0e0e0 align=right><b>{HELP_COMMAND_LINE_FORMAT}</b>:</td><td>{NAME} ");
    if (gs.errorFlag) return;
    sstring types = TypeTexts_E(gs, cs, option);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, types.c_str(), "</td></tr>\n");
    AddToCGIPage_E(gs, cs, "<tr><td bgcolor=#e0e0e0 align=right><b>Secure</b>:</td><td>",
                   option.IsProtected() ? "yes" : "no", "</td></tr>\n");
    if (gs.errorFlag) return;
    DefaultRow_E(gs, cs, option);
    if (gs.errorFlag) return;
    sstring longDescription = option.LongDescription_E(gs, cs);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</table>\n", "<p>\n");
    AddToCGIPageProcessed_E(gs, cs, longDescription);
    AddToCGIPage_E(gs, cs, "<p>\n");
    if (gs.errorFlag) return;
    if (ownPage) {
        AddToCGIPageProcessed_E(gs, cs, sstring("<p><hr>See [cat-") + (category ? category : "") +
                                            "].<p>See [cat-all].<p>[docs-toc]");
        if (gs.errorFlag) return;
    }
    AddToCGIPage_E(gs, cs, "<p>");
    // A section ends here with the page still open; only a page of its own is closed and sent.
    if (gs.errorFlag || !ownPage) return;
    EndPage_E(gs, cs, "</body>\n");
}

// Expects the page to have been started by ShowHelpOn_E. Only the first header opens the document;
// later ones pass false and add just a title bar.
void AllDocumentation_E(GlobalsStruct& gs, ConfigStruct& cs) {
    GenerateDocsHeader_E(gs, cs, "All Documentation", true);
    for (const char* name : kJoinedDocPages) {
        if (gs.errorFlag) return;
        sstring title = DocPageText_E(gs, cs, name, true);
        if (gs.errorFlag) return;
        GenerateDocsHeader_E(gs, cs, title.c_str(), false);
        if (gs.errorFlag) return;
        sstring text = DocPageText_E(gs, cs, name, false);
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, text.c_str());
    }
    if (gs.errorFlag) return;
    GenerateDocsHeader_E(gs, cs, "All Options", false);
    if (gs.errorFlag) return;
    CommandsTable_E(gs, cs);
    AddToCGIPage_E(gs, cs, "<p>\n");
    // Repeats are dropped by option name here, while the category tables drop them by shortcut.
    // DefaultRow_E gathers the values of same-named entries, so one section covers them.
    std::set<std::string> shown;
    for (ConfigCommand* option : *cs.config_commands) {
        if (gs.errorFlag) return;
        if (!option || option->Category() == kObsoleteCategory || !shown.insert(option->Name()).second) continue;
        CGIHelpOn_E(gs, cs, *option, false);
    }
    if (gs.errorFlag) return;
    EndPage_E(gs, cs, "\n\n</body>\n");
}

// The flag toc marks the table of contents itself, which gets no link back to itself.
void DocumentationPage_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& name, bool toc) {
    sstring title = DocPageText_E(gs, cs, name, true);
    if (gs.errorFlag) return;
    GenerateDocsHeader_E(gs, cs, title.c_str(), true);
    if (gs.errorFlag) return;
    sstring text = DocPageText_E(gs, cs, name, false);
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, text.c_str());
    if (!toc) AddToCGIPageProcessed_E(gs, cs, "<p>[docs-toc]<p>");
    if (gs.errorFlag) return;
    EndPage_E(gs, cs, "\n\n</body>\n");
}

void CategoryPage_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& topic, const std::string& name) {
    if (name == "all") {
        StartCGIPage_E(gs, cs);
        if (gs.errorFlag) return;
        GenerateDocsHeader_E(gs, cs, "All Options", true);
        if (gs.errorFlag) return;
        CommandsTable_E(gs, cs);
        if (gs.errorFlag) return;
        AddToCGIPageProcessed_E(gs, cs, "<p><hr>[docs-toc]<p>");
        if (gs.errorFlag) return;
        EndPage_E(gs, cs, "</body>\n");
        return;
    }
    // Zero means not found, which works because real categories start at 1. The search ends at the
    // first match.
    ConfigCategory category = 0;
    for (ConfigCategory c = 1; c <= kObsoleteCategory && category == 0; c++)
        if (name == categoryshortnames[c]) category = c;
    // A category that does not exist has no page.
    if (category == 0) {
        // Nothing has been written yet, so the error does not land in a half-built page. It names
        // the whole topic, prefix included.
        FailWith(gs, cs, "{ERROR_UNKNOWN_COMMAND}", {sstring(topic.c_str())});
        return;
    }
    StartCGIPage_E(gs, cs);
    if (gs.errorFlag) return;
    const char* title = ProcessDocPage_E(gs, cs, sstring("{CATEGORY_NAME_") + categoryshortnames[category] + "}");
    if (gs.errorFlag) return;
    GenerateDocsHeader_E(gs, cs, title, true);
    if (gs.errorFlag) return;
    CategoryTable_E(gs, cs, category);
    if (gs.errorFlag) return;
    AddToCGIPageProcessed_E(gs, cs, "<p><hr>See [cat-all].<p>[docs-toc]<p>");
    if (gs.errorFlag) return;
    EndPage_E(gs, cs, "</body>\n");
}

void OptionHelp_E(GlobalsStruct& gs, ConfigStruct& cs, const std::string& topic) {
    // The first entry whose NameMatches accepts the topic wins, so list order decides when several
    // would.
    ConfigCommand* found = nullptr;
    for (ConfigCommand* option : *cs.config_commands) {
        if (option && option->NameMatches(sstring(topic.c_str()))) {
            found = option;
            break;
        }
    }
    if (!found) {
        FailWith(gs, cs, "{ERROR_UNKNOWN_COMMAND}", {sstring(topic.c_str())});
        return;
    }
    if (gs.webMode) {
        CGIHelpOn_E(gs, cs, *found, true);
        return;
    }
    sstring description = found->Description_E(gs, cs);
    sstring types = TypeTexts_E(gs, cs, *found);
    if (gs.errorFlag) return;
    std::ostream* out = OutputStreamWithVerbose(gs, cs, -1);
    // Without a stream for this output level there is nothing to print to, and that is not an
    // error.
    if (!out) return;
    *out << "Command:  " << found->Name() << "\n" << std::flush;
    *out << "Shortcut: " << found->Shortcut() << "\n" << std::flush;
    *out << "Format:   " << found->Name() << types.c_str() << std::flush;
    *out << "\nPurpose:  " << description.c_str() << "\n" << std::flush;
}

}  // namespace

void ShowHelpOn_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& topicText) {
    // The topic may live in the pool that the pages reset.
    const std::string topic = topicText.c_str();
    // The builders below dereference this list without testing it, so the check has to stay ahead
    // of them.
    if (!cs.config_commands) {
        QV_INTERNAL_ERROR(gs, cs);
        return;
    }
    size_t docs = topic.find("docs-");
    if (docs != std::string::npos) {
        StartCGIPage_E(gs, cs);
        if (gs.errorFlag) return;
        ResetTempString(gs);
        // Drops the five characters of "docs-": "docs-toc" gives "toc", and the bare prefix gives
        // an empty name.
        std::string name = topic.size() > 5 ? topic.substr(5) : std::string();
        if (name == "all")
            AllDocumentation_E(gs, cs);
        else
            DocumentationPage_E(gs, cs, name, topic == "docs-toc");
        return;
    }
    if (topic.find("cat-") != std::string::npos) {
        // Likewise "cat-all" gives "all", which lists the categories together.
        CategoryPage_E(gs, cs, topic, topic.size() > 4 ? topic.substr(4) : std::string());
        return;
    }
    OptionHelp_E(gs, cs, topic);
}


// The title is written unescaped, so callers must pass text that is already fit for HTML. With
// fullPage false the output can be repeated inside an open page, as no document or body tags are
// written.
void GenerateDocsHeader_E(GlobalsStruct& gs, ConfigStruct& cs, const char* title, bool fullPage) {
    if (fullPage) {
        AddToCGIPage_E(gs, cs, "<html><head><title>Quorvel: ", title, "</title></head>\n");
        if (gs.errorFlag) return;
        AddToCGIPage_E(gs, cs, "<body bgcolor=#ffffff>\n");
        if (gs.errorFlag) return;
    }
    PostConfigSetupGraph_E(gs, cs);
    if (gs.errorFlag) return;
    sstring colour = TitleBarColor(cs, cs.documentation_title_color);
    AddToCGIPage_E(gs, cs, "<table cellpadding=10 width=100% border=0><tr>");
    if (gs.errorFlag) return;
    // Two cells of the same colour form one bar, with the page's title on the left and the
    // documentation title on the right.
    AddToCGIPage_E(gs, cs, "<td bgcolor=", colour.c_str(), "><font size=+2>", title, "</font></td>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "<td bgcolor=", colour.c_str(), " align=right><font size=+2>");
    if (gs.errorFlag) return;
    // This part needs the processed call because its text comes from the language module through
    // the name in braces.
    AddToCGIPageProcessed_E(gs, cs, "{QUORVEL_DOCUMENTATION_TITLE}</font></td>");
    if (gs.errorFlag) return;
    AddToCGIPage_E(gs, cs, "</tr></table><p>");
}
