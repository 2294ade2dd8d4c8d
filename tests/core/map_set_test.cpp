// SPDX-License-Identifier: GPL-3.0-or-later
// The map set file: what is written, what is read back, what is refused and why, and saving a
// set into the sets folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/encoding.h"
#include "core/notes/map_notes.h"
#include "core/platform/platform.h"
#include "core/sets/map_set.h"
#include "core/sets/map_set_folder.h"
#include "core/text.h"
#include "temp_tree.h"

namespace vexim::testing {
namespace {

// Parentheses matter here: with braces, 64 and 'a' would become a string of two characters instead
// of 64 times 'a'.
const std::string kHashA(64, 'a');
// Sixteen digits four times over, so 64 in all, and in lower case: a hash is read back in lower
// case, and a capital here would break every comparison of a set with its reading.
const std::string kHashB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Each call builds a new set, so a test may change its copy freely. The .rcm comes first in the
// file list, which the tests that alter files.front() count on. The names, sizes and hashes also
// stand in the expected texts and in the pinned fingerprint below, so a change here has to be
// carried there.
MapSet DustBowl() {
  return {"LAN night",
          {{"Dust Bowl", {{"dustbowl.rcm", 40, kHashA}, {"dustbowl.lab", 1234, kHashB}}}}};
}

TEST(MapSetTextTest, IsTheFormatsFieldsInTheirOrder) {
  // The whole text is compared, so this pins the order of the fields, the absence of blanks
  // between them, the sizes as bare numbers and the newline at the end. DustBowl() has no tags and
  // no star, and so neither field appears.
  EXPECT_EQ(MapSetText(DustBowl()),
            "{\"vexim-set\":1,\"name\":\"LAN night\",\"maps\":[{\"name\":\"Dust Bowl\",\"files\":["
            "{\"name\":\"dustbowl.rcm\",\"size\":40,\"sha256\":\"" +
                kHashA +
                "\"},"
                "{\"name\":\"dustbowl.lab\",\"size\":1234,\"sha256\":\"" +
                kHashB + "\"}]}]}\n");
}

// Every name comes back byte for byte; one that is not UTF-8 travels as "name_hex", and the text
// stays UTF-8 whatever the names.
TEST(MapSetTextTest, EveryNameIsReadBackAsItWasWritten) {
  // The names that need hex each break UTF-8 in another way: a byte with nothing after it, a
  // continuation byte with no lead, a slash spelt in two bytes, half of a surrogate pair, and a
  // three-byte character missing its last byte.
  const struct {
    const char* what;
    std::string name;
    // Whether "name_hex" is expected in the text.
    bool hex;
  } cases[] = {
      {"ASCII", "dust", false},
      {"UTF-8 accents", "caf\xc3\xa9 \xc3\x96lsen", false},
      {"a four-byte character", "map\xf0\x9f\x8c\xb5", false},
      {"a tab and a quote", "a\t\"b\"", false},
      {"Latin-1", "caf\xe9", true},
      {"a lone continuation byte", "x\x80y", true},
      {"an overlong slash", "\xc0\xaf", true},
      {"a surrogate", "\xed\xa0\x80", true},
      {"cut short", "ab\xe2\x82", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same bytes name the set, the map and both files, so one pass covers every place that
    // holds a name. The extension does not mend a broken name: after "ab\xe2\x82" the dot is no
    // continuation byte, so the character stays cut short.
    MapSet set{c.name, {{c.name, {{c.name + ".rcm", 1, kHashA}, {c.name + ".lab", 2, kHashB}}}}};
    const std::string text = MapSetText(set);
    EXPECT_TRUE(IsUtf8(text));
    // The search covers the whole text, so it tells that some name went as hex, not which one.
    // That each name survived is left to the comparison of the sets below.
    EXPECT_EQ(text.find("name_hex") != std::string::npos, c.hex);
    const auto read = ParseMapSet(text);
    // The reading is a variant: index 0 holds the set, index 1 the message of refusal. std::get<1>
    // would throw on a set that was read, but what is streamed into an assertion is evaluated only
    // when the assertion fails.
    ASSERT_EQ(read.index(), 0u) << std::get<1>(read);
    EXPECT_EQ(std::get<0>(read), set);
  }
}

TEST(MapSetTextTest, UnknownFieldsAreIgnoredAndHashesTakenInEitherCase) {
  // There is one unknown field at each level: "comment" in the set, holding an object of its own,
  // "stars" in the map and "mode" in the file.
  const std::string text =
      R"({"vexim-set": 1, "comment": {"by": "a friend"}, "name": "LAN", "maps": [)"
      R"({"name": "Dust", "stars": 5, "files": [{"name": "DUST.RCM", "size": 3, "sha256": ")" +
      std::string(64, 'F') + R"(", "mode": 420}]}]})";
  const auto read = ParseMapSet(text);
  ASSERT_EQ(read.index(), 0u) << std::get<1>(read);
  // The hash given as 64 capital F comes back in lower case, while the file name keeps its
  // capitals: letter case is evened out for hashes, not for names.
  const MapSet expected{"LAN", {{"Dust", {{"DUST.RCM", 3, std::string(64, 'f')}}}}};
  EXPECT_EQ(std::get<0>(read), expected);
}

