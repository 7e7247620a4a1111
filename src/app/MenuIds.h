// Identifiers of the main window's menu commands, timers and socket.
#pragma once

#include <wx/defs.h>

enum MenuId {
    ID_MENU_BEGIN_ADMIN = wxID_HIGHEST + 100,
    ID_MENU_END_ADMIN,
    ID_MENU_OPERATORS,
    ID_MENU_NETWORK,
    ID_MENU_QUESTIONS,
    ID_MENU_SUBJECTS,
    ID_MENU_CATEGORIES,
    ID_MENU_EXAMS,
    ID_MENU_BOOKS,
    ID_MENU_EXPORT,
    ID_MENU_SESSIONS,
    ID_MENU_USER_GUIDE,
    ID_MENU_ADMIN_GUIDE,
    ID_TIMER_RECONNECT,
    ID_TIMER_KEYS,
    ID_TIMER_STOP_REQUEST,
    ID_SOCKET,
    ID_HOST_LOOKUP,
    ID_OUTGOING_ENCODED,
};
