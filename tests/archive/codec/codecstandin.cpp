// Stand-ins for the codec library that the program must refuse before it resolves or calls anything
// else. Built twice: one answers interface type 1 (vtables of another shape); the other, built with
// TOMLIVAR_STANDIN_NO_MODULE_PROP, has no GetModuleProp at all. Both export a CreateObject that ends
// the process, so a loader that goes on to use either is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef TOMLIVAR_STANDIN_NO_MODULE_PROP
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
#endif

extern "C" __attribute__((visibility("default"))) std::int32_t CreateObject(const void *, const void *,
                                                                            void **)
{
    std::abort();
}