// The player's tags and star travel with a map, and only where there are some: a set without
// them is written byte for byte as before they existed.
TEST(MapSetTextTest, TagsAndTheStarAreWrittenOnlyWhereThereAreSome) {
  MapSet set = DustBowl();
  set.maps[0].favourite = true;
  set.maps[0].tags = {"lan", "2v2"};
  const std::string text = MapSetText(set);
  // Both fields stand between the map's name and its files, the star before the tags.
  EXPECT_NE(text.find(R"("name":"Dust Bowl","favourite":true,"tags":["lan","2v2"],"files":[)"),
            std::string::npos)
      << text;
  const auto read = ParseMapSet(text);
  ASSERT_EQ(read.index(), 0u) << std::get<1>(read);
  EXPECT_EQ(std::get<0>(read), set);

  // Tags that clean away to nothing, and one that is not UTF-8, are not written.
  set.maps[0].favourite = false;
  // The blank trims to nothing, the two commas part three empty tags, and the last tag ends in a
  // lone Latin-1 byte. With the star off as well, the text has to equal that of the plain set,
  // which shows that not even an empty "tags" list is written.
  set.maps[0].tags = {" ", ",,", "caf\xe9"};
  EXPECT_EQ(MapSetText(set), MapSetText(DustBowl()));
}

// A map's "tags" and "favourite" are the player's, not what makes the set: where they are not
// what this format writes, the map is read without them and the set is not refused.
TEST(MapSetTextTest, TagsAndTheStarAreReadWhereSoundAndPassedOverElsewhere) {
  // The inside of a JSON list of 150 tags, "t0" to "t149". The reader is to keep the first 100 in
  // their order, t0 to t99, and drop the rest without refusing the set.
  std::string many;
  std::vector<std::string> first100;
  for (int i = 0; i < 150; ++i) {
    many += (i == 0 ? "\"t" : ", \"t") + std::to_string(i) + "\"";
    if (i < 100) {
      first100.push_back("t" + std::to_string(i));
    }
  }
  // A list with anything but text in it is dropped whole: ["lan", 3] gives no tags, not "lan"
  // alone. Texts are cleaned one by one: "  lan " is trimmed, "LAN" goes as a repeat in other
  // letter case, "a,b" becomes two tags, a tab turns into a blank and the NUL before x disappears.
  // A tag of 150 bytes is cut to kMaxTagBytes.
  const struct {
    const char* what;
    // JSON fields put into the first map as they stand, without a comma at the end; empty for
    // none.
    std::string fields;
    std::vector<std::string> tags;
    bool favourite;
  } cases[] = {
      {"both", R"("favourite": true, "tags": ["lan", "2v2"])", {"lan", "2v2"}, true},
      {"neither", "", {}, false},
      {"not a favourite", R"("favourite": false, "tags": [])", {}, false},
      {"the star as text", R"("favourite": "yes", "tags": ["lan"])", {"lan"}, false},
      {"the star as a number", R"("favourite": 1)", {}, false},
      {"the star as null", R"("favourite": null)", {}, false},
      {"tags as one text", R"("tags": "lan, 2v2", "favourite": true)", {}, true},
      {"a number among the tags", R"("tags": ["lan", 3])", {}, false},
      {"a list among the tags", R"("tags": [["lan"]])", {}, false},
      {"tags as an object", R"("tags": {"lan": true})", {}, false},
      {"junk cleaned as typed",
       R"("tags": ["  lan ", "LAN", "", "   ", "a,b", "tab\tin", "\u0000x"])",
       {"lan", "a", "b", "tab in", "x"},
       false},
      {"a tag too long",
       R"("tags": [")" + std::string(150, 'x') + "\"]",
       {std::string(kMaxTagBytes, 'x')},
       false},
      {"too many", "\"tags\": [" + many + "]", first100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The comma follows the fields only where there are some, as a stray one would make the text
    // no JSON and fail the case for the wrong reason. The second map has neither tags nor star.
    const std::string text = R"({"vexim-set": 1, "name": "LAN", "maps": [{"name": "Dust", )" +
                             c.fields + (c.fields.empty() ? "" : ", ") +
                             R"("files": [{"name": "dust.rcm", "size": 1, "sha256": ")" + kHashA +
                             R"("}]}, {"name": "Mine", "files": [{"name": "mine.rcm", "size": 2, )"
                             R"("sha256": ")" +
                             kHashB + R"("}]}]})";
    const auto read = ParseMapSet(text);
    ASSERT_EQ(read.index(), 0u) << std::get<1>(read);
    const MapSet& set = std::get<0>(read);
    // This stops the test before maps[0] and maps[1] are looked at, since indexing past the end
    // would be undefined.
    ASSERT_EQ(set.maps.size(), 2u);
    EXPECT_EQ(set.maps[0].tags, c.tags);
    EXPECT_EQ(set.maps[0].favourite, c.favourite);
    // Unsound fields in the first map must not cost the second one anything. The extra parentheses
    // are needed because the preprocessor would take the commas inside the braces for commas
    // between the macro's arguments.
    EXPECT_EQ(set.maps[1], (MapSet::Map{"Mine", {{"mine.rcm", 2, kHashB}}}));
    // What was read is written and read back the same.
    const auto again = ParseMapSet(MapSetText(set));
    ASSERT_EQ(again.index(), 0u);
    // Cleaning has to settle in one pass: if writing or reading changed the cleaned tags once
    // more, the two sets would differ.
    EXPECT_EQ(std::get<0>(again), set);
  }
}

