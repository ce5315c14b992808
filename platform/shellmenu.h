#pragma once

#include "shellinterfaces.h"

// Menus as the shell hands them to an extension: a handle is the address of a node of an in-memory
// tree. The module and the program that loads it each link their own copy of this code, so
// everything lives in the nodes themselves.
//
// A node is never freed while the process runs. A destroyed node keeps only its state: every call on
// it fails as a call on a stale handle does (FALSE, -1 or null), and is counted in the node, so a
// stale handle is caught and never read as freed memory.
namespace shell {

HMENU CreatePopupMenu() noexcept;
// Destroys the menu together with the popups it holds.
BOOL DestroyMenu(HMENU menu) noexcept;
BOOL IsMenu(HMENU menu) noexcept;
// Only by position (MF_BYPOSITION); a position past the end appends. The text is copied. With
// MF_POPUP, item is the popup's handle: a popup lives in one menu at a time and never inside itself.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR item, const WCHAR *text) noexcept;
// -1 for a stale handle.
int GetMenuItemCount(HMENU menu) noexcept;
// The item's id; -1 for a popup item, a position out of range or a stale handle.
UINT GetMenuItemID(HMENU menu, int position) noexcept;
HMENU GetSubMenu(HMENU menu, int position) noexcept;
// The item's text by position (MF_BYPOSITION) or by id: with a null buffer its length, otherwise at
// most cchMax - 1 units and a zero, answering the number of units copied; 0 when there is no item.
int GetMenuStringW(HMENU menu, UINT item, WCHAR *buffer, int cchMax, UINT flags) noexcept;

// How many calls have been made on the node after it was destroyed.
int menuStaleCallCount(HMENU menu) noexcept;

} // namespace shell
