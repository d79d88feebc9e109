#include "sound/system/detail/SNDdriverbusy.h"

#include "platform/window/window.h"
#include "sound/include/SNDinclude.h"

namespace {

// The game's language numbers of the texts below.
enum : int32_t { kBusyEnglish = 1, kBusyGerman = 3, kBusyFrench = 4, kBusySpanish = 5, kBusyItalian = 6 };

struct BusyTexts {
    int32_t lLanguage;
    const char* szTitle;
    const char* szText;
};

// Windows-1252 bytes. The string pieces are split after each escape so that
// a following letter is not read as one more hex digit.
const BusyTexts g_a_stTexts[] = {
    {kBusyFrench, "Impossible de d\xe9" "marrer le pilote de la carte son",
     "[VESK] Le pilote de votre carte son est actuellement utilis\xe9" " par une autre application.\n"
     "Fermez toute application qui l'utilise et r\xe9" "essayez...\n"
     "Sans cela, vous n'aurez ni bruitages, ni musiques."},
    {kBusyGerman, "Soundkartentreiber kann nicht initialisiert werden",
     "[VESK] Die Soundkarte wird gerade von einer anderen Anwendung verwendet.\n"
     "Schlie\xdf" "en Sie alle Anwendungen, die die Soundkarte nutzen und versuchen Sie es erneut,\n"
     "andernfalls werden Sie keine Soundeffekte oder Musik h\xf6" "ren."},
    {kBusyItalian, "Impossibile inizializzare il drive audio",
     "[VESK] Il driver audio \xe8" " usato da un'altra applicazione.\n"
     "Chiudi le applicazioni che usano il driver audio e riprova.\n"
     "In caso contrario non potrai sentire musica ed effetti."},
    {kBusySpanish, "Imposible inicializar el controlador de sonido.",
     "[VESK] El controlador de sonido est\xe1" " siendo utilizado por otra aplicaci\xf3" "n.\n"
     "Cierra cualquier aplicaci\xf3" "n que est\xe9" " utilizando el controlador de sonido e int\xe9" "ntalo de "
     "nuevo.\n"
     "De lo contrario, no podr\xe1" "s escuchar ning\xfa" "n sonido o m\xfa" "sica."},
    {kBusyEnglish, "Cannot initialize Sound Driver",
     "[VESK] Your Sound-Driver is currently used by an other application.\n"
     "Close any application using your Sound-Driver and try again ...\n"
     "else you'll not be able to hear any sounds or musics."},
};

}  // namespace

void SND_fn_vGetSoundDriverBusyTexts(int32_t lLanguage, const char** pszTitle, const char** pszText) {
    const BusyTexts* pTexts = &g_a_stTexts[4];
    for (const BusyTexts& st : g_a_stTexts)
        if (st.lLanguage == lLanguage) pTexts = &st;
    *pszTitle = pTexts->szTitle;
    *pszText = pTexts->szText;
}

extern "C" int32_t SND_fn_iSoundDriverBusy() {
    const char* szTitle = nullptr;
    const char* szText = nullptr;
    SND_fn_vGetSoundDriverBusyTexts(SND_fn_rGetGameSoundLink().lLanguage, &szTitle, &szText);
    // Cancel is the default button: a headless run, with nobody to press
    // Retry, answers Cancel, so the renderer gives up on the device instead
    // of asking for ever.
    int lAnswer = MessageBoxA(nullptr, szText, szTitle, MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_TOPMOST);
    // 2 asks the renderer to try the device again; 3 gives it up. The box
    // offers no Abort, so 4 never comes back.
    return lAnswer == IDRETRY ? 2 : 3;
}
