#pragma once

#include "comtypes.h"

#include <QString>

#include <array>
#include <cstdint>

// One archive format the program knows: a row of archiveFormats.
struct ArchiveFormat
{
    // Indices of methods, in the order of compressionMethodNames.
    enum Method
    {
        Lzma2,
        Lzma,
        Ppmd,
        Bzip2,
        Deflate,
        Deflate64,
        MethodCount
    };
    // Indices of levels.
    enum Level
    {
        Store,
        Fastest,
        Fast,
        Normal,
        Maximum,
        Ultra,
        LevelCount
    };
    // A signature shorter than 8 bytes ends with this byte; one that begins with it is empty.
    static constexpr std::uint8_t signatureEnd = 0xFF;

    std::int32_t id = -1;
    // The codec library's handler, {23170F69-40C1-278A-1000-000110xx0000} with xx its number.
    GUID classId{};
    QString extension;
    QString mimeType;
    bool encryption = false;
    std::array<bool, MethodCount> methods{};
    std::array<bool, LevelCount> levels{};
    // 1 when an archive of the format holds exactly one compressed stream.
    std::int32_t singleFile = 0;
    std::array<std::uint8_t, 8> signature{};
};
