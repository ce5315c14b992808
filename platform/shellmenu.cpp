#include "shellmenu.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace shell {

struct MenuItem
{
    UINT id;
    std::u16string text;
    UINT flags;
    MenuNode *popup;
};

struct MenuNode
{
    bool alive = true;
    int staleCalls = 0;
    MenuNode *parent = nullptr;
    std::vector<MenuItem> items;
    // Every node this copy of the code made, so that none is ever unreachable.
    MenuNode *nextCreated = nullptr;
};

namespace {

constexpr UINT noItemId = 0xFFFFFFFFu;

std::atomic<MenuNode *> createdNodes{nullptr};

// A live node; a stale one has the call counted.
bool usable(HMENU menu)
{
    if (!menu)
        return false;
    if (!menu->alive) {
        ++menu->staleCalls;
        return false;
    }
    return true;
}

bool isWithin(const MenuNode *node, const MenuNode *ancestor)
{
    for (; node; node = node->parent) {
        if (node == ancestor)
            return true;
    }
    return false;
}

void destroyNode(MenuNode *node)
{
    for (MenuItem &item : node->items) {
        if (item.popup && item.popup->alive && item.popup->parent == node)
            destroyNode(item.popup);
    }
    node->alive = false;
    node->parent = nullptr;
    std::vector<MenuItem>().swap(node->items);
}

const MenuItem *itemAt(HMENU menu, int position)
{
    if (position < 0 || position >= int(menu->items.size()))
        return nullptr;
    return &menu->items[std::size_t(position)];
}

const MenuItem *itemWithId(HMENU menu, UINT id)
{
    for (const MenuItem &item : menu->items) {
        if (!item.popup && item.id == id)
            return &item;
    }
    return nullptr;
}

} // namespace

HMENU CreatePopupMenu() noexcept
{
    MenuNode *node = new (std::nothrow) MenuNode;
    if (!node)
        return nullptr;
    node->nextCreated = createdNodes.load();
    while (!createdNodes.compare_exchange_weak(node->nextCreated, node)) {
    }
    return node;
}

BOOL DestroyMenu(HMENU menu) noexcept
{
    if (!usable(menu))
        return 0;
    destroyNode(menu);
    return 1;
}

BOOL IsMenu(HMENU menu) noexcept
{
    return usable(menu) ? 1 : 0;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR item, const WCHAR *text) noexcept
{
    if (!usable(menu) || !(flags & MF_BYPOSITION))
        return 0;
    MenuNode *popup = nullptr;
    if (flags & MF_POPUP) {
        popup = reinterpret_cast<MenuNode *>(item);
        if (!usable(popup) || popup->parent || isWithin(menu, popup))
            return 0;
    }
    try {
        MenuItem entry{popup ? noItemId : UINT(item), text ? std::u16string(text) : std::u16string(),
                       flags & ~MF_BYPOSITION, popup};
        const std::size_t at = std::min<std::size_t>(position, menu->items.size());
        menu->items.insert(menu->items.begin() + std::ptrdiff_t(at), std::move(entry));
    } catch (...) {
        return 0;
    }
    if (popup)
        popup->parent = menu;
    return 1;
}

int GetMenuItemCount(HMENU menu) noexcept
{
    if (!usable(menu))
        return -1;
    return int(menu->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) noexcept
{
    if (!usable(menu))
        return noItemId;
    const MenuItem *item = itemAt(menu, position);
    return item ? item->id : noItemId;
}

HMENU GetSubMenu(HMENU menu, int position) noexcept
{
    if (!usable(menu))
        return nullptr;
    const MenuItem *item = itemAt(menu, position);
    return item ? item->popup : nullptr;
}

int GetMenuStringW(HMENU menu, UINT item, WCHAR *buffer, int cchMax, UINT flags) noexcept
{
    if (!usable(menu))
        return 0;
    const MenuItem *found = (flags & MF_BYPOSITION) ? itemAt(menu, int(item)) : itemWithId(menu, item);
    if (!found)
        return 0;
    const int length = int(found->text.size());
    if (!buffer)
        return length;
    if (cchMax <= 0)
        return 0;
    const int copied = std::min(length, cchMax - 1);
    found->text.copy(buffer, std::size_t(copied));
    buffer[copied] = u'\0';
    return copied;
}

int menuStaleCallCount(HMENU menu) noexcept
{
    return menu ? menu->staleCalls : 0;
}

} // namespace shell
