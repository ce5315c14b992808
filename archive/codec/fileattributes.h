#pragma once

#include "comtypes.h"

#include <QString>

#include <cstdint>

// Windows attributes synthesised from a file's mode, and file times as 100 ns ticks, from one
// stat call, so that the update callback and the input streams give the library the same values.
constexpr std::uint32_t attributeReadOnly = 0x01;
constexpr std::uint32_t attributeDirectory = 0x10;
constexpr std::uint32_t attributeArchive = 0x20;
// The library's own mark that the high 16 bits carry a Unix mode.
constexpr std::uint32_t attributeUnixExtension = 0x8000;

struct FileStatus
{
    std::uint64_t size = 0;
    std::uint32_t mode = 0;
    std::uint32_t attributes = 0;
    // 100 ns ticks since 1601 (UTC); the birth time is the modification time when the file
    // system gives none.
    std::uint64_t creationTime = 0;
    std::uint64_t accessTime = 0;
    std::uint64_t modificationTime = 0;
    bool isDir = false;
    bool isLink = false;
};

// 0x8000 | st_mode << 16, plus 0x10 for a folder, 0x20 otherwise, and 0x01 when the owner may not
// write.
std::uint32_t attributesFromMode(std::uint32_t mode);
// Follows links; false when nothing can be stat'ed there.
bool statFile(const QString &path, FileStatus &status);
// The entry itself: a symbolic link is described as a link (its size is that of its target text,
// its attributes carry the link type), never as what it points to.
bool statEntry(const QString &path, FileStatus &status);
// Whether attributes in the library's Unix form (0x8000 | mode << 16) mark a symbolic link.
bool attributesMarkLink(std::uint32_t attributes);
// The same for an open descriptor.
bool statDescriptor(int fd, FileStatus &status);

// Applies attributes to a regular file or a folder (never through a link, never to other kinds):
// with 0x8000 the mode's permission bits (no setuid, setgid or sticky); without it, read-only
// clears the write bits. False when nothing was applied.
bool setFileAttributes(const QString &path, std::uint32_t attributes);
// The permission bits attributes ask for on a file or folder whose mode is current; false when
// they ask for no change.
bool permissionsForAttributes(std::uint32_t attributes, std::uint32_t current, std::uint32_t &permissions);
