// Static HTML report files of a configuration: every page of the statistics,
// as far as generate_html_click_depth reaches from the top pages, written as a
// tree of files whose links lead only to each other.
#ifndef QUORVEL_REPORTS_GENERATE_HTML_FILES_H
#define QUORVEL_REPORTS_GENERATE_HTML_FILES_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;
class PageDescriptor;

// The whole mode: claims the report's root, writes the top pages and the
// pages they lead to, then the top index.html. In web mode the request gets a
// progress page listing each page as it is written.
void GenerateHTMLFiles_E(GlobalsStruct& gs, ConfigStruct& cs);

// The words that announce a page: its limits ("{NO_LIMIT}" without any) and
// " (view: LABEL)". forPage gives them HTML-escaped for a page; otherwise
// plain, for the console.
sstring GeneratingPageCaption_E(GlobalsStruct& gs, ConfigStruct& cs, const PageDescriptor& page,
                                const sstring& viewLabel, bool forPage);

#endif