// The fingerprint is what the notes remember a map's content by, from one run and one version
// to the next: it is pinned, and it is the same for the same files under another name.
TEST(ContentFingerprintTest, IsTheFilesContentWhateverTheirBaseName) {
  const MapSet::Map dust = DustBowl().maps[0];
  // The value is written out, not computed, so that a change to how the fingerprint is made shows
  // up here. After such a change, fingerprints already kept in the notes would no longer match
  // their maps.
  EXPECT_EQ(ContentFingerprint(dust),
            "39fcfe38d6fc047a31981eb06fba4a5b6cef219ce8e6efff605aff53afb3b8aa");
  // Everything that must not count is changed at once: the map's name, the files' base name, the
  // letter case of the extensions, the order of the files, the tags and the star. The sizes and
  // hashes stay with their extensions.
  const MapSet::Map renamed{
      "Dust Bowl II", {{"DUST2.LAB", 1234, kHashB}, {"Dust2.Rcm", 40, kHashA}}, {"lan"}, true};
  EXPECT_EQ(ContentFingerprint(renamed), ContentFingerprint(dust));

  // Each of these departs from the Dust Bowl files in one respect. In "hashes swapped" the same
  // two hashes and the same two sizes are present, but paired differently, so a fingerprint that
  // merely gathered the values without tying them together would fail.
  const struct {
    const char* what;
    MapSet::Map map;
  } others[] = {
      {"another size", {"d", {{"d.rcm", 41, kHashA}, {"d.lab", 1234, kHashB}}}},
      {"another hash", {"d", {{"d.rcm", 40, kHashB}, {"d.lab", 1234, kHashB}}}},
      {"hashes swapped", {"d", {{"d.rcm", 40, kHashB}, {"d.lab", 1234, kHashA}}}},
      {"another extension", {"d", {{"d.rcm", 40, kHashA}, {"d.tex", 1234, kHashB}}}},
      {"a file fewer", {"d", {{"d.rcm", 40, kHashA}}}},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.what);
    EXPECT_NE(ContentFingerprint(other.map), ContentFingerprint(dust));
  }
}

// A set of `maps` maps of one file each.
std::string SetOfMaps(std::size_t maps) {
  std::string text = R"({"vexim-set": 1, "name": "big", "maps": [)";
  for (std::size_t i = 0; i < maps; ++i) {
    // The number in the file name gives each map a base name of its own, m0, m1 and so on, so the
    // maps do not clash with one another and their count is all that is wrong. The std::string is
    // there because two plain literals cannot be joined with a plus.
    text += (i == 0 ? "" : ",") + std::string(R"({"name":"","files":[{"name":"m)") +
            std::to_string(i) + R"(.rcm","size":1,"sha256":")" + kHashA + "\"}]}";
  }
  return text + "]}";
}

// A set whose one map has these files (JSON objects, comma-separated).
std::string SetWithFiles(const std::string& files) {
  // The map is always named "Dust", which is why the messages expected for these sets begin with
  // Map 1 ("Dust").
  return R"({"vexim-set": 1, "name": "LAN", "maps": [{"name": "Dust", "files": [)" + files + "]}]}";
}

