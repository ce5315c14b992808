/*
 * Fills and reads the typed values exchanged with the codec library. Each setter clears the place
 * first and then sets the type and its payload; both clearing and string allocation go through
 * CodecLibrary, so that a string is freed by the side that allocated it. PropVariant ties one such
 * value to a scope.
 */
#include "propvariant.h"

#include "codeclibrary.h"

#include <cstring>

namespace propvalue {

void clear(PROPVARIANT &value)
{
    CodecLibrary::instance().clearValue(value);
}

void setBool(PROPVARIANT &value, bool on)
{
    clear(value);
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
}

void setUInt32(PROPVARIANT &value, std::uint32_t number)
{
    clear(value);
    value.vt = VT_UI4;
    value.ulVal = number;
}

void setUInt64(PROPVARIANT &value, std::uint64_t number)
{
    clear(value);
    value.vt = VT_UI8;
    value.uhVal = number;
}

void setFileTime(PROPVARIANT &value, std::uint64_t fileTime)
{
    clear(value);
    value.vt = VT_FILETIME;
    value.filetime.dwLowDateTime = std::uint32_t(fileTime);
    value.filetime.dwHighDateTime = std::uint32_t(fileTime >> 32);
}

bool setString(PROPVARIANT &value, const QString &text)
{
    clear(value);
    BSTR copy = CodecLibrary::instance().allocString(text);
    if (!copy)
        return false;
    // The type is set only once the string exists, so a failed allocation leaves an empty value
    // and not a VT_BSTR without text.
    value.vt = VT_BSTR;
    value.bstrVal = copy;
    return true;
}

std::uint64_t fileTimeOf(const PROPVARIANT &value)
{
    // Another type gives 0, which a caller cannot tell from a stored time of 0.
    if (value.vt != VT_FILETIME)
        return 0;
    return (std::uint64_t(value.filetime.dwHighDateTime) << 32) | value.filetime.dwLowDateTime;
}

} // namespace propvalue

PropVariant::PropVariant() noexcept
{
    // Zeroed directly, because clear would first look at the uninitialised type and might free a
    // garbage pointer.
    std::memset(&holder, 0, sizeof holder);
}

PropVariant::~PropVariant()
{
    clear();
}

QString PropVariant::toString() const
{
    if (holder.vt != VT_BSTR || !holder.bstrVal)
        return QString();
    // Sized exactly: the toolkit's own conversion keeps room for twice the units, which a long item
    // list would carry for good.
    const wchar_t *text = holder.bstrVal;
    // Characters above 0xFFFF need a surrogate pair: "A" followed by U+1F600 has length 2 but
    // takes 3 units.
    int units = 0;
    int length = 0;
    for (; text[length] != 0; ++length)
        units += std::uint32_t(text[length]) > 0xFFFF ? 2 : 1;
    QString result(units, Qt::Uninitialized);
    QChar *out = result.data();
    for (int i = 0; i < length; ++i) {
        const std::uint32_t code = std::uint32_t(text[i]);
        if (code > 0xFFFF) {
            *out++ = QChar(QChar::highSurrogate(code));
            *out++ = QChar(QChar::lowSurrogate(code));
        } else {
            *out++ = QChar(ushort(code));
        }
    }
    return result;
}
