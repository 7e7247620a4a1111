#include "app/MainPage.h"

#include "app/Branding.h"

wxString BuildMainPage(const wxString& exeFolder) {
    const wxString& e = exeFolder;
    wxString page;
    page << L"<html><body link=#cc0000  alink=#cc0000  vlink=#cc0000 bgcolor=#eeeeee><meta charset=utf-8><br><h1><center>Тарвил</center></h1><br><br><center><table border=0><tr NOSAVE><td colspan=2 bgcolor=#FFCC33><center><b>"
         << branding::kCustomer
         << L"</b></center></td></tr><tr NOSAVE><td width=300 height=153 valign='center'><br><br><a href='learn'><img src='" << e
         << L"/files/button_learn.png'></a><br><br><font size='+2'>Этот режим предназначен для учебного тестирования.<br><br></font></td><td rowspan=3><img src='" << e
         << L"/files/main2.jpg'></td></tr><tr NOSAVE><td width=300 height=153 valign='center'><a href='exam'><img src='" << e
         << L"/files/button_exam.png'></a><font size='+2'><br><br>Этот режим предназначен для оценки Ваших знаний по программам подготовки спасателей Велтран России.</font></td></tr><tr NOSAVE><td width=300 valign='center'><a href='books'><img src='" << e
         << L"/files/button_books.png'></a><font size='+2'><br><br>В этом разделе содержатся законы,  нормативно-правовые документы, учебные материалы.</font></td></tr><tr><td colspan=2 bgcolor=#FFCC33><font color=#000000><b><center>"
         << branding::kRegionalBody
         << L"</center></b></font></td></tr></table></center></body></html>";
    return page;
}