std::string File(const std::string& nameJson, const std::string& rest = "") {
  return "{\"name\": " + nameJson + ", \"size\": 1, \"sha256\": \"" + kHashA + "\"" + rest + "}";
}

TEST(MapSetTextTest, ASetThatCannotBeTrustedGivesItsReason) {
  // A sound descriptor to put first, so that the fault lies in file 2 and the message has to count
  // to it.
  const std::string rcm = File(R"("dust.rcm")");
  // Several cases also pin the order of the checks. The size cases have no hash at all, yet the
  // message is about the size, so the size is looked at before the hash. A leading slash is
  // reported as an absolute path, not as a folder separator. The file of blanks over 16 MiB is
  // refused for its length and not as bad JSON.
  const struct {
    const char* what;
    std::string text;
    // The full message. Names are quoted in it, and a long one is shortened between characters: 59
    // x and two accented letters of two bytes each make 63 bytes, of which the 59 x and three dots
    // are shown, with no half letter left behind.
    std::string message;
  } cases[] = {
      {"not JSON", "LAN night: dust, canyon",
       "This is not a map set: the file is not JSON text, or is cut short."},
      {"cut short", R"({"vexim-set": 1, "name": "LAN", "maps": [)",
       "This is not a map set: the file is not JSON text, or is cut short."},
      {"a list", "[1, 2]", "This is not a map set: the file holds no JSON object."},
      {"no format", R"({"name": "LAN", "maps": []})",
       "This is not a map set: it has no \"vexim-set\" number."},
      {"a newer format", R"({"vexim-set": 2, "name": "LAN", "maps": []})",
       "This map set was made by a newer Vexim (format 2); this Vexim reads format 1."},
      {"a far newer format", R"({"vexim-set": 18446744073709551615, "maps": []})",
       "This map set was made by a newer Vexim (format 18446744073709551615); this Vexim reads "
       "format 1."},
      {"format 0", R"({"vexim-set": 0, "name": "LAN", "maps": []})",
       "This is not a map set: its \"vexim-set\" is not a format Vexim knows."},
      {"a negative format", R"({"vexim-set": -1, "name": "LAN", "maps": []})",
       "This is not a map set: its \"vexim-set\" is not a format Vexim knows."},
      {"the format as text", R"({"vexim-set": "1", "name": "LAN", "maps": []})",
       "This is not a map set: its \"vexim-set\" is not a format Vexim knows."},
      {"a fraction", R"({"vexim-set": 1.5, "name": "LAN", "maps": []})",
       "This is not a map set: its \"vexim-set\" is not a format Vexim knows."},
      {"no name", R"({"vexim-set": 1, "maps": []})", "The set has no \"name\" text."},
      {"a number for a name", R"({"vexim-set": 1, "name": 7, "maps": []})",
       "The set has no \"name\" text."},
      {"both names", R"({"vexim-set": 1, "name": "a", "name_hex": "61", "maps": []})",
       "The set has both \"name\" and \"name_hex\"."},
      {"hex that is not", R"({"vexim-set": 1, "name_hex": "6g", "maps": []})",
       "The set: \"name_hex\" is not a name written in hex."},
      {"no maps", R"({"vexim-set": 1, "name": "LAN"})", "The set has no \"maps\" list."},
      {"maps as an object", R"({"vexim-set": 1, "name": "LAN", "maps": {}})",
       "The set has no \"maps\" list."},
      {"10,001 maps", SetOfMaps(10001), "The set lists 10001 maps; a map set holds at most 10000."},
      {"100,000 maps", SetOfMaps(100000),
       "The set lists 100000 maps; a map set holds at most 10000."},
      {"a map that is a number", R"({"vexim-set": 1, "name": "LAN", "maps": [3]})",
       "Map 1 is not a JSON object."},
      {"no files", R"({"vexim-set": 1, "name": "LAN", "maps": [{"name": "Dust"}]})",
       "Map 1 (\"Dust\") has no \"files\" list, or an empty one."},
      {"empty files", SetWithFiles(""), "Map 1 (\"Dust\") has no \"files\" list, or an empty one."},
      {"a parent folder", SetWithFiles(rcm + "," + File(R"("../dust.lab")")),
       "Map 1 (\"Dust\"), file 2 has a folder separator in its name, \"../dust.lab\"."},
      {"a sub-folder", SetWithFiles(File(R"("maps/dust.rcm")")),
       "Map 1 (\"Dust\"), file 1 has a folder separator in its name, \"maps/dust.rcm\"."},
      {"a backslash", SetWithFiles(File(R"("maps\\dust.rcm")")),
       "Map 1 (\"Dust\"), file 1 has a folder separator in its name, \"maps\\dust.rcm\"."},
      {"an absolute path", SetWithFiles(File(R"("/etc/dust.rcm")")),
       "Map 1 (\"Dust\"), file 1 has an absolute path, \"/etc/dust.rcm\", for its name."},
      {"a Windows absolute path", SetWithFiles(File(R"("\\dust.rcm")")),
       "Map 1 (\"Dust\"), file 1 has an absolute path, \"\\dust.rcm\", for its name."},
      {"a drive", SetWithFiles(File(R"("C:dust.rcm")")),
       "Map 1 (\"Dust\"), file 1 has a drive letter in its name, \"C:dust.rcm\"."},
      {"dot dot", SetWithFiles(File(R"("..")")),
       "Map 1 (\"Dust\"), file 1 is named \"..\", which names a folder."},
      {"dot", SetWithFiles(File(R"(".")")),
       "Map 1 (\"Dust\"), file 1 is named \".\", which names a folder."},
      {"a NUL", SetWithFiles(File(R"("dust.rcm\u0000.lab")")),
       "Map 1 (\"Dust\"), file 1 has a name with a NUL byte in it."},
      {"a NUL in hex", SetWithFiles("{\"name_hex\": \"642e726300\", \"size\": 1}"),
       "Map 1 (\"Dust\"), file 1 has a name with a NUL byte in it."},
      {"an empty name", SetWithFiles(File(R"("")")), "Map 1 (\"Dust\"), file 1 has an empty name."},
      {"no extension", SetWithFiles(File(R"("readme")")),
       "Map 1 (\"Dust\"), file 1, \"readme\", has no extension: it is no map's file."},
      {"a stock level's name", SetWithFiles(File(R"("cprflat#*#.rcm")")),
       "Map 1 (\"Dust\"), file 1, \"cprflat#*#.rcm\", is named as the game's own levels are."},
      {"another map's file", SetWithFiles(rcm + "," + File(R"("canyon.lab")")),
       "Map 1 (\"Dust\"), file 2, \"canyon.lab\", does not share the base name of the map's other "
       "files."},
      {"a file twice", SetWithFiles(rcm + "," + File(R"("DUST.rcm")")),
       "Map 1 (\"Dust\"), file 2, \"DUST.rcm\", is listed twice."},
      {"no descriptor", SetWithFiles(File(R"("dust.lab")")),
       "Map 1 (\"Dust\") has no .rcm file, which every map has."},
      {"a negative size", SetWithFiles(R"({"name": "dust.rcm", "size": -1})"),
       "Map 1 (\"Dust\"), file 1, \"dust.rcm\": \"size\" is not a whole number of bytes."},
      {"a size as text", SetWithFiles(R"({"name": "dust.rcm", "size": "12"})"),
       "Map 1 (\"Dust\"), file 1, \"dust.rcm\": \"size\" is not a whole number of bytes."},
      {"a fraction of a byte", SetWithFiles(R"({"name": "dust.rcm", "size": 1.5})"),
       "Map 1 (\"Dust\"), file 1, \"dust.rcm\": \"size\" is not a whole number of bytes."},
      {"no hash", SetWithFiles(R"({"name": "dust.rcm", "size": 1})"),
       "Map 1 (\"Dust\"), file 1, \"dust.rcm\": \"sha256\" is not 64 hex digits."},
      {"a short hash",
       SetWithFiles(R"({"name": "dust.rcm", "size": 1, "sha256": ")" + std::string(63, 'a') +
                    "\"}"),
       "Map 1 (\"Dust\"), file 1, \"dust.rcm\": \"sha256\" is not 64 hex digits."},
      {"a hash that is not hex",
       SetWithFiles(R"({"name": "dust.rcm", "size": 1, "sha256": ")" + std::string(63, 'a') +
                    "g\"}"),
       "Map 1 (\"Dust\"), file 1, \"dust.rcm\": \"sha256\" is not 64 hex digits."},
      {"two maps of one key",
       R"({"vexim-set": 1, "name": "LAN", "maps": [{"name": "Dust", "files": [)" + rcm +
           R"(]}, {"name": "Dust again", "files": [)" + File(R"("Dust.RCM")") + "]}]}",
       "Map 2 (\"Dust again\") has the file names of map 1: a folder can hold only one of them."},
      {"a long name cut in a message",
       R"({"vexim-set": 1, "name": "LAN", "maps": [{"name": ")" + std::string(59, 'x') +
           "\xc3\xa9\xc3\xa9" + R"("}]})",
       "Map 1 (\"" + std::string(59, 'x') + "...\") has no \"files\" list, or an empty one."},
      {"more than 16 MiB", std::string(kMapSetMaxBytes + 1, ' '),
       "The file is larger than 16 MiB, which no map set is."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = ParseMapSet(c.text);
    // A text that is wrongly accepted ends the test here, as std::get<1> on a set would throw. A
    // wrong message only fails its own case, and the loop goes on.
    ASSERT_EQ(read.index(), 1u);
    EXPECT_EQ(std::get<1>(read), c.message);
  }
}

