#include "access/AdminGuard.h"

#include "engine/CEngine.h"

#include <wx/intl.h>

#include <algorithm>

namespace guard {

namespace {
bool IsLoggedIn(wxWindow* parent) {
    CEngine& engine = CEngine::Get();
    if (engine.m_operator.isLoggedIn)
        return true;
    engine.ShowMessage(parent, _(L"Режим администрирования не активирован"), _(L"Внимание"), 0);
    return false;
}
}  // namespace

bool HasPermit(wxWindow* parent, const std::string& permit) {
    if (!IsLoggedIn(parent))
        return false;
    const OperatorRecord& op = CEngine::Get().m_operator;
    if (op.isMain || std::find(op.permitList.begin(), op.permitList.end(), permit) !=
                         op.permitList.end())
        return true;
    CEngine::Get().ShowMessage(parent, _(L"Данная операция не доступна - отказано в доступе"),
                               _(L"Внимание"), 0);
    return false;
}

bool IsMainAdministrator(wxWindow* parent) {
    if (!IsLoggedIn(parent))
        return false;
    if (CEngine::Get().m_operator.isMain)
        return true;
    CEngine::Get().ShowMessage(parent,
                               _(L"Данная операция доступна только для главного администратора"),
                               _(L"Внимание"), 0);
    return false;
}

}  // namespace guard
