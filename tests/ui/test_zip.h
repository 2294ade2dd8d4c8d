// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Zips the window tests write themselves, as a download site or a friend would send them, with
// libarchive's writer. Tests that include this link LibArchive::LibArchive.

#include <archive.h>
#include <archive_entry.h>

#include <QByteArray>
#include <utility>
#include <vector>

namespace vexim::uitest {

// A zip's members in order: each path in the zip, with its bytes.
using ZipEntries = std::vector<std::pair<QByteArray, QByteArray>>;

inline la_ssize_t AppendToBytes(struct archive*, void* out, const void* data, size_t size) {
  static_cast<QByteArray*>(out)->append(static_cast<const char*>(data),
                                        static_cast<qsizetype>(size));
  return static_cast<la_ssize_t>(size);
}

// The bytes of a zip of plain files.
inline QByteArray Zip(const ZipEntries& entries) {
  QByteArray bytes;
  struct archive* archive = archive_write_new();
  archive_write_set_format_zip(archive);
  archive_write_open(archive, &bytes, nullptr, AppendToBytes, nullptr);
  for (const auto& [path, data] : entries) {
    struct archive_entry* header = archive_entry_new();
    archive_entry_set_pathname(header, path.constData());
    archive_entry_set_filetype(header, AE_IFREG);
    archive_entry_set_perm(header, 0644);
    archive_entry_set_size(header, data.size());
    archive_write_header(archive, header);
    archive_write_data(archive, data.constData(), static_cast<size_t>(data.size()));
    archive_entry_free(header);
  }
  archive_write_close(archive);
  archive_write_free(archive);
  return bytes;
}

}  // namespace vexim::uitest