TEST(MapSetFileTest, AFileIsReadWholeUpToTheCap) {
  TempTree tree;
  tree.Write("lan.vexset", MapSetText(DustBowl()));
  // One byte over the cap, the smallest file that must be refused.
  tree.Write("huge.vexset", std::string(kMapSetMaxBytes + 1, ' '));
  platform::System& system = platform::NativeSystem();
  const auto read = ReadMapSetFile(system, tree.Path("lan.vexset"));
  ASSERT_EQ(read.index(), 0u) << std::get<1>(read);
  EXPECT_EQ(std::get<0>(read), DustBowl());
  const auto huge = ReadMapSetFile(system, tree.Path("huge.vexset"));
  ASSERT_EQ(huge.index(), 1u);
  EXPECT_EQ(std::get<1>(huge), "The file is larger than 16 MiB, which no map set is.");
  // A file that is not there is answered with a message too, in the same variant as a refused
  // text.
  const auto none = ReadMapSetFile(system, tree.Path("none.vexset"));
  ASSERT_EQ(none.index(), 1u);
  EXPECT_EQ(std::get<1>(none), "The map set file cannot be opened.");
}

TEST(SaveMapSetTest, WritesTheSetUnderItsNameAndReplacesOneOnlyWhenAsked) {
  TempTree tree;
  platform::System& system = platform::NativeSystem();
  const std::string folder = tree.Path("data/vexim/sets");  // made on the way
  // Without the fourth argument an existing set is left alone; the call further down passes true
  // to replace it.
  const MapSetSaved saved = SaveMapSet(system, folder, DustBowl());
  ASSERT_EQ(saved.outcome, MapSetSaved::Outcome::kSaved) << saved.message;
  EXPECT_EQ(saved.path, tree.Path("data/vexim/sets/LAN night.vexset"));
  EXPECT_EQ(ReadWhole(saved.path), MapSetText(DustBowl()));

  // It keeps the set's name, and so the same file, but a map in it is named differently, so the
  // text on disk tells which of the two sets is there.
  MapSet other = DustBowl();
  other.maps.front().name = "Dust Bowl II";
  const MapSetSaved taken = SaveMapSet(system, folder, other);
  EXPECT_EQ(taken.outcome, MapSetSaved::Outcome::kNameTaken);
  EXPECT_EQ(taken.message, "A map set named \"LAN night\" is already there.");
  // The refusal has to leave the first set's text as it was, not just report the clash.
  EXPECT_EQ(ReadWhole(saved.path), MapSetText(DustBowl()));

  const MapSetSaved replaced = SaveMapSet(system, folder, other, true);
  ASSERT_EQ(replaced.outcome, MapSetSaved::Outcome::kSaved) << replaced.message;
  EXPECT_EQ(ReadWhole(saved.path), MapSetText(other));
  // Nothing but the set itself, and the empty folder it was written in first.
  const auto files = Snapshot(folder);
  // Snapshot lists folders as well as files, hence two entries. A third would be something left
  // over from one of the three saves.
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.count("LAN night.vexset"), 1u);
}

