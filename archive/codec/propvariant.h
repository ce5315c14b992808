#pragma once

#include "comtypes.h"

#include <QString>

#include <cstdint>

// Writing into a value place: each first frees what the place holds through the library and
// zero-fills all 16 bytes, so no stale precision field or half of an old value is left.
namespace propvalue {

void clear(PROPVARIANT &value);
void setBool(PROPVARIANT &value, bool on);
// Numbers go out as VT_UI4; the library refuses wider types for most properties.
void setUInt32(PROPVARIANT &value, std::uint32_t number);
// Sizes only.
void setUInt64(PROPVARIANT &value, std::uint64_t number);
// Zero precision fields: the library then reads the full 100 ns value.
void setFileTime(PROPVARIANT &value, std::uint64_t fileTime);
// A string of the library's own; false (the place left empty) when none can be made.
bool setString(PROPVARIANT &value, const QString &text);

std::uint64_t fileTimeOf(const PROPVARIANT &value);

} // namespace propvalue

// Owns one value: cleared through the library on reuse and destruction. The library is handed only
// an emptied place (place()).
class PropVariant
{
public:
    PropVariant() noexcept;
    ~PropVariant();
    PropVariant(const PropVariant &) = delete;
    PropVariant &operator=(const PropVariant &) = delete;

    void clear() { propvalue::clear(holder); }
    // The emptied place for the library to write into.
    PROPVARIANT *place()
    {
        clear();
        return &holder;
    }
    const PROPVARIANT &value() const { return holder; }
    VARTYPE type() const { return holder.vt; }

    void setBool(bool on) { propvalue::setBool(holder, on); }
    void setUInt32(std::uint32_t number) { propvalue::setUInt32(holder, number); }
    void setUInt64(std::uint64_t number) { propvalue::setUInt64(holder, number); }
    void setFileTime(std::uint64_t fileTime) { propvalue::setFileTime(holder, fileTime); }
    bool setString(const QString &text) { return propvalue::setString(holder, text); }

    bool isEmpty() const { return holder.vt == VT_EMPTY; }
    // VT_BSTR as text; anything else empty.
    QString toString() const;
    bool toBool() const { return holder.vt == VT_BOOL && holder.boolVal != 0; }
    std::uint64_t fileTime() const { return propvalue::fileTimeOf(holder); }

private:
    PROPVARIANT holder;
};
