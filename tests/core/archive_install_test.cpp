// SPDX-License-Identifier: GPL-3.0-or-later
// Installing maps from real archives, read with libarchive: a table of small archives made here
// (with libarchive's writer, or byte by byte where the archive is one no writer would make),
// each planned, checked against what is on disk, and installed or refused; archives inside
// archives among them. And which files given to install from are archives, told by their content.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "archive/archive_source.h"
#include "archive/zip_writer.h"
#include "core/encoding.h"
#include "core/install/loose_files.h"
#include "core/sets/map_set.h"
#include "core/sets/map_set_export.h"
#include "core/sets/map_set_plan.h"
#include "install_fixture.h"
#include "library_fixture.h"
#include "map_set_support.h"

namespace vexim::testing {
namespace {

// The values MakeArchive can write, each a pairing of a container format with at most one
// compression filter. The two compressed-file values use libarchive's raw format, which has no
// container: it takes a single entry and writes that entry's data without its path.
enum class Format {
  kZip,
  kEncryptedZip,
  kSevenZip,
  kTarGz,
  kTar,
  kTarBz2,
  kTarLz4,
  kTarCompress,  // .tar.Z
  kGzipFile,     // one file, compressed: no archive format around it
  kBzip2File,
};

// One entry for MakeArchive to write. The defaults let a plain {path, data} pair stand for a
// regular file. Folders, links and special files leave `data` empty, and only the two link kinds
// use `linkTarget`.
struct ArchiveEntry {
  std::string path;
  std::string data;
  EntryKind kind = EntryKind::kFile;
  std::string linkTarget = {};  // of a symbolic or hard link
};

// The write callback that archive_write_open is given. Its client data is the string that collects
// the archive, so nothing here touches the disk. It returns the full length, which tells
// libarchive that every byte was taken.
la_ssize_t Append(struct archive*, void* bytes, const void* buffer, size_t length) {
  static_cast<std::string*>(bytes)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// Writes the entries in the order given and returns the archive's bytes. libarchive fixes the
// order of calls: format, filters and options before opening, then a header and its data for each
// entry, then close, then free. The checks are EXPECT and not ASSERT because gtest's fatal checks
// cannot be used in a function that returns a value.
std::string MakeArchive(Format format, const std::vector<ArchiveEntry>& entries) {
  struct archive* archive = archive_write_new();
  switch (format) {
    case Format::kZip:
      archive_write_set_format_zip(archive);
      break;
    case Format::kEncryptedZip:
      archive_write_set_format_zip(archive);
      // The option belongs to the zip writer, so the format has to be set first. The tests hand
      // the passphrase to no reader, which is why such an archive is expected to end in
      // kEncrypted.
      EXPECT_EQ(archive_write_set_options(archive, "zip:encryption=zipcrypt"), ARCHIVE_OK);
      EXPECT_EQ(archive_write_set_passphrase(archive, "secret"), ARCHIVE_OK);
      break;
    case Format::kSevenZip:
      archive_write_set_format_7zip(archive);
      break;
    case Format::kTarGz:
      archive_write_set_format_pax_restricted(archive);
      archive_write_add_filter_gzip(archive);
      break;
    case Format::kTar:
      archive_write_set_format_ustar(archive);
      break;
    case Format::kTarBz2:
      archive_write_set_format_pax_restricted(archive);
      archive_write_add_filter_bzip2(archive);
      break;
    case Format::kTarLz4:
      archive_write_set_format_pax_restricted(archive);
      // Only where this libarchive was built with lz4; the callers skip an empty result.
      if (archive_write_add_filter_lz4(archive) != ARCHIVE_OK) {
        // The writer was never opened, so freeing it produces no bytes; it only keeps the handle
        // from leaking on this early way out.
        archive_write_free(archive);
        return {};
      }
      break;
    case Format::kTarCompress:
      archive_write_set_format_ustar(archive);
      archive_write_add_filter_compress(archive);
      break;
    case Format::kGzipFile:
      // Raw keeps only the data, so the path "data" that the cases pass is lost. Whoever reads the
      // file back has to take the name from the compressed file's own name.
      archive_write_set_format_raw(archive);
      archive_write_add_filter_gzip(archive);
      break;
    case Format::kBzip2File:
      archive_write_set_format_raw(archive);
      archive_write_add_filter_bzip2(archive);
      break;
  }
  // Without this, libarchive pads the last block it hands to the callback up to a full block.
  // OverlappingEntriesBomb finds the zip's end record by counting back from the last byte, so
  // padding there would make it read the wrong fields.
  archive_write_set_bytes_in_last_block(archive, 1);
  std::string bytes;
  // The callback keeps writing into `bytes` until the archive is closed, so the string has to
  // live, at the same address, until then.
  EXPECT_EQ(archive_write_open(archive, &bytes, nullptr, Append, nullptr), ARCHIVE_OK);
  for (const ArchiveEntry& entry : entries) {
    struct archive_entry* header = archive_entry_new();
    archive_entry_set_pathname(header, entry.path.c_str());
    archive_entry_set_perm(header, 0644);
    switch (entry.kind) {
      case EntryKind::kFile:
        archive_entry_set_filetype(header, AE_IFREG);
        // A tar header holds the size and comes before the data, so the size must be known before
        // the header is written.
        archive_entry_set_size(header, static_cast<la_int64_t>(entry.data.size()));
        break;
      case EntryKind::kFolder:
        archive_entry_set_filetype(header, AE_IFDIR);
        break;
      case EntryKind::kSymbolicLink:
        archive_entry_set_filetype(header, AE_IFLNK);
        archive_entry_set_symlink(header, entry.linkTarget.c_str());
        break;
      case EntryKind::kHardLink:
        // libarchive has no file type for a hard link: it is a regular entry that names another
        // entry as its target, here without data of its own.
        archive_entry_set_filetype(header, AE_IFREG);
        archive_entry_set_hardlink(header, entry.linkTarget.c_str());
        break;
      case EntryKind::kSpecial:
        // A FIFO stands in for all the entries that are neither files, folders nor links.
        archive_entry_set_filetype(header, AE_IFIFO);
        break;
    }
    EXPECT_EQ(archive_write_header(archive, header), ARCHIVE_OK) << archive_error_string(archive);
    if (!entry.data.empty()) {
      EXPECT_EQ(archive_write_data(archive, entry.data.data(), entry.data.size()),
                static_cast<la_ssize_t>(entry.data.size()));
    }
    archive_entry_free(header);
  }
  // Closing flushes the compressor and writes what stands at the end, such as a zip's central
  // directory, so `bytes` is whole only after it. The check comes before the free because the
  // error text belongs to the handle.
  EXPECT_EQ(archive_write_close(archive), ARCHIVE_OK) << archive_error_string(archive);
  archive_write_free(archive);
  return bytes;
}

// Bytes that no compressor shrinks.
std::string Noise(std::size_t size) {
  std::string noise(size, '\0');
  // The seed is fixed, so every call with one size gives the same bytes. The cases rely on this:
  // they pack Noise(100000) and later compare the installed file with a fresh Noise(100000).
  std::uint32_t state = 12345;
  for (char& c : noise) {
    // A linear congruential step; the unsigned arithmetic wraps at 32 bits, as it needs to. From
    // 12345 the first new state is 3554416254, whose top byte is 211.
    state = state * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat after a short cycle
    // (the lowest one merely alternates), which a compressor would find.
    c = static_cast<char>(state >> 24);
  }
  return noise;
}

// Keeps the first 60 percent, so 1000 bytes become 600. A zip loses the central directory at its
// end this way, and a gzip stream breaks off in the middle. Multiplying before dividing keeps the
// integer result from rounding down to zero.
std::string Truncated(std::string bytes) {
  bytes.resize(bytes.size() * 6 / 10);
  return bytes;
}

// Zip numbers are stored with the low byte first. Bits above the sixteenth are masked away, so a
// larger value would be cut without notice.
void Put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
// The low half goes first, so 0x04034b50 is written as the bytes 50 4B 03 04, the mark that opens
// a zip's local header.
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Reads back what Put16 writes. The casts to unsigned char matter where char is signed: a byte
// such as 0xE9 would otherwise turn negative and set all the higher bits. Both `at` and `at + 1`
// must lie inside the string.
std::uint32_t Get16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}
// The low half comes first, as in Put32; four bytes from `at` on must be there.
std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  return Get16(bytes, at) | (Get16(bytes, at + 2) << 16);
}

// A zip whose central directory lists `entries` files, every one of them the one deflated
// local entry of 16 MiB of zeros at its start: gigabytes claimed by a few tens of kilobytes.
// The deflated zeros come from libarchive's writer; the rest is put together here.
std::string OverlappingEntriesBomb(std::uint32_t entries) {
  // A sound zip with one entry, from which the checksum, the sizes and the deflated data are taken
  // over, so that each claimed entry really unpacks.
  const std::string model = MakeArchive(Format::kZip, {{"zeros.lab", std::string(16 << 20, '\0')}});
  // A zip without a comment ends in a record of 22 bytes, and the four bytes at offset 16 of that
  // record say where the central directory starts.
  const std::size_t directoryOfModel = Get32(model, model.size() - 22 + 16);
  // The checksum and sizes are read from the central directory because a zip writer may leave them
  // zero in the local header and put them behind the data instead.
  const std::uint32_t crc = Get32(model, directoryOfModel + 16);
  const std::uint32_t packedSize = Get32(model, directoryOfModel + 20);
  const std::uint32_t size = Get32(model, directoryOfModel + 24);
  // A local header has 30 fixed bytes, then the name and the extra field, whose lengths are at 26
  // and 28. With the 9 bytes of "zeros.lab" and no extra field, the data would start at 39. The
  // lengths come from the local header because its extra field may differ from the one in the
  // directory.
  const std::size_t dataOfModel = 30 + Get16(model, 26) + Get16(model, 28);
  const std::string packed = model.substr(dataOfModel, packedSize);

  const std::string name = "zeros.lab";
  // The 26 bytes that a local header and a directory entry have in common, in the same order. With
  // its 4-byte mark a local header comes to the 30 bytes it must have; a directory entry adds 16
  // more, 46 in all.
  auto common = [&](std::string& out) {
    Put16(out, 20);    // version needed
    // No flags means no encryption, and that the checksum and sizes stand in the header itself,
    // not in a record behind the data.
    Put16(out, 0);     // flags
    Put16(out, 8);     // deflated
    Put16(out, 0);     // time
    // The day is in the low five bits and the month in the four above them, so 0x21 is day 1 of
    // month 1 in the first year the format knows. Zero would give a month and a day that do not
    // exist.
    Put16(out, 0x21);  // date
    Put32(out, crc);
    Put32(out, packedSize);
    Put32(out, size);
    Put16(out, static_cast<std::uint32_t>(name.size()));
    Put16(out, 0);  // extra field
  };
  std::string zip;
  Put32(zip, 0x04034b50);
  common(zip);
  zip += name + packed;
  const auto directory = static_cast<std::uint32_t>(zip.size());
  // Each round adds 46 bytes and the 9 of the name, so 1000 entries cost 55000 bytes. As all of
  // them point at offset 0, they claim 1000 times 16 MiB, over 15 GiB, from one deflated entry.
  for (std::uint32_t i = 0; i < entries; ++i) {
    Put32(zip, 0x02014b50);
    Put16(zip, 20);  // made by
    common(zip);
    Put16(zip, 0);  // comment
    Put16(zip, 0);  // disk
    Put16(zip, 0);  // internal attributes
    Put32(zip, 0);  // external attributes
    Put32(zip, 0);  // the one local entry
    zip += name;
  }
  // Measured before the end record is appended, since the size must cover the directory entries
  // alone.
  const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  // The count is written twice, for this disk and for the whole archive. Each field has 16 bits,
  // so `entries` may be at most 65535.
  Put16(zip, entries);
  Put16(zip, entries);
  Put32(zip, directorySize);
  Put32(zip, directory);
  Put16(zip, 0);
  return zip;
}

// 16 MiB of zeros, deflated to some 16 KiB.
std::string ZerosZip() {
  return MakeArchive(Format::kZip, {{"zeros.lab", std::string(16 << 20, '\0')}});
}

// One archive and what must come of it. The first cases fill the fields by position, so a new
// field belongs at the end or their values would shift. `maps` and `leftOut` are compared in
// order, as the plan lists them. With `refused` set, the test ends at the failed plan and looks at
// none of the other expectations.
struct ArchiveCase {
  std::string name = {};
  // A function, so that the archive is put together when its test runs, and a failed check inside
  // MakeArchive is reported by that test.
  std::function<std::string()> bytes = {};
  std::vector<FileSpec> game = {};  // on disk before
  std::vector<FileSpec> backup = {};
  std::vector<std::pair<MapKey, std::string>> maps = {};  // key and level name
  std::vector<std::pair<std::string, LeftOutReason>> leftOut = {};
  Files installed = {};  // what the install adds to the game folder
  // The kind of error that planning must end in; empty when the install is expected to go through.
  std::optional<InstallErrorKind> refused = {};
  // The name the download is stored under. The default says nothing about the format, so the
  // content has to tell; it matters where a compressed single file gets its name from here.
  std::string fileName = "download";
  InstallLimits limits = {};
  std::string mapSet = {};         // the name of the map set the plan offers, if any
  // A part of the plan's message is enough. Left empty, it means that the plan must give no
  // message at all.
  std::string mapSetProblem = {};  // words that why it offers none holds, if it says
};

const std::string kCanyon = Descriptor("Canyon Run");
const std::string kDust = Descriptor("Dust Bowl");

// The file of a set that holds map1 as the cases below have it.
std::string LanNight() {
  return MapSetText({"LAN night", {SetMap("Canyon Run", {{"map1.rcm", kCanyon}})}});
}

// For a single entry whose path tries to leave the folder. Whatever the path, the outcome is the
// same: the folders, drive and climbing parts fall away, x.rcm lands in the game folder itself,
// and nothing is reported as left out.
ArchiveCase OneMap(std::string name, Format format, std::vector<ArchiveEntry> entries) {
  return {std::move(name),
          [format, entries] { return MakeArchive(format, entries); },
          {},
          {},
          {{"X", "Canyon Run"}},
          {},
          {{"x.rcm", kCanyon}}};
}

// The pieces that several cases share are built first. The cases capture them by value because
// their functions run long after this one has returned; a reference would point at a dead local.
std::vector<ArchiveCase> Cases() {
  // The two spellings Map1 and map1 belong to one map, as keys ignore case. The readme and
  // shot.png have no descriptor of their own name, so they are left out.
  const std::vector<ArchiveEntry> canyonInFolder = {
      {"Canyon/", "", EntryKind::kFolder}, {"Canyon/Map1.RCM", kCanyon},
      {"Canyon/map1.lab", "terrain"},      {"Canyon/map1.jpg", "screenshot"},
      {"Canyon/readme.txt", "read me"},    {"Canyon/shot.png", "screenshot"}};
  // The folder is dropped and each file keeps the spelling it had in the archive.
  const Files canyonInstalled = {
      {"Map1.RCM", kCanyon}, {"map1.lab", "terrain"}, {"map1.jpg", "screenshot"}};
  // Names in this list keep their path inside the archive. The folder entry itself is not
  // reported.
  const std::vector<std::pair<std::string, LeftOutReason>> canyonLeftOut = {
      {"Canyon/readme.txt", LeftOutReason::kNoMap}, {"Canyon/shot.png", LeftOutReason::kNoMap}};
  const std::vector<ArchiveEntry> threeMaps = {{"map1.rcm", kCanyon}, {"map1.lab", "1"},
                                               {"map2.rcm", kDust},   {"map2.lab", "2"},
                                               {"map3.rcm", kDust},   {"map3.lab", "3"}};
  // Noise barely shrinks, so nearly all of the packed archive is map1.lab, and cutting it at 60
  // percent falls inside that file's data.
  const std::vector<ArchiveEntry> largeMap = {{"map1.rcm", kCanyon}, {"map1.lab", Noise(100000)}};
  const std::string canyonZip =
      MakeArchive(Format::kZip, {{"map1.rcm", kCanyon}, {"map1.lab", "1"}});
  const std::vector<ArchiveEntry> pack = {
      {"canyon.zip", canyonZip},
      {"dust.zip",
       MakeArchive(Format::kZip, {{"Dust/map2.rcm", kDust}, {"Dust/map2.lab", Noise(100000)}})},
      {"readme.txt", "two maps"}};
  // Packed into another zip, this one sits on the second level and the two archives it holds on
  // the third, which is one too deep.
  const std::string innerWithDeeper = MakeArchive(
      Format::kZip, {{"map1.rcm", kCanyon},
                     {"map1.lab", "1"},
                     {"deeper.zip", MakeArchive(Format::kZip, {{"map3.rcm", kDust}})},
                     {"map2.tar.gz", MakeArchive(Format::kTarGz, {{"map2.rcm", kDust}})}});
  const std::string canyon7z = MakeArchive(Format::kSevenZip, {{"map1.rcm", kCanyon}});
  const std::string largeZip = MakeArchive(Format::kZip, largeMap);
  // Its file names differ from those in largeZip, so the two can share a download without a clash
  // of names.
  const std::string largeZip2 =
      MakeArchive(Format::kZip, {{"map2.rcm", kDust}, {"map2.lab", Noise(100000)}});
  const std::string threeMapsZip = MakeArchive(Format::kZip, threeMaps);
  // The positional cases give, after the bytes, the game folder, the backup folder, the maps, what
  // is left out, what is installed and the refusal. The empty braces in between hold those places.
  return {
      {"OneMapAtTheRoot",
       [] {
         return MakeArchive(Format::kZip, {{"map1.rcm", kCanyon}, {"map1.lab", "terrain"}});
       },
       {},
       {},
       {{"MAP1", "Canyon Run"}},
       {},
       {{"map1.rcm", kCanyon}, {"map1.lab", "terrain"}}},
      {"AMapInAFolderBesideAReadme",
       [=] { return MakeArchive(Format::kZip, canyonInFolder); },
       {},
       {},
       {{"MAP1", "Canyon Run"}},
       canyonLeftOut,
       canyonInstalled},
      {"TwoMaps",
       [] {
         return MakeArchive(Format::kZip, {{"map1.rcm", kCanyon}, {"map2.rcm", kDust}});
       },
       {},
       {},
       {{"MAP1", "Canyon Run"}, {"MAP2", "Dust Bowl"}},
       {},
       {{"map1.rcm", kCanyon}, {"map2.rcm", kDust}}},
      {"AClashOnEachSide",
       [=] { return MakeArchive(Format::kZip, threeMaps); },
       {{"MAP1.txt", "notes"}},
       {{"map2.rcm", kDust}},
       {{"MAP3", "Dust Bowl"}},
       // The backup folder's map2 lacks the download's map2.lab: another version.
       {{"map1.rcm", LeftOutReason::kTakenInGameFolder},
        {"map2.rcm", LeftOutReason::kOtherVersion}},
       {{"map3.rcm", kDust}, {"map3.lab", "3"}}},
      {"TwoEntriesFlattenedToOneName",
       [] {
         // Without their folders the two .lab files would share one name, as case does not count.
         // Neither is preferred: the whole map is left out, its sound descriptor with it, and
         // reported once under the later spelling.
         return MakeArchive(Format::kZip,
                            {{"a/map1.lab", "a"}, {"b/MAP1.LAB", "b"}, {"map1.rcm", kCanyon}});
       },
       {},
       {},
       {},
       {{"MAP1.LAB", LeftOutReason::kSameName}},
       {}},
      OneMap("ClimbingUp", Format::kZip, {{"../x.rcm", kCanyon}}),
      OneMap("AbsolutePath", Format::kZip, {{"/abs/x.rcm", kCanyon}}),
      OneMap("DriveLetter", Format::kTar, {{"C:\\x.rcm", kCanyon}}),
      OneMap("BackslashesClimbingUp", Format::kTar, {{"a\\..\\..\\x.rcm", kCanyon}}),
      {"LinksAndAFifo",
       [] {
         // Only a tar carries all of these kinds here. Each is left out for its own reason, the
         // hard link too although its target is in the same archive, and the map is still
         // installed with its descriptor alone.
         return MakeArchive(Format::kTar,
                            {{"map1.rcm", kCanyon},
                             {"map1.lab", "", EntryKind::kSymbolicLink, "../../etc/passwd"},
                             {"map1.itm", "", EntryKind::kHardLink, "map1.rcm"},
                             {"map1.pipe", "", EntryKind::kSpecial}});
       },
       {},
       {},
       {{"MAP1", "Canyon Run"}},
       {{"map1.lab", LeftOutReason::kLink},
        {"map1.itm", LeftOutReason::kLink},
        {"map1.pipe", LeftOutReason::kSpecial}},
       {{"map1.rcm", kCanyon}}},
      {"ASymbolicLinkInAZip",
       [] {
         // A zip marks a link only in the entry's attributes and stores the target as its data.
         // Taken for a plain file, the entry would be installed as a map1.lab holding the text of
         // a path.
         return MakeArchive(
             Format::kZip,
             {{"map1.rcm", kCanyon}, {"map1.lab", "", EntryKind::kSymbolicLink, "/etc/passwd"}});
       },
       {},
       {},
       {{"MAP1", "Canyon Run"}},
       {{"map1.lab", LeftOutReason::kLink}},
       {{"map1.rcm", kCanyon}}},
      {"SevenZip",
       [=] { return MakeArchive(Format::kSevenZip, canyonInFolder); },
       {},
       {},
       {{"MAP1", "Canyon Run"}},
       canyonLeftOut,
       canyonInstalled},
      {"TarGz",
       [=] { return MakeArchive(Format::kTarGz, canyonInFolder); },
       {},
       {},
       {{"MAP1", "Canyon Run"}},
       canyonLeftOut,
       canyonInstalled},
      {"ANameNotValidUtf8KeptAsBytes",
       [] {
         // The byte E9 before a "p" is not valid UTF-8. The key puts only the ASCII letters in
         // upper case and keeps the byte, as does the installed name. The escape ends before "p"
         // because that is no hex digit.
         return MakeArchive(Format::kTar, {{"m\xE9p.rcm", kCanyon}});
       },
       {},
       {},
       {{"M\xE9P", "Canyon Run"}},
       {},
       {{"m\xE9p.rcm", kCanyon}}},
      {"Encrypted",
       [] {
         return MakeArchive(Format::kEncryptedZip, {{"map1.rcm", kCanyon}});
       },
       {},
       {},
       {},
       {},
       {},
       InstallErrorKind::kEncrypted},
      {"TruncatedZip",
       [=] { return Truncated(MakeArchive(Format::kZip, largeMap)); },
       {},
       {},
       {},
       {},
       {},
       InstallErrorKind::kDamaged},
      {"TruncatedTarGz",
       [=] { return Truncated(MakeArchive(Format::kTarGz, largeMap)); },
       {},
       {},
       {},
       {},
       {},
       InstallErrorKind::kDamaged},
      {"OverlappingEntriesBomb",
       [] { return OverlappingEntriesBomb(1000); },
       {},
       {},
       {},
       {},
       {},
       InstallErrorKind::kBomb},
      {"NotAnArchive",
       [] { return std::string("[level]\r\nNAME: Not packed\r\n"); },
       {},
       {},
       {},
       {},
       {},
       InstallErrorKind::kUnknownFormat},
      {.name = "ASingleCompressedFileNamedAfterIt",
       .bytes =
           [] {
             // The archive carries no name for its one file, so map1.rcm comes from the download's
             // name without its .bz2.
             return MakeArchive(Format::kBzip2File, {{"data", kCanyon}});
           },
       .maps = {{"MAP1", "Canyon Run"}},
       .installed = {{"map1.rcm", kCanyon}},
       .fileName = "map1.rcm.bz2"},
      {.name = "TarBz2",
       .bytes = [=] { return MakeArchive(Format::kTarBz2, canyonInFolder); },
       .maps = {{"MAP1", "Canyon Run"}},
       .leftOut = canyonLeftOut,
       .installed = canyonInstalled},

      // Archives inside the download.
      {.name = "APackOfZips",
       .bytes = [=] { return MakeArchive(Format::kZip, pack); },
       .maps = {{"MAP1", "Canyon Run"}, {"MAP2", "Dust Bowl"}},
       .leftOut = {{"readme.txt", LeftOutReason::kNoMap}},
       .installed = {{"map1.rcm", kCanyon},
                     {"map1.lab", "1"},
                     {"map2.rcm", kDust},
                     {"map2.lab", Noise(100000)}}},
      {.name = "APackWithOneMapTaken",
       .bytes = [=] { return MakeArchive(Format::kZip, pack); },
       .game = {{"MAP1.lab", "older"}},
       .maps = {{"MAP2", "Dust Bowl"}},
       .leftOut = {{"map1.rcm", LeftOutReason::kTakenInGameFolder},
                   {"readme.txt", LeftOutReason::kNoMap}},
       .installed = {{"map2.rcm", kDust}, {"map2.lab", Noise(100000)}}},
      {.name = "ATarGzHoldingAZipBesideAMap",
       .bytes =
           [=] {
             return MakeArchive(Format::kTarGz,
                                {{"maps/canyon.zip", canyonZip}, {"map2.rcm", kDust}});
           },
       .maps = {{"MAP1", "Canyon Run"}, {"MAP2", "Dust Bowl"}},
       .installed = {{"map1.rcm", kCanyon}, {"map1.lab", "1"}, {"map2.rcm", kDust}}},
      {.name = "ACompressedMapInAZip",
       .bytes =
           [] {
             // As with a compressed download, the name comes from outside: the zip's entry without
             // its .gz.
             return MakeArchive(
                 Format::kZip,
                 {{"map1.rcm.gz", MakeArchive(Format::kGzipFile, {{"data", kCanyon}})}});
           },
       .maps = {{"MAP1", "Canyon Run"}},
       .installed = {{"map1.rcm", kCanyon}}},
      {.name = "ThreeLevelsTheDeepestLeftOut",
       .bytes =
           [=] {
             // The download is the first level and inner.zip the second. The archives inside that
             // are not opened but listed by their joined path, while the map lying beside them is
             // installed.
             return MakeArchive(Format::kZip, {{"outer/inner.zip", innerWithDeeper}});
           },
       .maps = {{"MAP1", "Canyon Run"}},
       .leftOut = {{"outer/inner.zip/deeper.zip", LeftOutReason::kArchiveTooDeep},
                   {"outer/inner.zip/map2.tar.gz", LeftOutReason::kArchiveTooDeep}},
       .installed = {{"map1.rcm", kCanyon}, {"map1.lab", "1"}}},
      {.name = "A7zInsideAZip",
       .bytes =
           [=] {
             // A 7z keeps its directory at the end, so it cannot be read in one pass from start to
             // finish as an entry of another archive. The SevenZip case shows that one is accepted
             // as the download itself.
             return MakeArchive(Format::kZip, {{"canyon.7z", canyon7z}, {"map2.rcm", kDust}});
           },
       .maps = {{"MAP2", "Dust Bowl"}},
       .leftOut = {{"canyon.7z", LeftOutReason::kArchiveReadOutOfOrder}},
       .installed = {{"map2.rcm", kDust}}},
      {.name = "ADamagedZipInside",
       .bytes =
           [=] {
             // One damaged archive inside refuses the whole download, although map2 is intact and
             // comes first.
             return MakeArchive(Format::kZip,
                                {{"map2.rcm", kDust}, {"broken.zip", Truncated(largeZip)}});
           },
       .refused = InstallErrorKind::kDamaged},
      {.name = "AnEncryptedZipInside",
       .bytes =
           [] {
             return MakeArchive(
                 Format::kZip,
                 {{"locked.zip", MakeArchive(Format::kEncryptedZip, {{"map1.rcm", kCanyon}})}});
           },
       .refused = InstallErrorKind::kEncrypted},

      // The bounds hold for the download whole, the archives inside it included: each of these
      // archives inside would pass alone.
      {.name = "ABombInside",
       .bytes =
           [] {
             return MakeArchive(Format::kZip, {{"map1.rcm", kCanyon}, {"zeros.zip", ZerosZip()}});
           },
       .refused = InstallErrorKind::kBomb},
      // What lies behind an archive inside, in its entry, is unpacked as much as the archive.
      {.name = "ZerosBehindAnArchiveInside",
       .bytes =
           [] {
             return MakeArchive(Format::kTarGz,
                                {{"map1.tar", MakeArchive(Format::kTar, {{"map1.rcm", kCanyon}}) +
                                                  std::string(16 << 20, '\0')}});
           },
       .refused = InstallErrorKind::kBomb},
      {.name = "SizesSummedOverTheArchivesInside",
       .bytes =
           [=] {
             // Each zip unpacks to a little over 100000 bytes, below the limit of 150000, but the
             // two together come to more than 200000.
             return MakeArchive(Format::kZip, {{"a.zip", largeZip}, {"b.zip", largeZip2}});
           },
       .refused = InstallErrorKind::kTooLarge,
       .limits = {.maxUnpackedBytes = 150000}},
      {.name = "EntriesCountedInsideTheArchivesInside",
       .bytes =
           [=] {
             // Each zip holds 6 entries, under the limit of 10; the two together hold at least 12.
             return MakeArchive(Format::kZip, {{"a.zip", threeMapsZip}, {"b.zip", threeMapsZip}});
           },
       .refused = InstallErrorKind::kTooManyEntries,
       .limits = {.maxEntries = 10}},

      // The map set that a set exported with its maps carries: read, and never installed.
      {.name = "AMapSetBesideItsMaps",
       .bytes =
           [] {
             // The set shows up only as the plan's map set: it is neither installed nor listed
             // among the files left out.
             return MakeArchive(
                 Format::kZip,
                 {{"map1.rcm", kCanyon}, {"map1.lab", "1"}, {"LAN night.vexset", LanNight()}});
           },
       .maps = {{"MAP1", "Canyon Run"}},
       .installed = {{"map1.rcm", kCanyon}, {"map1.lab", "1"}},
       .mapSet = "LAN night"},
      {.name = "AMapSetNamedAsAMapIsNoneOfItsFiles",
       .bytes =
           [] {
             // By its name the file would belong to MAP1. At the top level it is taken for the set
             // all the same, and its extension is recognised in upper case.
             return MakeArchive(Format::kZip, {{"MAP1.VEXSET", LanNight()}, {"map1.rcm", kCanyon}});
           },
       .maps = {{"MAP1", "Canyon Run"}},
       .installed = {{"map1.rcm", kCanyon}},
       .mapSet = "LAN night"},
      {.name = "AMapSetBehindDotSlashInATar",
       .bytes =
           [] {
             // Many tars write their entries with a leading "./", which must not count as a
             // folder, or the set would be treated as an ordinary file.
             return MakeArchive(Format::kTarGz,
                                {{"./map1.rcm", kCanyon}, {"./lan.vexset", LanNight()}});
           },
       .maps = {{"MAP1", "Canyon Run"}},
       .installed = {{"map1.rcm", kCanyon}},
       .mapSet = "LAN night"},
      // A set that cannot be read costs the maps nothing.
      {.name = "AMapSetThatIsNoSet",
       .bytes =
           [] {
             // The text breaks off before its closing brace, so it fails as JSON before anything
             // in it is looked at.
             return MakeArchive(Format::kZip,
                                {{"map1.rcm", kCanyon}, {"lan.vexset", "{\"vexim-set\": 1"}});
           },
       .maps = {{"MAP1", "Canyon Run"}},
       .installed = {{"map1.rcm", kCanyon}},
       .mapSetProblem = "The map set lan.vexset cannot be read: This is not a map set: the file "
                        "is not JSON text"},
      {.name = "AMapSetTooLargeToBeOne",
       .bytes =
           [] {
             // One byte past the bound, the smallest size that has to be turned down.
             return MakeArchive(
                 Format::kZip, {{"map1.rcm", kCanyon}, {"lan.vexset", Noise(kMapSetMaxBytes + 1)}});
           },
       .maps = {{"MAP1", "Canyon Run"}},
       .installed = {{"map1.rcm", kCanyon}},
       .mapSetProblem = "larger than 16 MiB"},
      {.name = "TwoMapSets",
       .bytes =
           [] {
             // The two sets are identical, yet none is chosen: the plan offers no set and names
             // both files in its message.
             return MakeArchive(
                 Format::kZip,
                 {{"map1.rcm", kCanyon}, {"a.vexset", LanNight()}, {"b.vexset", LanNight()}});
           },
       .maps = {{"MAP1", "Canyon Run"}},
       .installed = {{"map1.rcm", kCanyon}},
       .mapSetProblem = "holds more than one map set (a.vexset, b.vexset)"},
      // Anywhere but among the download's own entries at its top level, a set's file is a file
      // like any other: of the map of its key, or of none.
      {.name = "MapSetsInAFolderOrInAnArchiveInside",
       .bytes =
           [] {
             // The map1.vexset in the folder has the key of map1 and is installed as one of its
             // files. The other two have the key of no map in the download and are left out. The
             // plan offers no set and gives no message about one.
             return MakeArchive(
                 Format::kZip, {{"map1.rcm", kCanyon},
                                {"sets/map1.vexset", LanNight()},
                                {"sets/lan.vexset", LanNight()},
                                {"inner.zip", MakeArchive(Format::kZip, {{"lan.vexset", LanNight()},
                                                                         {"map2.rcm", kDust}})}});
           },
       .maps = {{"MAP1", "Canyon Run"}, {"MAP2", "Dust Bowl"}},
       .leftOut = {{"sets/lan.vexset", LeftOutReason::kNoMap},
                   {"inner.zip/lan.vexset", LeftOutReason::kNoMap}},
       .installed = {{"map1.rcm", kCanyon}, {"map1.vexset", LanNight()}, {"map2.rcm", kDust}}},
  };
}

class ArchiveInstallTest : public InstallFixture,
                           public ::testing::WithParamInterface<ArchiveCase> {};

// Stores the download, plans, compares the plan with the case, then installs and compares the
// disk. A refused case stops after planning.
TEST_P(ArchiveInstallTest, PlansThenInstallsOrRefusesWritingNothing) {
  const ArchiveCase& c = GetParam();
  tree.WriteAll("game", c.game);
  tree.WriteAll("backup", c.backup);
  tree.MakeFolder("downloads");
  tree.Write("downloads/" + c.fileName, c.bytes());
  // Taken after the last file of the setup is written, so that any later difference comes from
  // planning or installing.
  const Disk before = Look();
  auto source = OpenArchive(system, tree.Path("downloads/" + c.fileName));

  auto plan = PlanInstall(system, *source, folders, {}, c.limits);
  // Checked before the two outcomes part, because planning may write nothing whether it succeeds
  // or fails.
  EXPECT_EQ(Look(), before);
  if (c.refused) {
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().kind, *c.refused) << DescribeInstallError(plan.error());
    return;
  }
  ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
  std::vector<std::pair<MapKey, std::string>> maps;
  for (const PlannedMap& map : plan.value().maps) {
    maps.emplace_back(map.key, map.levelName);
  }
  EXPECT_EQ(maps, c.maps);
  std::vector<std::pair<std::string, LeftOutReason>> leftOut;
  for (const LeftOut& entry : plan.value().leftOut) {
    leftOut.emplace_back(entry.name, entry.reason);
  }
  EXPECT_EQ(leftOut, c.leftOut);
  const std::optional<MapSet>& mapSet = plan.value().mapSet;
  EXPECT_EQ(mapSet ? mapSet->name : "", c.mapSet);
  const std::string& problem = plan.value().mapSetProblem;
  EXPECT_EQ(problem.empty(), c.mapSetProblem.empty()) << problem;
  // An empty text is found in every string, so this line says something only where a message is
  // expected; the line before it covers the cases without one.
  EXPECT_NE(problem.find(c.mapSetProblem), std::string::npos) << problem;