// A download's set is kept under its own name, or the first free numbered one where a set of other
// maps has it (names told apart as a file system that ignores case would); the same maps kept
// under any name already are not written again, and no set file is ever replaced.
TEST(KeepMapSetTest, KeepsTheSetOnceUnderItsNameOrTheFirstFreeNumberedOne) {
  // The set is taken by value, so giving it another name does not touch the caller's.
  const auto named = [](MapSet set, const std::string& name) {
    set.name = name;
    return MapSetText(set);
  };
  // The same maps as DustBowl(), with a tag and a star added. These do not make it another set, so
  // it counts as kept already.
  MapSet withNotes = DustBowl();
  withNotes.maps.front().tags = {"lan"};
  withNotes.maps.front().favourite = true;
  // One size differs, 41 in place of 40, which is enough to make these other maps although every
  // name is the same.
  MapSet otherMaps = DustBowl();
  otherMaps.maps.front().files.front().size = 41;
  const struct {
    const char* what;
    std::map<std::string, std::string> before;  // the sets folder's files
    MapSetKept::Outcome outcome;
    // The name the set is expected to be found under afterwards, which for one kept already may be
    // a name the player gave it.
    std::string name;
  } cases[] = {
      {"no set yet", {}, MapSetKept::Outcome::kKept, "LAN night"},
      {"kept already, with the player's notes",
       {{"LAN night.vexset", named(withNotes, "LAN night")}},
       MapSetKept::Outcome::kKeptAlready,
       "LAN night"},
      {"kept already under a name of the player's",
       {{"Friday.vexset", named(DustBowl(), "Friday")}},
       MapSetKept::Outcome::kKeptAlready,
       "Friday"},
      {"the name taken by other maps",
       {{"LAN night.vexset", named(otherMaps, "LAN night")}},
       MapSetKept::Outcome::kKept,
       "LAN night (2)"},
      {"the numbered name taken too, in other letter case",
       {{"LAN night.vexset", named(otherMaps, "LAN night")},
        {"lan NIGHT (2).vexset", named(otherMaps, "lan NIGHT (2)")}},
       MapSetKept::Outcome::kKept,
       "LAN night (3)"},
      {"the name taken by a file that is no set",
       {{"LAN night.vexset", "not a set"}},
       MapSetKept::Outcome::kKept,
       "LAN night (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a tree of its own, since a set kept by one case would take the name in the
    // next.
    TempTree tree;
    const std::string folder = tree.MakeFolder("sets");
    for (const auto& [name, text] : c.before) {
      tree.Write("sets/" + name, text);
    }
    const MapSetKept kept = KeepMapSet(platform::NativeSystem(), folder, DustBowl());
    EXPECT_EQ(kept.outcome, c.outcome) << kept.message;
    EXPECT_EQ(kept.name, c.name);
    // The folder is expected to hold what it held before, byte for byte, and one file more only
    // where the set was kept. This also catches a set file that was replaced.
    std::map<std::string, std::string> after = c.before;
    if (c.outcome == MapSetKept::Outcome::kKept) {
      // The number goes into the set as well as the file name: a set kept as "LAN night
      // (2).vexset" has "LAN night (2)" for its "name" in the text.
      after.emplace(c.name + ".vexset", named(DustBowl(), c.name));
    }
    std::map<std::string, std::string> files = Snapshot(folder);
    // Entries with a slash in their path are left out, so that the folder a set is first written
    // in does not count against the comparison.
    std::erase_if(files,
                  [](const auto& file) { return file.first.find('/') != std::string::npos; });
    EXPECT_EQ(files, after);
  }
}

TEST(KeepMapSetTest, ASetWhoseNameCannotNameAFileIsNotKept) {
  TempTree tree;
  MapSet set = DustBowl();
  set.name = "LAN/night";
  const MapSetKept kept = KeepMapSet(platform::NativeSystem(), tree.MakeFolder("sets"), set);
  EXPECT_EQ(kept.outcome, MapSetKept::Outcome::kFailed);
  EXPECT_EQ(kept.message, "A set name cannot hold \"/\".");
  // The name is refused before anything is written, so not even the folder for unfinished files
  // appears.
  EXPECT_TRUE(Snapshot(tree.Path("sets")).empty());
}

// The one test of the names Windows keeps for devices, which an install's files (on Windows)
// and a set's name share: a set's name is UTF-8, a name on Windows is in its ANSI code page, and
// the superscript digits count in both.
TEST(WindowsDeviceNameTest, DevicesInAnyLetterCaseWithAnyExtensionInEitherEncoding) {
  // What counts is the part before the first dot, less blanks at its end: "NUL.tar.gz" and "aux
  // .lab" are devices, "x.con" is not. COM and LPT take exactly one digit from 1 to 9 or a
  // superscript, so "COM0", "LPT10" and a doubled superscript are ordinary names, as is "COM\xc2",
  // where the UTF-8 pair lacks its second byte.
  const struct {
    std::string name;
    bool device;
  } cases[] = {
      {"con", true},
      {"Prn.rcm", true},
      {"aux .lab", true},
      {"NUL.tar.gz", true},
      {"com1", true},
      {"LPT9.rcm", true},
      {"CONIN$", true},
      {"conout$.lab", true},
      {"Conin$ .rcm", true},
      // The superscripts one, two and three: UTF-8, then the one byte of code page 1252.
      {"COM\xc2\xb9", true},
      {"com\xc2\xb2.rcm", true},
      {"Lpt\xc2\xb3.lab", true},
      {"COM\xb9.rcm", true},
      {"lpt\xb2", true},
      {"LPT\xb3 .itm", true},
      {"COM0", false},
      {"LPT10", false},
      {"COM\xe2\x81\xb4", false},  // superscript four
      {"COM\xc2\xb9\xc2\xb9", false},
      {"COM\xc2", false},
      {"COM\xc2\xb4", false},  // an acute accent beside the superscripts
      {"CONIN", false},
      {"CONOUT$$", false},
      {"console", false},
      {"x.con", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWindowsDeviceName(c.name), c.device) << c.name;
  }
}

TEST(SaveMapSetTest, ANameThatCannotNameAFileEverywhereIsRefused) {
  TempTree tree;
  // For a device the message gives the name without its extension and in capitals, so "Lpt1.old"
  // is reported as "LPT1". The name of 201 bytes is one over the limit.
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"", "A map set needs a name."},
      {"a/b", "A set name cannot hold \"/\"."},
      {"a\\b", "A set name cannot hold \"\\\"."},
      {"what?", "A set name cannot hold \"?\"."},
      {"C:night", "A set name cannot hold \":\"."},
      {"..", "A set name cannot begin with a dot."},
      {".hidden", "A set name cannot begin with a dot."},
      {"night.", "A set name cannot end with a dot or a blank."},
      {"night ", "A set name cannot end with a dot or a blank."},
      {"tab\there", "A set name cannot hold control characters."},
      {"caf\xe9", "A set name must be UTF-8 text."},
      {"con", "\"CON\" is a name Windows keeps for a device."},
      {"Lpt1.old", "\"LPT1\" is a name Windows keeps for a device."},
      {"com\xc2\xb9", "\"COM\xc2\xb9\" is a name Windows keeps for a device."},
      {"Conout$.log", "\"CONOUT$\" is a name Windows keeps for a device."},
      {std::string(201, 'n'), "A set name can be at most 200 bytes long."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MapSet set = DustBowl();
    set.name = c.name;
    const MapSetSaved saved = SaveMapSet(platform::NativeSystem(), tree.Path("sets"), set);
    EXPECT_EQ(saved.outcome, MapSetSaved::Outcome::kFailed);
    EXPECT_EQ(saved.message, c.message);
  }
  // The cases share one tree, so this holds for all of them together: a refused name does not even
  // get the sets folder made.
  EXPECT_FALSE(Exists(tree.Path("sets")));
  // Near misses that must pass: two digits after COM, a longer word that begins with "con", and a
  // device name followed by a blank and more text. Accented letters pass as long as they are
  // UTF-8.
  for (const std::string name :
       {"LAN night", "caf\xc3\xa9 n\xc3\xa9 2", "COM10", "console", "COM\xc2\xb9 night"}) {
    EXPECT_EQ(UnsafeSetNameReason(name), std::nullopt) << name;
  }
}

