/*
 * Resolves the reader library's and the photo decoder's exports by name into their function
 * tables, all or nothing.
 */
#include "SdtApi.h"

#include "SharedLibrary.h"

#include <QString>

bool SdtApi::bind(const SharedLibrary& library, SdtApi* api, QString* error)
{
    // Binding into a local table means a failure leaves api all null rather than half filled; the
    // && chain stops at the first missing name.
    SdtApi t;
    const bool ok = library.resolveInto("SDT_OpenPort", &t.openPort, error) &&
                    library.resolveInto("SDT_ClosePort", &t.closePort, error) &&
                    library.resolveInto("SDT_GetSAMStatus", &t.getSamStatus, error) &&
                    library.resolveInto("SDT_StartFindIDCard", &t.startFindIdCard, error) &&
                    library.resolveInto("SDT_SelectIDCard", &t.selectIdCard, error) &&
                    library.resolveInto("SDT_ReadBaseMsg", &t.readBaseMsg, error) &&
                    library.resolveInto("SDT_ReadBaseFPMsg", &t.readBaseFpMsg, error) &&
                    library.resolveInto("SDT_ReadNewAppMsg", &t.readNewAppMsg, error) &&
                    library.resolveInto("SDT_GetSAMID", &t.getSamId, error) &&
                    library.resolveInto("SDT_GetCOMBaud", &t.getComBaud, error) &&
                    library.resolveInto("SDT_SetCOMBaud", &t.setComBaud, error);
    *api = ok ? t : SdtApi();
    return ok;
}

bool WltRsApi::bind(const SharedLibrary& library, WltRsApi* api, QString* error)
{
    WltRsApi t;
    // The decoder table has one entry, so either GetBmp resolves or the table is reset empty.
    const bool ok = library.resolveInto("GetBmp", &t.getBmp, error);
    *api = ok ? t : WltRsApi();
    return ok;
}
