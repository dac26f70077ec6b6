/*
 * Binds the fingerprint library's exports into a table of function pointers and forwards each
 * FingerprintScanner call to the matching pointer, arguments and result unchanged (1 is Ok). load
 * creates the scanner, loads the library file and binds the table; it returns a scanner only when
 * both succeed. The library object is kept as a member beside the table it filled.
 */
#include "IdFprCapScanner.h"

#include <QString>

bool IdFprCapApi::bind(const SharedLibrary& library, IdFprCapApi* api, QString* error)
{
    // Resolving into a local table keeps api from ever holding a partial bind; on failure api is
    // reset to all nulls.
    IdFprCapApi t;
    // The && chain stops at the first export that does not resolve, so error names that one and
    // later names are not tried.
    const bool ok = library.resolveInto("LIVESCAN_Init", &t.init, error) &&
                    library.resolveInto("LIVESCAN_Close", &t.close, error) &&
                    library.resolveInto("LIVESCAN_GetFirmWareVersion", &t.getFirmWareVersion, error) &&
                    library.resolveInto("LIVESCAN_GetBright", &t.getBright, error) &&
                    library.resolveInto("LIVESCAN_GetContrast", &t.getContrast, error) &&
                    library.resolveInto("LIVESCAN_BeginCapture", &t.beginCapture, error) &&
                    library.resolveInto("LIVESCAN_EndCapture", &t.endCapture, error) &&
                    library.resolveInto("LIVESCAN_MatchCharFromSensor", &t.matchCharFromSensor, error) &&
                    library.resolveInto("LIVESCAN_GetFPBmpData", &t.getFpBmpData, error) &&
                    library.resolveInto("LIVESCAN_GetErrorInfo", &t.getErrorInfo, error);
    *api = ok ? t : IdFprCapApi();
    return ok;
}

std::unique_ptr<IdFprCapScanner> IdFprCapScanner::load(QString* error)
{
    // The constructor is private, so std::make_unique cannot reach it and new is used here, inside
    // the class.
    std::unique_ptr<IdFprCapScanner> scanner(new IdFprCapScanner);
    // A failed load skips bind; either failure returns nullptr, and the unique_ptr destroys the
    // half-built scanner.
    if (!scanner->m_library.load(QStringLiteral("ID_FprCap"), error) ||
        !IdFprCapApi::bind(scanner->m_library, &scanner->m_api, error))
        return nullptr;
    return scanner;
}

int32_t IdFprCapScanner::init()
{
    // Like every forwarder below, this calls the bound pointer directly, so it needs a scanner
    // that load returned.
    return m_api.init();
}

int32_t IdFprCapScanner::close()
{
    return m_api.close();
}

int32_t IdFprCapScanner::getFirmWareVersion(char* buffer)
{
    return m_api.getFirmWareVersion(buffer);
}

int32_t IdFprCapScanner::getBright(int32_t channel, int32_t* bright)
{
    return m_api.getBright(channel, bright);
}

int32_t IdFprCapScanner::getContrast(int32_t channel, int32_t* contrast)
{
    return m_api.getContrast(channel, contrast);
}

int32_t IdFprCapScanner::beginCapture(int32_t channel)
{
    return m_api.beginCapture(channel);
}

int32_t IdFprCapScanner::endCapture(int32_t channel)
{
    return m_api.endCapture(channel);
}

int32_t IdFprCapScanner::matchCharFromSensor(const unsigned char* record512, int32_t* score)
{
    return m_api.matchCharFromSensor(record512, score);
}

int32_t IdFprCapScanner::getFpBmpData(int32_t channel, unsigned char* bmp)
{
    return m_api.getFpBmpData(channel, bmp);
}

int32_t IdFprCapScanner::getErrorInfo(int32_t code, char* text256)
{
    return m_api.getErrorInfo(code, text256);
}
