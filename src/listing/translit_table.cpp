#include "listing/translit_table.h"

namespace listing {

// One row per sixteen input bytes, so that each row reads against the code
// page chart.
const unsigned char kTranslitTable[128] = {
    // 80h-8Fh  А Б В Г Д Е Ж З И Й К Л М Н О П
    'A', 'B', 'V', 'G', 'D', 'E', 'G', 'Z', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
    // 90h-9Fh  Р С Т У Ф Х Ц Ч Ш Щ Ъ Ы Ь Э Ю Я
    'R', 'S', 'T', 'U', 'F', 'H', 'C', '4', 'S', 'S', 'P', 'E', 'P', 'E', 'U', 'A',
    // A0h-AFh  а б в г д е ж з и й к л м н о п
    'a', 'b', 'v', 'g', 'd', 'e', 'g', 'z', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
    // B0h-BFh  shading and box drawing
    '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_',
    // C0h-CFh  box drawing
    '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_',
    // D0h-DFh  box drawing and blocks
    '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_', '_',
    // E0h-EFh  р с т у ф х ц ч ш щ ъ ы ь э ю я
    'r', 's', 't', 'u', 'f', 'h', 'c', '4', 's', 's', 'p', 'e', 'p', 'e', 'u', 'a',
    // F0h-F7h  Ё ё Є є Ї ї Ў ў, then F8h-FFh: degree, bullets, root, numero,
    // currency, black square, no-break space
    'E', 'e', 'E', 'e', 'I', 'i', 'Y', 'y', '_', '_', '_', '_', '_', '_', '_', '_',
};

}  // namespace listing
