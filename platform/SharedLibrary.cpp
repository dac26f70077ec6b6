/*
 * Finds, opens and closes one outside library and looks up its functions, writing each failure as
 * a message into the caller's optional error string. fileFor picks the file, load opens it after
 * releasing any earlier one, resolve reads exports from the open handle, and unload, also run by
 * the destructor, releases it. m_handle and m_fileName are set and cleared together.
 */
#include "SharedLibrary.h"

#include "ProgramFolder.h"

#include <QFileInfo>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {
// Callers pass nullptr when they do not want the message.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

#if defined(_WIN32)
QString systemReason()
{
    return QStringLiteral("error %1").arg(GetLastError());
}
#else
QString systemReason()
{
    const char* reason = dlerror();
    return reason ? QString::fromLocal8Bit(reason) : QString();
}
#endif
}  // namespace

SharedLibrary::~SharedLibrary()
{
    unload();
}

QString SharedLibrary::fileFor(const QString& baseName)
{
#if defined(_WIN32)
    const QString name = baseName + QStringLiteral(".dll");
#else
    const QString name = QStringLiteral("lib") + baseName + QStringLiteral(".so");
#endif
    const QStringList folders = ProgramFolder::libraryFolders();
    for (const QString& folder : folders) {
        const QString file = folder + QLatin1Char('/') + name;
        if (QFileInfo(file).isFile())
            return file;
    }
    // When no folder has the file, the first folder's path is returned, so load reports that path
    // as not found.
    return folders.first() + QLatin1Char('/') + name;
}

bool SharedLibrary::load(const QString& baseName, QString* error)
{
    // Loading again first releases the library already held, so one object never keeps two
    // handles.
    unload();
    const QString file = fileFor(baseName);
    // A missing file gets its own plain message; the loader's text for it is cryptic.
    if (!QFileInfo(file).isFile()) {
        // The folders after the first are listed in the message, so the operator sees every place
        // that was searched.
        const QStringList others = ProgramFolder::libraryFolders().mid(1);
        setError(error, others.isEmpty()
                            ? QStringLiteral("%1 not found").arg(file)
                            : QStringLiteral("%1 not found (nor in %2)").arg(file, others.join(QLatin1String(", "))));
        return false;
    }
#if defined(_WIN32)
    m_handle = LoadLibraryW(reinterpret_cast<const wchar_t*>(file.utf16()));
#else
    // RTLD_NOW resolves every symbol at load, so a library with a missing dependency fails here
    // with dlerror's reason instead of later at a call. RTLD_LOCAL keeps its symbols away from
    // libraries loaded afterwards.
    m_handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (!m_handle) {
        setError(error, QStringLiteral("cannot load %1: %2").arg(file, systemReason()));
        return false;
    }
    m_fileName = file;
    return true;
}

void* SharedLibrary::resolve(const char* symbol, QString* error) const
{
    if (!m_handle) {
        setError(error, QStringLiteral("%1: no library loaded").arg(QLatin1String(symbol)));
        return nullptr;
    }
#if defined(_WIN32)
    void* p = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), symbol));
#else
    // Clears any error left by an earlier dl call, so a failure reported for this lookup is this
    // lookup's own.
    dlerror();
    void* p = dlsym(m_handle, symbol);
#endif
    if (!p)
        setError(error, QStringLiteral("function %1 missing from %2").arg(QLatin1String(symbol), m_fileName));
    return p;
}

void SharedLibrary::unload()
{
    if (!m_handle)
        return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(m_handle));
#else
    dlclose(m_handle);
#endif
    m_handle = nullptr;
    m_fileName.clear();
}
