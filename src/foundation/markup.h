// The markup expander: variable references in braces, directives and links in
// square brackets, then backslash and percent escapes.
//
// Templates are markup; values are data. Local variables (message parameters,
// FIELD and the like) and option values are put where a template names them
// only after the template has been expanded and its escapes resolved: they are
// never expanded or decoded themselves, and an expansion for a page
// HTML-escapes them. Expansion is nested at most 32 deep and builds at most
// about a megabyte of text in all, so that texts which refer to each other too
// often stop with an error instead of growing without end.
#ifndef QUORVEL_FOUNDATION_MARKUP_H
#define QUORVEL_FOUNDATION_MARKUP_H

#include <vector>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// The full expansion of text, in the record's temporary pool; data values as
// they are (console, files). The empty text after an error.
char* ProcessDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
char* ProcessDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text);
// The same for text that goes into a page: data values are HTML-escaped.
char* ProcessDocPageForPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);
char* ProcessDocPageForPage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& text);
// What ProcessDocPage_E gives for "{name}". A module text without names or
// links in it is expanded once per record: kept while no module text changes,
// the record keeps its module and no local of that name is set (locals are
// set only through the language module's functions).
sstring ExpandNamedText_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& name);
// ExpandNamedText_E of prefix + names[i] for i = first..last (the empty text
// for a null name), at i - first; kept as a whole by the addresses of names
// and prefix (static tables) when every text is plain. Empty after an error.
const std::vector<sstring>& ExpandNamedTexts_E(GlobalsStruct& gs, ConfigStruct& cs, const char* prefix,
                                               const char* const* names, long first, long last);
// Drops the record's kept expansions.
void ForgetExpandedNamedTexts(GlobalsStruct& gs);
// Markup expansion without the final escape handling.
char* ProcessDocPageRecursive_E(GlobalsStruct& gs, ConfigStruct& cs, const char* text);

// Appends to parts (pooled texts) the pieces of text between colons outside braces.
void SplitOnColons_E(GlobalsStruct& gs, ConfigStruct& cs, std::vector<const char*>& parts, const char* text);
// Resolves backslash escapes in place: \n is a line feed; a backslash before
// \ " ' : or [ is dropped; any other backslash stays.
void HandleEscapes(char* text);

// Data made safe to put inside a markup text (a local set with
// SetLanguageModuleMarkupLocalVariable_E, a module text): the expander shows it
// exactly as given (HTML-escaped in a page) and never reads markup in it.
sstring MakeMarkupInert(const sstring& data);

// The title or the contents of a documentation page (unexpanded), or the page name.
sstring GetDocPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* page, bool title);

#endif
