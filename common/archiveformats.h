#pragma once

#include "archiveformat.h"

#include <QString>

#include <array>
#include <cstdint>

// The formats, indexed by format id. The ids are carried in settings, dialogs and jobs: the rows never
// move. Iteration in row order is the order of detection and of every list built from the table.
extern const std::array<ArchiveFormat, 13> archiveFormats;

// Short type names of the formats the compress dialog offers, indexed by format id 0 to 10.
extern const std::array<QString, 11> archiveTypeNames;

// The method names handed to the codec library, indexed like ArchiveFormat::methods.
extern const std::array<QString, ArchiveFormat::MethodCount> compressionMethodNames;

// One method as the compress dialog offers it: its index and the name it shows.
struct MethodChoice
{
    ArchiveFormat::Method method;
    const char *text;
};
// The methods in the order the compress dialog offers them; a format offers those its row marks.
extern const std::array<MethodChoice, ArchiveFormat::MethodCount> methodChoices;
// The method a job of the format gets when nobody chooses: the first that the compress dialog offers
// for it (Deflate for zip, LZMA2 for 7z), or fallback when the format offers none or the id is no row.
int firstOfferedMethod(int formatId, int fallback);

// The format ids: the rows of archiveFormats.
enum ArchiveFormatId : std::int32_t
{
    sevenZipFormatId = 0,
    bzip2FormatId = 1,
    gzipFormatId = 2,
    tarFormatId = 3,
    wimFormatId = 4,
    xzFormatId = 5,
    zipFormatId = 6,
    // The program's own format, which needs no codec library.
    qzFormatId = 7,
    // The tar compounds, written and read in two stages.
    tarXzFormatId = 8,
    tarBz2FormatId = 9,
    tarGzFormatId = 10,
    rar5FormatId = 11,
    rarFormatId = 12,
};

// The tar compounds share their MIME types with the single-stream formats: they are never associated.
bool isCompoundTarFormat(std::int32_t id);
// The rows that a file association covers: not the compounds, and not row 12, whose ".rar" row 11
// covers.
bool isAssociationRow(std::int32_t id);

// The class id of the codec library's handler with the given number.
GUID codecHandlerClassId(std::uint8_t handler);
