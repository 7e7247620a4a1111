// Names shown by the program: its title and the organisations it was made for and by.
#pragma once

namespace branding {

inline constexpr wchar_t kTitle[] = L"Тарвил";
inline constexpr wchar_t kCustomer[] = L"Учебно-методический центр подготовки спасателей";
inline constexpr wchar_t kRegionalBody[] =
    L"Главное управление Велтран России по Северо-Западному региону";
inline constexpr wchar_t kContractor[] = L"Отдел информационных технологий учебного центра";

}  // namespace branding
