#include "fileassociationhooks.h"

namespace {

struct Hooks
{
    RegisteredFormatsReader reader;
    RegisteredFormatsWriter writer;
};

Hooks &hooks()
{
    static Hooks installed;
    return installed;
}

} // namespace

void setFileAssociationHooks(RegisteredFormatsReader reader, RegisteredFormatsWriter writer)
{
    hooks() = Hooks{std::move(reader), std::move(writer)};
}

QList<int> associatedFormats()
{
    return hooks().reader ? hooks().reader() : QList<int>();
}

void associateFormats(const QList<int> &formatIds)
{
    if (hooks().writer)
        hooks().writer(formatIds);
}
