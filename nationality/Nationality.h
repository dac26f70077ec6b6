#ifndef NATIONALITY_NATIONALITY_H
#define NATIONALITY_NATIONALITY_H

/* The nationality library's one export, bound by name from libnationality.so / nationality.dll. */

#if defined(_WIN32)
#if defined(NATIONALITY_BUILDING)
#define NATIONALITY_EXPORT __declspec(dllexport)
#else
#define NATIONALITY_EXPORT __declspec(dllimport)
#endif
#else
#define NATIONALITY_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Looks up a three-letter nationality code (exact, case-sensitive, NUL-terminated) and copies the
 * country's Chinese short name as GBK bytes with its terminator into @p name (at most 43 bytes,
 * nothing written after the terminator). Returns 0 when found, -1 otherwise; on -1 @p name is
 * left untouched, so a caller that zero-fills it first gets an empty name. Thread-safe, no state.
 */
NATIONALITY_EXPORT int GetChineseSName(const char* code, char* name);

/* What a caller that binds the function at run time declares. */
typedef int (*GetChineseSNameFunction)(const char* code, char* name);

#ifdef __cplusplus
}
#endif

#endif