  // The same source is read a second time here, after planning has gone through it, and under the
  // same limits.
  auto report = InstallMaps(system, *source, plan.value(), {}, c.limits);
  ASSERT_TRUE(report.ok()) << DescribeInstallError(report.error());
  EXPECT_EQ(report.value().installed, KeysOf(plan.value()));
  // Comparing everything on disk, and not just the new files, also catches a changed older file or
  // a leftover from the install.
  EXPECT_EQ(Look(), With(before, c.installed));
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveInstallTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A file given to install from, under a name that may say nothing of what it is: read as an
// archive or as a file of a map, as the windows send it, and planned alone.
struct ContentCase {
  std::string name;
  std::string fileName;
  std::function<std::string()> bytes;
  // The answer expected from ReadsAsArchive; the test also goes by it when it chooses how to open
  // the file.
  bool archive = false;
  std::vector<MapKey> maps = {};
  std::optional<InstallErrorKind> refused = {};
};

// Names and contents are deliberately at odds here: archives without an extension or under that of
// another file, and map files whose bytes could be mistaken for an archive.
std::vector<ContentCase> ContentCases() {
  const std::vector<ArchiveEntry> oneMap = {{"map1.rcm", kCanyon}, {"map1.lab", "terrain"}};
  return {
      {"TarBz2WithNoExtension",
       "canyon",
       [=] { return MakeArchive(Format::kTarBz2, oneMap); },
       true,
       {"MAP1"}},
      // A bzip2 block of data that does not compress reaches past the first bytes looked at.
      {"LargeTarBz2UnderATextName",
       "canyon.txt",
       [] {
         // A bzip2 block can hold up to 900000 bytes and gives nothing back until it has been read
         // whole. The 300000 bytes of noise fit into one block, so there is no tar header to see
         // until nearly the entire file is in.
         return MakeArchive(Format::kTarBz2, {{"map1.rcm", kCanyon}, {"map1.lab", Noise(300000)}});
       },
       true,
       {"MAP1"}},
      {"TarLz4WithNoExtension",
       "canyon",
       [=] { return MakeArchive(Format::kTarLz4, oneMap); },
       true,
       {"MAP1"}},
      {"TarZWithNoExtension",
       "canyon",
       [=] { return MakeArchive(Format::kTarCompress, oneMap); },
       true,
       {"MAP1"}},
      {"SingleBzip2File",
       "map1.rcm.bz2",
       [] {
         return MakeArchive(Format::kBzip2File, {{"data", kCanyon}});
       },
       true,
       {"MAP1"}},
      {"SingleBzip2FileUnderItsOwnName",
       "map1.rcm",
       [] {
         // The name is that of a plain descriptor and has no .bz2 to take off, so the content
         // alone shows that it must be unpacked, and the file keeps its name.
         return MakeArchive(Format::kBzip2File, {{"data", kCanyon}});
       },
       true,
       {"MAP1"}},
      {"ZipRenamedDat",
       "canyon.dat",
       [=] { return MakeArchive(Format::kZip, oneMap); },
       true,
       {"MAP1"}},
      {"SevenZipWithNoExtension",
       "canyon",
       [=] { return MakeArchive(Format::kSevenZip, oneMap); },
       true,
       {"MAP1"}},
      {"Descriptor", "map1.rcm", [] { return kCanyon; }, false, {"MAP1"}},
      {"BinaryMapFile", "map1.lab", [] { return Noise(100000); }, false},
      // What a tar's end reads as.
      {"MapFileOfZeros", "map1.lab", [] { return std::string(100000, '\0'); }, false},
      {"EmptyFile", "map1.lab", [] { return std::string(); }, false},
      // Under an archive's name, a download that went wrong is refused with its reason.
      {"ErrorPageUnderAZipName",
       "canyon.zip",
       [] { return std::string("<html>Gone</html>"); },
       true,
       {},
       InstallErrorKind::kUnknownFormat},
  };
}

class ArchiveContentTest : public InstallFixture,
                           public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ArchiveContentTest, IsReadAsWhatItHolds) {
  const ContentCase& c = GetParam();
  const std::string bytes = c.bytes();
  // MakeArchive returns nothing only where this libarchive lacks the filter. The test for
  // `archive` keeps EmptyFile running, whose empty content is the point of the case.
  if (c.archive && bytes.empty()) {
    GTEST_SKIP() << "this libarchive writes no such archive";
  }
  tree.MakeFolder("downloads");
  const std::string path = tree.Path("downloads/" + c.fileName);
  tree.Write("downloads/" + c.fileName, bytes);

  // Fatal, because the source opened next is chosen by the expected answer and would be the wrong
  // one if the two disagreed.
  ASSERT_EQ(ReadsAsArchive(system, path), c.archive);
  std::unique_ptr<EntrySource> source =
      c.archive ? OpenArchive(system, path)
                : std::make_unique<LooseFileSource>(system, std::vector<std::string>{path});
  auto plan = PlanInstall(system, *source, folders);
  if (c.refused) {
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().kind, *c.refused) << DescribeInstallError(plan.error());
    return;
  }
  ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
  EXPECT_EQ(KeysOf(plan.value()), c.maps);
}

