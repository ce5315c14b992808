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

// The program's own format, which needs no codec library.
constexpr std::int32_t qzFormatId = 7;

// The class id of the codec library's handler with the given number.
GUID codecHandlerClassId(std::uint8_t handler);
