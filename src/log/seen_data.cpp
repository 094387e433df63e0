/*
 * Keeps the remembered files in two forms, the list cs.seen_data_checksums and the text
 * cs.log_data_seen_before, and converts between them. The text is parsed only while no list
 * exists; from then on the list is the one that counts. UpdateChecksum_E changes the list and
 * leaves the text empty, so RebuildSeenInfo_E has to run after the last update and before the text
 * is used again.
 */
#include "log/seen_data.h"

#include <cstdio>
#include <string>
#include <vector>

#include <md5.h>

#include "config/config_types.h"
#include "config/read_config_file.h"
#include "foundation/config_struct.h"
#include "foundation/globals_struct.h"
#include "foundation/markup.h"
#include "foundation/text_helpers.h"

namespace {

// The leading decimal digits of a piece; anything else reads as 0, and a
// number too large for the type stops at the largest value.
unsigned long ReadDecimal(const char* text) {
    unsigned long value = 0;
    const unsigned long largest = ~0UL;
    for (const char* p = text; IsDigit(*p); p++) {
        unsigned long digit = static_cast<unsigned long>(*p - '0');
        // Tests for overflow before multiplying. With a largest value of 4294967295 and value
        // 429496729, the digit 5 still fits, but 6 makes the right side 429496728 and the result
        // stops at the largest value.
        if (value > (largest - digit) / 10) return largest;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

sstring GetMD5Digest(const char* data, unsigned long length) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8_t*>(data), length);
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    char text[2 * MD5_DIGEST_LENGTH + 1];
    // Each call writes two digits and a terminator, which the next call overwrites; the extra byte
    // in text holds the last one.
    for (int i = 0; i < MD5_DIGEST_LENGTH; i++) snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return sstring(text, 2 * MD5_DIGEST_LENGTH);
}

void EnsureSeenDataList_E(GlobalsStruct& gs, ConfigStruct& cs) {
    if (cs.seen_data_checksums) return;
    std::vector<const char*> pieces;
    SplitOnColons_E(gs, cs, pieces, cs.log_data_seen_before.c_str());
    if (gs.errorFlag) return;
    auto* list = new std::vector<ChecksumInfo*>;
    // Three pieces per file; the piece after the final colon is empty, and an
    // incomplete last group is dropped.
    for (size_t i = 0; i + 2 < pieces.size(); i += 3) {
        // An empty length piece ends the whole list, not just its own group.
        if (pieces[i][0] == '\0') break;
        // The text has the order length, position, digest, but the constructor takes the digest
        // first.
        list->push_back(new ChecksumInfo(sstring(pieces[i + 2]), ReadDecimal(pieces[i]), ReadDecimal(pieces[i + 1])));
    }
    // The list holds plain pointers, so the deleter frees the entries before the vector. Entries
    // must come from new and must not be deleted elsewhere.
    cs.seen_data_checksums = std::shared_ptr<std::vector<ChecksumInfo*>>(list, [](std::vector<ChecksumInfo*>* all) {
        for (ChecksumInfo* info : *all) delete info;
        delete all;
    });
}

void UpdateChecksum_E(GlobalsStruct& gs, ConfigStruct& cs, sstring checksum, unsigned long length,
                    unsigned long position) {
    if (checksum.length() == 0) return;
    // The list must hold what the text remembered before the text is dropped.
    EnsureSeenDataList_E(gs, cs);
    // Without a list the text is still the only memory of earlier reads, so it is left untouched.
    if (!cs.seen_data_checksums) return;
    cs.log_data_seen_before = "";
    for (ChecksumInfo* info : *cs.seen_data_checksums) {
        if (info->checksum == checksum) {
            // The new position replaces the old one even when it is smaller; the stored length
            // stays.
            info->position = position;
            return;
        }
    }
    cs.seen_data_checksums->push_back(new ChecksumInfo(checksum, length, position));
}

sstring SeenDataText(GlobalsStruct&, ConfigStruct& cs) {
    std::string text;
    if (cs.seen_data_checksums) {
        for (const ChecksumInfo* info : *cs.seen_data_checksums) {
            // Two 20-digit numbers, two colons and the terminator need 43 bytes.
            char numbers[64];
            snprintf(numbers, sizeof numbers, "%lu:%lu:", info->length, info->position);
            text += numbers;
            text.append(info->checksum.c_str(), info->checksum.length());
            text += ':';
        }
    }
    return sstring(text.c_str(), text.size());
}

void RebuildSeenInfo_E(GlobalsStruct& gs, ConfigStruct& cs) {
    // Going on without a list would overwrite the remembered text with an empty one.
    if (!cs.seen_data_checksums) return;
    cs.log_data_seen_before = SeenDataText(gs, cs);
    sstring option = OptionSetting("log_data_seen_before", cs.log_data_seen_before);
    ReadConfigString_E(gs, cs, option, "updating seen info", false, false, false, false);
}