TEST(SaveMapSetTest, ASetThatCouldNotBeReadBackIsNotWritten) {
  TempTree tree;
  MapSet set = DustBowl();
  // The set's own name is fine here; the fault is one the reader would refuse. The message is the
  // reader's, with the save's own words put before it.
  set.maps.front().files.front().name = "maps/dust.rcm";
  const MapSetSaved saved = SaveMapSet(platform::NativeSystem(), tree.Path("sets"), set);
  EXPECT_EQ(saved.outcome, MapSetSaved::Outcome::kFailed);
  EXPECT_EQ(saved.message,
            "The set cannot be saved: Map 1 (\"Dust Bowl\"), file 1 has a folder separator in its "
            "name, \"maps/dust.rcm\".");
  EXPECT_FALSE(Exists(tree.Path("sets/LAN night.vexset")));
}

#ifndef _WIN32
// XDG_DATA_HOME counts only as an absolute path, as the base directory rules say.
TEST(SetsDirectoryTest, IsInTheUsersDataFolder) {
  const char* before = std::getenv("XDG_DATA_HOME");
  // The value is copied because the setenv calls below may overwrite or free the text that getenv
  // points to.
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  // The one object is asked again after each change of the variable, so SetsDirectory() has to
  // look at the environment on every call and not remember its first answer.
  platform::System& system = platform::NativeSystem();
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(system.SetsDirectory(), "/srv/data/vexim/sets");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  // A relative path is passed over, and the answer is the same as with no variable at all, which
  // is checked next.
  EXPECT_EQ(system.SetsDirectory(), system.HomeDirectory() + "/.local/share/vexim/sets");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(system.SetsDirectory(), system.HomeDirectory() + "/.local/share/vexim/sets");
  // If the variable was not set before, the unsetenv above has already restored that. The checks
  // in between are EXPECT and not ASSERT, so a failed one does not skip this step and leave later
  // tests with a changed environment.
  if (kept) {
    ::setenv("XDG_DATA_HOME", kept->c_str(), 1);
  }
}
#endif

}  // namespace
}  // namespace vexim::testing
