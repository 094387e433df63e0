// Build tool: turns the text pixel maps of data/icons/ into the C++ source of
// the built-in icons. Each picture becomes a GIF byte array named after it
// with "gifdata" appended and ending in the mark D2 D2 D2; a table maps the
// icon file names, in the order the program tests them, to the arrays.
//
// The build fails (exit status 1) when a picture is missing or malformed,
// when its size or GIF version is not the one listed below, or when its bytes
// hold the end mark.
//
// Usage: make_icons <icon folder> <output file>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gd.h>

namespace {

struct Picture {
    const char* file;  // the pixel map, without ".txt"
    int width, height;
    bool gif89a;  // only a picture with a transparent colour is written as GIF89a
};

// Every picture with its promised size and version.
const Picture kPictures[] = {
    {"day", 14, 12, false},        {"month", 14, 12, false},         {"year", 14, 12, true},
    {"time", 14, 12, true},        {"dir", 14, 12, true},            {"file", 14, 12, true},
    {"path2", 14, 12, true},       {"host", 14, 12, true},           {"searchterms", 14, 12, true},
    {"net", 14, 12, true},         {"operation", 14, 12, true},      {"response", 14, 12, true},
    {"url", 14, 12, true},         {"cookie", 14, 12, true},         {"size", 14, 12, true},
    {"size_range", 14, 12, true},  {"go", 14, 12, true},             {"uncheck", 9, 9, true},
    {"check", 9, 9, true},         {"downarrow", 9, 12, true},       {"uparrow", 12, 12, true},
    {"right", 6, 11, true},        {"right14", 14, 12, true},        {"user", 14, 12, true},
    {"browser", 14, 12, true},     {"browseros", 14, 12, true},      {"browsertype", 14, 12, true},
    {"browserversion", 14, 12, true}, {"protocol", 14, 12, true},    {"direction", 14, 12, true},
    {"error", 14, 12, true},       {"all", 14, 12, true},            {"down", 11, 6, true},
    {"down14", 14, 12, true},      {"date", 14, 12, true},           {"weeknum", 14, 12, true},
    {"day_of_week", 14, 12, true}, {"domaindesc", 14, 12, true},     {"info", 12, 12, true},
    {"lock", 12, 12, true},        {"pathurl", 14, 12, true},        {"defbbarl", 2, 12, true},
    {"defbbarr", 3, 12, false},    {"defbbaru", 1, 12, false},
};

// The icon file names in the order the program tests them, each with its picture.
const std::pair<const char*, const char*> kNames[] = {
    {"day.gif", "day"},
    {"month.gif", "month"},
    {"year.gif", "year"},
    {"time.gif", "time"},
    {"dir.gif", "dir"},
    {"file.gif", "file"},
    {"path2.gif", "path2"},
    {"host3.gif", "host"},
    {"host.gif", "host"},
    {"searchterms.gif", "searchterms"},
    {"net.gif", "net"},
    {"operation.gif", "operation"},
    {"response.gif", "response"},
    {"url.gif", "url"},
    {"cookie.gif", "cookie"},
    {"size.gif", "size"},
    {"size_range.gif", "size_range"},
    {"go.gif", "go"},
    {"uncheck.gif", "uncheck"},
    {"check.gif", "check"},
    {"downarrow.gif", "downarrow"},
    {"uparrow.gif", "uparrow"},
    {"right.gif", "right"},
    {"right14.gif", "right14"},
    {"user.gif", "user"},
    {"browser.gif", "browser"},
    {"browseros.gif", "browseros"},
    {"browsertype.gif", "browsertype"},
    {"browserversion.gif", "browserversion"},
    {"protocol.gif", "protocol"},
    {"direction.gif", "direction"},
    {"error.gif", "error"},
    {"all.gif", "all"},
    {"down.gif", "down"},
    {"down14.gif", "down14"},
    {"date.gif", "date"},
    {"weeknum.gif", "weeknum"},
    {"day_of_week.gif", "day_of_week"},
    {"hour_of_day.gif", "time"},
    {"domaindesc.gif", "domaindesc"},
    {"info.gif", "info"},
    {"lock.gif", "lock"},
    {"pathurl.gif", "pathurl"},
    {"defbbarl.gif", "defbbarl"},
    {"defbbarr.gif", "defbbarr"},
    {"defbbaru.gif", "defbbaru"},
};

struct Colour {
    int red, green, blue;
    bool transparent;
};

// The C++ name of a picture's array: its letters and digits and "gifdata".
std::string ArrayName(const std::string& file) {
    std::string name;
    for (char c : file)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    return name + "gifdata";
}

bool Fail(const std::string& file, const std::string& message) {
    fprintf(stderr, "make_icons: %s: %s\n", file.c_str(), message.c_str());
    return false;
}

// Reads a pixel map and makes its GIF bytes; false after a message.
bool MakeGif(const std::string& folder, const Picture& picture, std::vector<unsigned char>& gif) {
    std::string path = folder + "/" + picture.file + ".txt";
    std::ifstream in(path);
    if (!in) return Fail(path, "cannot be read");
    std::map<char, Colour> legend;
    std::vector<char> order;
    std::vector<std::string> rows;
    bool inPixels = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inPixels) {
            rows.push_back(line);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (line == "--") {
            inPixels = true;
            continue;
        }
        std::istringstream words(line);
        std::string key, mark;
        Colour colour{-1, -1, -1, false};
        words >> key >> colour.red >> colour.green >> colour.blue;
        if (words.fail() || key.size() != 1) return Fail(path, "bad legend line \"" + line + "\"");
        if (words >> mark) {
            if (mark != "transparent") return Fail(path, "bad legend line \"" + line + "\"");
            colour.transparent = true;
        }
        for (int channel : {colour.red, colour.green, colour.blue})
            if (channel < 0 || channel > 255) return Fail(path, "colour out of range in \"" + line + "\"");
        if (legend.count(key[0])) return Fail(path, "colour '" + key + "' given twice");
        legend[key[0]] = colour;
        order.push_back(key[0]);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    int transparentCount = 0;
    for (const auto& entry : legend) transparentCount += entry.second.transparent ? 1 : 0;
    if (transparentCount > 1) return Fail(path, "more than one transparent colour");
    if ((transparentCount == 1) != picture.gif89a)
        return Fail(path, picture.gif89a ? "must be a GIF89a: give it a transparent colour"
                                         : "must be a GIF87a: give it no transparent colour");
    if (static_cast<int>(rows.size()) != picture.height)
        return Fail(path, "has " + std::to_string(rows.size()) + " rows, not " + std::to_string(picture.height));
    for (const std::string& row : rows)
        if (static_cast<int>(row.size()) != picture.width)
            return Fail(path, "row \"" + row + "\" is not " + std::to_string(picture.width) + " pixels wide");

    gdImagePtr image = gdImageCreate(picture.width, picture.height);
    if (!image) return Fail(path, "gd made no image");
    std::map<char, int> index;
    for (char key : order) {
        const Colour& c = legend[key];
        index[key] = gdImageColorAllocate(image, c.red, c.green, c.blue);
        if (c.transparent) gdImageColorTransparent(image, index[key]);
    }
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) {
            char key = rows[y][x];
            if (!index.count(key)) {
                gdImageDestroy(image);
                return Fail(path, std::string("pixel '") + key + "' is not in the legend");
            }
            gdImageSetPixel(image, x, y, index[key]);
        }
    }
    int size = 0;
    unsigned char* bytes = static_cast<unsigned char*>(gdImageGifPtr(image, &size));
    gdImageDestroy(image);
    if (!bytes || size < 13) {
        if (bytes) gdFree(bytes);
        return Fail(path, "gd wrote no GIF");
    }
    gif.assign(bytes, bytes + size);
    gdFree(bytes);

    std::string version(gif.begin(), gif.begin() + 6);
    if (version != (picture.gif89a ? "GIF89a" : "GIF87a")) return Fail(path, "came out as " + version);
    int width = gif[6] | (gif[7] << 8), height = gif[8] | (gif[9] << 8);
    if (width != picture.width || height != picture.height) return Fail(path, "came out in another size");
    for (size_t i = 0; i + 2 < gif.size(); i++)
        if (gif[i] == 0xD2 && gif[i + 1] == 0xD2 && gif[i + 2] == 0xD2)
            return Fail(path, "its GIF bytes hold the end mark D2 D2 D2; change a pixel");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make_icons <icon folder> <output file>\n");
        return 1;
    }
    std::string folder = argv[1];
    std::ostringstream out;
    out << "// Generated at build time from data/icons/ by tools/make_icons; do not edit.\n"
           "#include \"graphs/builtin_icons.h\"\n\nnamespace {\n\n";
    for (const Picture& picture : kPictures) {
        std::vector<unsigned char> gif;
        if (!MakeGif(folder, picture, gif)) return 1;
        out << "// " << picture.file << ".gif\nconst unsigned char " << ArrayName(picture.file) << "[] = {";
        size_t column = 0;
        gif.insert(gif.end(), {0xD2, 0xD2, 0xD2});
        for (unsigned char byte : gif) {
            if (column++ % 16 == 0) out << "\n   ";
            char text[8];
            snprintf(text, sizeof text, " 0x%02X,", byte);
            out << text;
        }
        out << "\n};\n\n";
    }
    out << "}  // namespace\n\nconst BuiltInIcon kBuiltInIcons[] = {\n";
    for (const auto& name : kNames) {
        bool known = false;
        for (const Picture& picture : kPictures) known = known || strcmp(picture.file, name.second) == 0;
        if (!known) {
            fprintf(stderr, "make_icons: %s names no picture\n", name.first);
            return 1;
        }
        out << "    {\"" << name.first << "\", " << ArrayName(name.second) << "},\n";
    }
    out << "};\nconst size_t kBuiltInIconCount = sizeof(kBuiltInIcons) / sizeof(kBuiltInIcons[0]);\n";

    std::string text = out.str();
    std::ifstream old(argv[2], std::ios::binary);
    std::string oldText((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (oldText == text) return 0;  // unchanged: nothing that depends on it is rebuilt
    std::string temporary = std::string(argv[2]) + ".tmp";
    std::ofstream file(temporary, std::ios::binary);
    file << text;
    file.close();
    if (!file || rename(temporary.c_str(), argv[2]) != 0) {
        fprintf(stderr, "make_icons: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
