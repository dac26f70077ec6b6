#include "Nationality.h"

#include "CountryTable.h"

#include <string.h>

#if defined(_WIN32)
#include <windows.h>

/* Load and unload need nothing: the table is constant data. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
#endif

int GetChineseSName(const char* code, char* name)
{
    /* A null pointer would crash the caller's process; it is simply not a known code. */
    if (code == NULL || name == NULL)
        return -1;
    for (int row = 0; row < COUNTRY_TABLE_ROWS; ++row) {
        /* exact bytes up to and including the terminator: no trimming, no case folding */
        if (strcmp(CountryTable[row].alpha3, code) == 0) {
            const char* found = CountryTable[row].name;
            memcpy(name, found, strlen(found) + 1);
            return 0;
        }
    }
    return -1;
}
