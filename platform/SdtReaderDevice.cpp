/*
 * Adapts the reader library to ReaderDevice: load loads the library file and binds its function
 * table, returning a device only when both succeed, and each method forwards to the bound
 * function. Calls whose library signature carries the open-by-itself flag get PortKeptOpen
 * appended; the port open and close and the baud calls have no flag and pass straight through.
 */
#include "SdtReaderDevice.h"

namespace {
// 0 tells the library not to open and close the port around each call; the program opens it with
// openPort and closes it with closePort.
constexpr int32_t PortKeptOpen = 0;  // we open the port once and keep it open while reading
}

std::unique_ptr<SdtReaderDevice> SdtReaderDevice::load(QString* error)
{
    // The constructor is private, hence new rather than std::make_unique.
    std::unique_ptr<SdtReaderDevice> device(new SdtReaderDevice);
    // A failed load skips bind; either failure drops the device and returns nullptr, with error
    // naming the file or the missing function.
    if (!device->m_library.load(QStringLiteral("sdtapi"), error) ||
        !SdtApi::bind(device->m_library, &device->m_api, error))
        return nullptr;
    return device;
}

int32_t SdtReaderDevice::openPort(int32_t port)
{
    return m_api.openPort(port);
}

int32_t SdtReaderDevice::closePort(int32_t port)
{
    return m_api.closePort(port);
}

int32_t SdtReaderDevice::getSamStatus(int32_t port)
{
    return m_api.getSamStatus(port, PortKeptOpen);
}

int32_t SdtReaderDevice::startFindIdCard(int32_t port, unsigned char* scratch16)
{
    return m_api.startFindIdCard(port, scratch16, PortKeptOpen);
}

int32_t SdtReaderDevice::selectIdCard(int32_t port, unsigned char* scratch16)
{
    return m_api.selectIdCard(port, scratch16, PortKeptOpen);
}

int32_t SdtReaderDevice::readBaseMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                                     uint32_t* photoLen)
{
    return m_api.readBaseMsg(port, text, textLen, photo, photoLen, PortKeptOpen);
}

int32_t SdtReaderDevice::readBaseFpMsg(int32_t port, unsigned char* text, uint32_t* textLen, unsigned char* photo,
                                       uint32_t* photoLen, unsigned char* fp, uint32_t* fpLen)
{
    return m_api.readBaseFpMsg(port, text, textLen, photo, photoLen, fp, fpLen, PortKeptOpen);
}

int32_t SdtReaderDevice::readNewAppMsg(int32_t port, unsigned char* buffer, uint32_t* length)
{
    return m_api.readNewAppMsg(port, buffer, length, PortKeptOpen);
}

int32_t SdtReaderDevice::getSamId(int32_t port, unsigned char* id16)
{
    return m_api.getSamId(port, id16, PortKeptOpen);
}

int32_t SdtReaderDevice::getComBaud(int32_t port, uint32_t* baud)
{
    return m_api.getComBaud(port, baud);
}

int32_t SdtReaderDevice::setComBaud(int32_t port, uint32_t current, uint32_t wanted)
{
    return m_api.setComBaud(port, current, wanted);
}
