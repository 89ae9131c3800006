#include "frame/AbaasGlobals.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>

namespace tamme {

TdmAbaas* dmAbaas = nullptr;

QString ProgrammiSisemineNimi;
std::atomic<bool>& VaikneRezhiim = platform::silentMode;
std::atomic<bool> Katkestatud{false};
std::atomic<bool> KoopiaLubatud{false};
std::atomic<bool> UuendaValjumisel{false};
std::atomic<bool> KaivitajaRezhiim{false};
QString TeenuseNimi;
QString ProgrammiKaust;
QString UuendajaFail;
std::atomic<int> ProtsessiId{0};
log::ILogiPtr PohiLogija;

std::atomic<int> ParooliTeavitusePaevad{7};
QString KaivitamisePrivileeg;

std::atomic<bool> LopetamineSoovitud{false};

void SooviLopetamist()
{
    LopetamineSoovitud = true;
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

}  // namespace tamme