INSTANTIATE_TEST_SUITE_P(Files, ArchiveContentTest, ::testing::ValuesIn(ContentCases()),
                         [](const auto& info) { return info.param.name; });

// The files of one map given together, one a binary that is no archive, stay one map.
TEST_F(ArchiveContentTest, FilesOfAMapGivenTogetherStayLoose) {
  // Noise and a long run of zeros are the contents most likely to be misread: random bytes may
  // resemble a packed format, and zeros look like the end of a tar.
  tree.WriteAll(
      "downloads",
      {{"map1.rcm", kCanyon}, {"map1.lab", Noise(100000)}, {"map1.itm", std::string(70000, '\0')}});
  std::vector<std::string> paths;
  for (const char* name : {"map1.rcm", "map1.lab", "map1.itm"}) {
    paths.push_back(tree.Path(std::string("downloads/") + name));
    EXPECT_FALSE(ReadsAsArchive(system, paths.back())) << name;
  }
  // All three paths go into one source, so that planning can bring them together by their key.
  LooseFileSource source(system, paths);
  auto plan = PlanInstall(system, source, folders);
  ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
  // Fatal, since the next line reads the first map.
  ASSERT_EQ(plan.value().maps.size(), 1u);
  EXPECT_EQ(plan.value().maps[0].files.size(), 3u);
}

