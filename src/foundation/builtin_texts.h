// Texts built into the program from the files under data/ (the English
// language modules and other built-in texts).
#ifndef QUORVEL_FOUNDATION_BUILTIN_TEXTS_H
#define QUORVEL_FOUNDATION_BUILTIN_TEXTS_H

// The built-in text of that name ("English-Stats", "English-Docs",
// "English-Options", "English-Messages", "English-Admin"), or null.
const char* BuiltInText(const char* name);

#endif
