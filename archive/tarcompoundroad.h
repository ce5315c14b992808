#pragma once

#include "codecroad.h"

// tar.xz, tar.bz2 and tar.gz: two passes through the codec library. An extraction writes the inner tar
// with the outer pass and extracts it with the second; a compression writes a tar of the sources and
// then compresses that one file. Listing sees the outer stream, as one codec pass does.
class TarCompoundRoad : public CodecRoad
{
public:
    using CodecRoad::CodecRoad;

    void extract(const ExtractParams &job) override;
    void compress(CompressParams &job) override;

    void extractTarCompound(const ExtractParams &job);
    void compressTarCompound(CompressParams &job);
};
