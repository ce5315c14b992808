#include "archiveformats.h"

namespace {

// Flags count by position: {N, Y, Y, Y, Y, Y} as the methods of zip refuses LZMA2 and takes the
// other five.
constexpr bool Y = true;
constexpr bool N = false;
// Bytes after this marker are never compared, so the zeros behind it are only filling. A signature
// cannot contain the marker's value as a byte of its own.
constexpr std::uint8_t End = ArchiveFormat::signatureEnd;

// Methods and levels are both arrays of six flags, so the compiler accepts them in the wrong
// order; keep methods first in each row.
ArchiveFormat formatRow(std::int32_t id, std::uint8_t handler, const char *extension, const char *mimeType,
                        bool encryption, std::array<bool, ArchiveFormat::MethodCount> methods,
                        std::array<bool, ArchiveFormat::LevelCount> levels, std::int32_t singleFile,
                        std::array<std::uint8_t, 8> signature)
{
    ArchiveFormat format;
    format.id = id;
    format.classId = codecHandlerClassId(handler);
    format.extension = QLatin1String(extension);
    format.mimeType = QLatin1String(mimeType);
    format.encryption = encryption;
    format.methods = methods;
    format.levels = levels;
    format.singleFile = singleFile;
    format.signature = signature;
    return format;
}

} // namespace

bool isCompoundTarFormat(std::int32_t id)
{
    return id >= tarXzFormatId && id <= tarGzFormatId;
}

bool isAssociationRow(std::int32_t id)
{
    return !isCompoundTarFormat(id) && id != rarFormatId;
}

GUID codecHandlerClassId(std::uint8_t handler)
{
    // The handler is the sixth of the eight trailing bytes: 0x07 gives
    // {23170F69-40C1-278A-1000-000110070000}.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, handler, 0x00, 0x00}};
}

// Methods: LZMA2, LZMA, PPMd, BZip2, Deflate, Deflate64. Levels: Store, Fastest, Fast, Normal, Maximum,
// Ultra. "qz" and the compound tar rows carry zip's handler and signature: detection finds zip first, and the
// engine knows those formats by their paths.
const std::array<ArchiveFormat, 13> archiveFormats = {{
    formatRow(0, 0x07, "7z", "application/x-7z-compressed", Y, {Y, Y, Y, Y, N, N}, {Y, Y, Y, Y, Y, Y}, 0,
              {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, End, 0}),
    formatRow(1, 0x02, "bz2", "application/x-bzip2", N, {N, N, N, Y, N, N}, {N, Y, Y, Y, Y, Y}, 1,
              {0x42, 0x5A, 0x68, End, 0, 0, 0, 0}),
    formatRow(2, 0xEF, "gz", "application/x-gzip", N, {N, N, N, N, Y, N}, {N, Y, N, Y, Y, Y}, 1,
              {0x1F, 0x8B, End, 0, 0, 0, 0, 0}),
    formatRow(3, 0xEE, "tar", "application/x-tar", N, {N, N, N, N, N, N}, {Y, N, N, N, N, N}, 0,
              {End, 0, 0, 0, 0, 0, 0, 0}),
    formatRow(4, 0xE6, "wim", "application/x-ms-wim", N, {N, N, N, N, N, N}, {Y, N, N, N, N, N}, 0,
              {0x4D, 0x53, 0x57, 0x49, 0x4D, End, 0, 0}),
    formatRow(5, 0x0C, "xz", "application/x-xz", N, {Y, N, N, N, N, N}, {N, Y, Y, Y, Y, Y}, 1,
              {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00, 0x00, End}),
    formatRow(6, 0x01, "zip", "application/zip", Y, {N, Y, Y, Y, Y, Y}, {Y, Y, Y, Y, Y, Y}, 0,
              {0x50, 0x4B, End, 0, 0, 0, 0, 0}),
    formatRow(7, 0x01, "qz", "application/qz", Y, {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0,
              {0x50, 0x4B, End, 0, 0, 0, 0, 0}),
    formatRow(8, 0x01, "tar.xz", "application/x-xz", N, {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0,
              {0x50, 0x4B, End, 0, 0, 0, 0, 0}),
    formatRow(9, 0x01, "tar.bz2", "application/x-bzip2", N, {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0,
              {0x50, 0x4B, End, 0, 0, 0, 0, 0}),
    formatRow(10, 0x01, "tar.gz", "application/x-gzip", N, {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0,
              {0x50, 0x4B, End, 0, 0, 0, 0, 0}),
    // The newer RAR layout, the one signature that fills all 8 bytes.
    formatRow(11, 0xCC, "rar", "application/x-rar-compressed", N, {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0,
              {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00}),
    formatRow(12, 0x03, "rar", "application/x-rar-compressed", N, {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0,
              {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, End}),
}};

// Shorter than archiveFormats: ids 11 and 12 have no name here, so an id must be checked against
// this size before it is used as an index.
const std::array<QString, 11> archiveTypeNames = {
    QStringLiteral("7z"),     QStringLiteral("bzip2"),   QStringLiteral("gzip"),   QStringLiteral("tar"),
    QStringLiteral("wim"),    QStringLiteral("xz"),      QStringLiteral("zip"),    QStringLiteral("qz"),
    QStringLiteral("tar.xz"), QStringLiteral("tar.bz2"), QStringLiteral("tar.gz"),
};

// The order must follow ArchiveFormat::Method. The size comes from MethodCount, so a method added
// there without a name here compiles and leaves an empty string at the end.
const std::array<QString, ArchiveFormat::MethodCount> compressionMethodNames = {
    QStringLiteral("LZMA2"), QStringLiteral("LZMA"),    QStringLiteral("PPMD"),
    QStringLiteral("BZIP2"), QStringLiteral("DEFLATE"), QStringLiteral("DEFLATE64"),
};

const std::array<MethodChoice, ArchiveFormat::MethodCount> methodChoices = {{
    {ArchiveFormat::Deflate, "Deflate"},
    {ArchiveFormat::Deflate64, "Deflate64"},
    {ArchiveFormat::Lzma2, "LZMA2"},
    {ArchiveFormat::Lzma, "LZMA"},
    {ArchiveFormat::Ppmd, "PPMd"},
    {ArchiveFormat::Bzip2, "BZip2"},
}};

int firstOfferedMethod(int formatId, int fallback)
{
    if (formatId < 0 || formatId >= int(archiveFormats.size()))
        return fallback;
    const ArchiveFormat &format = archiveFormats.at(size_t(formatId));
    for (const MethodChoice &choice : methodChoices) {
        if (format.methods[choice.method])
            return int(choice.method);
    }
    return fallback;
}
