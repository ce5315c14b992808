// A stand-in for the codec library whose interface type is 1: vtables of another shape, which the
// program must refuse before it resolves or calls anything else.
#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) std::int32_t GetModuleProp(std::uint32_t propId,
                                                                             void *value)
{
    // VT_UI4 (19) with the value 1, laid out as a 16-byte property value.
    unsigned char *bytes = static_cast<unsigned char *>(value);
    std::memset(bytes, 0, 16);
    const std::uint16_t vt = 19;
    std::memcpy(bytes, &vt, sizeof vt);
    const std::uint32_t interfaceType = propId == 0 ? 1 : 0;
    std::memcpy(bytes + 8, &interfaceType, sizeof interfaceType);
    return 0;
}
