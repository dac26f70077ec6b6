#pragma once
#include <QString>

/// An outside library loaded by base name from the program folder: "lib<name>.so" on Linux,
/// "<name>.dll" on Windows, never from the system's search path. Unloaded when destroyed.
/// The folders of ProgramFolder::libraryFolders() are looked in after the program folder.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// The file that `load(baseName)` opens: the first folder that has it (the program folder's
    /// file when none has).
    static QString fileFor(const QString& baseName);

    /// Loads the library; false with the file and the system's reason in error.
    bool load(const QString& baseName, QString* error = nullptr);
    bool isLoaded() const { return m_handle != nullptr; }
    QString fileName() const { return m_fileName; }

    /// The address of an exported function, or nullptr with the function and file named in error.
    void* resolve(const char* symbol, QString* error = nullptr) const;

    template <typename Fn> bool resolveInto(const char* symbol, Fn* fn, QString* error) const
    {
        void* p = resolve(symbol, error);
        *fn = reinterpret_cast<Fn>(p);
        return p != nullptr;
    }

private:
    void unload();

    void* m_handle = nullptr;
    QString m_fileName;
};
