#include "sound/system/SNDdriverbusy.h"

namespace {

struct BusyTexts {
    int32_t lLanguage;
    const char* szTitle;
    const char* szText;
};

// The game's language ids: 3 German, 4 French, 5 Spanish, 6 Italian; English
// for any other.
const BusyTexts g_a_stTexts[] = {
    {4, "Impossible de d\xc3\xa9marrer le pilote de la carte son",
     "[VESK] Le pilote de votre carte son est actuellement utilis\xc3\xa9 par une autre application.\n"
     "Fermez toute application qui l'utilise et r\xc3\xa9"
     "essayez...\n"
     "Sans cela, vous n'aurez ni bruitages, ni musiques."},
    {3, "Soundkartentreiber kann nicht initialisiert werden",
     "[VESK] Die Soundkarte wird gerade von einer anderen Anwendung verwendet.\n"
     "Schlie\xc3\x9f"
     "en Sie alle Anwendungen, die die Soundkarte nutzen und versuchen Sie es erneut,\n"
     "andernfalls werden Sie keine Soundeffekte oder Musik h\xc3\xb6ren."},
    {6, "Impossibile inizializzare il drive audio",
     "[VESK] Il driver audio \xc3\xa8 usato da un'altra applicazione.\n"
     "Chiudi le applicazioni che usano il driver audio e riprova.\n"
     "In caso contrario non potrai sentire musica ed effetti."},
    {5, "Imposible inicializar el controlador de sonido.",
     "[VESK] El controlador de sonido est\xc3\xa1 siendo utilizado por otra aplicaci\xc3\xb3n.\n"
     "Cierra cualquier aplicaci\xc3\xb3n que est\xc3\xa9 utilizando el controlador de sonido e int\xc3\xa9ntalo de "
     "nuevo.\n"
     "De lo contrario, no podr\xc3\xa1s escuchar ning\xc3\xban sonido o m\xc3\xbasica."},
    {1, "Cannot initialize Sound Driver",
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

#include "engine/DBG/DBG.h"
#include "engine/text/LOC_Language.h"
#include "sound/include/SNDfile.h"

extern "C" int32_t SND_fn_iSoundDriverBusy() {
    const char* szTitle = nullptr;
    const char* szText = nullptr;
    SND_fn_vGetSoundDriverBusyTexts(LOC_fn_lGetLanguage(), &szTitle, &szText);
    // This build has no desktop to show a box on and nobody to press Retry:
    // the box is printed on the error channel and answered with Cancel, so
    // the renderer gives up on the device instead of asking for ever.
    DBG_fn_vError("%s\n%s", szTitle, szText);
    return 3;
}