// Every member of the zip at `path`, by name, with its bytes, read with libarchive.
Files ReadZip(const std::string& path) {
  // Uses libarchive directly and not the program's own reader, so that a mistake shared by its
  // writer and reader would still show.
  Files members;
  struct archive* archive = archive_read_new();
  archive_read_support_format_zip(archive);
  EXPECT_EQ(archive_read_open_filename(archive, path.c_str(), 65536), ARCHIVE_OK)
      << archive_error_string(archive);
  struct archive_entry* header = nullptr;
  while (archive_read_next_header(archive, &header) == ARCHIVE_OK) {
    // An exported zip holds regular files only, with no entries for folders or links.
    EXPECT_EQ(archive_entry_filetype(header), AE_IFREG) << archive_entry_pathname(header);
    std::string bytes;
    char buffer[65536];
    la_ssize_t got = 0;
    // A read gives 0 at the end of the entry and a negative number on an error; the check after
    // the loop tells the two apart.
    while ((got = archive_read_data(archive, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(got, 0) << archive_error_string(archive);
    // A zip may list one name twice, which a map would hide, so an insertion that fails counts as
    // an error.
    EXPECT_TRUE(members.emplace(archive_entry_pathname(header), std::move(bytes)).second)
        << archive_entry_pathname(header) << " twice";
  }
  archive_read_free(archive);
  return members;
}

class MapSetZipTest : public LibraryTest {};

// A set given to a friend with its maps: the zip holds them and the set, and installed into the
// friend's empty folders, it gives back the set and maps that match it by content.
TEST_F(MapSetZipTest, ComesBackWholeThroughAnInstall) {
  // One map in each folder, one of them larger than a piece read at a time.
  const Files canyon = {{"Canyon.RCM", kCanyon}, {"canyon.lab", Noise(1500000)}};
  // The empty picture checks that a file without any bytes survives the export and the install.
  const Files dust = {{"dust.rcm", kDust}, {"dust.lab", "dust"}, {"dust.jpg", ""}};
  for (const auto& [name, bytes] : canyon) {
    tree.Write("game/" + name, bytes);
  }
  for (const auto& [name, bytes] : dust) {
    tree.Write("backup/" + name, bytes);
  }
  // The export works from the library's catalogue, which has to be read again after the files were
  // written.
  Refresh();
  const MapSet set{"LAN night", {SetMap("Canyon Run", canyon), SetMap("Dust Bowl", dust)}};
  tree.MakeFolder("out");
  const std::string zip = tree.Path("out/lan.zip");

  const MapSetExported exported = ExportMapSetAsZip(library, set, zip);
  ASSERT_EQ(exported.outcome, MapSetExported::Outcome::kWritten) << exported.message;
  EXPECT_EQ(exported.written, (std::vector<std::string>{"Canyon Run", "Dust Bowl"}));
  EXPECT_TRUE(exported.leftOut.empty());
  // What the friend should end up with: the files of both folders together. The zip holds the same
  // files and the set's text, so the two expectations are kept apart.
  Files expected = canyon;
  expected.insert(dust.begin(), dust.end());
  Files inZip = expected;
  inZip["LAN night.vexset"] = MapSetText(set);
  EXPECT_EQ(ReadZip(zip), inZip);
  // The zip must be the only thing in the folder, with no temporary file left beside it.
  EXPECT_EQ(Snapshot(tree.Path("out")).size(), 1u);

  // Both folders are new and empty, so no file of the set can clash or count as already there.
  const InstallFolders friends{tree.MakeFolder("friend/game"), tree.MakeFolder("friend/backup"),
                               GameSide};
  auto source = OpenArchive(library.system, zip);
  auto plan = PlanInstall(library.system, *source, friends);
  ASSERT_TRUE(plan.ok()) << DescribeInstallError(plan.error());
  ASSERT_TRUE(plan.value().mapSet.has_value()) << plan.value().mapSetProblem;
  EXPECT_EQ(*plan.value().mapSet, set);
  EXPECT_TRUE(plan.value().leftOut.empty());
  auto report = InstallMaps(library.system, *source, plan.value());
  ASSERT_TRUE(report.ok()) << DescribeInstallError(report.error());
  EXPECT_EQ(report.value().installed, (std::vector<MapKey>{"CANYON", "DUST"}));
  EXPECT_EQ(Snapshot(friends.game), expected);  // the set's file is not among the maps

  // A second library on the same system with the friend's folders in its settings; they must be
  // set before the catalogue is read.
  FakeUserInterface friendsWindows;
  Library friendsLibrary(library.system, friendsWindows);
  friendsLibrary.settings.gameDirectory = friends.game;
  friendsLibrary.settings.backupDirectory = friends.backup;
  ASSERT_EQ(RefreshCatalogue(friendsLibrary), RefreshResult::kDone);
  // The install put both maps into the friend's game folder, dust too although it came from a
  // backup folder. The set therefore asks for no move: both maps stay, and none is missing or
  // different in content.
  const MapSetPlan matched = PlanMapSet(friendsLibrary, *plan.value().mapSet);
  ASSERT_TRUE(matched.Ready()) << matched.error;
  EXPECT_TRUE(matched.missing.empty());
  EXPECT_TRUE(matched.otherContent.empty());
  EXPECT_TRUE(matched.comingIn.empty());
  EXPECT_TRUE(matched.goingOut.empty());
  std::vector<MapKey> staying;
  for (const SetPlanMap& map : matched.staying) {
    staying.push_back(map.key);
  }
  // Sorted because only which maps stay is checked, not the order in which the plan lists them.
  std::sort(staying.begin(), staying.end());
  EXPECT_EQ(staying, (std::vector<MapKey>{"CANYON", "DUST"}));
}

}  // namespace
}  // namespace vexim::testing
