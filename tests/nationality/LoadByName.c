/* Loads the nationality library by name, as a program that knows nothing of ours would, and checks
 * its one export. Built for Linux by ctest and for Windows by nationality/windows/check-windows.sh.
 * Usage: nationality-load-by-name <path of the library>. Exit code 0 when every check passed. */
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#endif

typedef int (*LookupFunction)(const char* code, char* name);

static LookupFunction lookup;
static int failures;

struct Case {
    const char* code;
    const char* name; /* GBK bytes; NULL when the code must not be found */
};

static const struct Case cases[] = {
    {"AFG", "\xB0\xA2\xB8\xBB\xBA\xB9"},         /* 阿富汗, first row */
    {"CHN", "\xD6\xD0\xB9\xFA"},                 /* 中国, the shortest name */
    {"GBR", "\xD3\xA2\xB9\xFA\xB9\xAB\xC3\xF1"}, /* 英国公民, a citizen category, not the country */
    {"GBN", "\xD3\xA2\xB9\xFA\xB9\xFA\xC3\xF1\xA3\xA8\xBA\xA3\xCD\xE2\xA3\xA9"}, /* 英国国民（海外） */
    {"NTZ", "\xD6\xD0\xC1\xA2\xC7\xF8"},                         /* 中立区, withdrawn from ISO 3166-1 */
    {"GNB", "\xBC\xB8\xC4\xDA\xD1\xC7\xA1\xAA\xB1\xC8\xC9\xDC"}, /* 几内亚—比绍 */
    /* 圣赫勒拿岛、阿森松岛和特里斯坦达库尼亚群岛, the longest name: 42 bytes */
    {"SHN", "\xCA\xA5\xBA\xD5\xC0\xD5\xC4\xC3\xB5\xBA\xA1\xA2\xB0\xA2\xC9\xAD\xCB\xC9\xB5\xBA\xBA\xCD\xCC\xD8"
            "\xC0\xEF\xCB\xB9\xCC\xB9\xB4\xEF\xBF\xE2\xC4\xE1\xD1\xC7\xC8\xBA\xB5\xBA"},
    {"ZWE", "\xBD\xF2\xB0\xCD\xB2\xBC\xCE\xA4"}, /* 津巴布韦, last row */
    /* exact, case-sensitive, whole-string comparison only */
    {"chn", NULL},
    {"CHN ", NULL},
    {" CHN", NULL},
    {"CHNX", NULL},
    {"CH", NULL},
    {"CN", NULL}, /* an alpha-2 code is no key */
    {"GB", NULL},
    {"XXX", NULL},
    {"", NULL},
    {"\xD6\xD0\xB9\xFA", NULL}, /* a name is no key either */
};
enum { CaseCount = sizeof cases / sizeof cases[0], BufferSize = 256, Fill = 0x5A };

static void fail(const char* code, const char* what)
{
    printf("FAIL %s: %s\n", code, what);
    ++failures;
}

/* Returns 1 when the case came out right: result, name bytes, and nothing else written. */
static int checkCase(const struct Case* c, int quiet)
{
    char buffer[BufferSize];
    memset(buffer, Fill, sizeof buffer);
    const int result = lookup(c->code, buffer);
    const size_t written = c->name ? strlen(c->name) + 1 : 0;
    int ok = result == (c->name ? 0 : -1);
    if (c->name && ok)
        ok = memcmp(buffer, c->name, written) == 0;
    for (size_t at = written; ok && at < sizeof buffer; ++at)
        ok = buffer[at] == (char)Fill;
    if (!ok && !quiet)
        fail(c->code, c->name ? "wrong result or name, or written past the terminator" : "found, or buffer touched");
    return ok;
}

#if defined(_WIN32)
static DWORD WINAPI hammer(LPVOID mismatches)
#else
static void* hammer(void* mismatches)
#endif
{
    for (int round = 0; round < 20000; ++round)
        if (!checkCase(&cases[round % CaseCount], 1))
            ++*(int*)mismatches;
    return 0;
}

/* Several threads at once: the function keeps no state, so every call must still come out right. */
static void checkThreads(void)
{
    enum { Threads = 4 };
    int mismatches[Threads] = {0};
#if defined(_WIN32)
    HANDLE threads[Threads];
    for (int t = 0; t < Threads; ++t)
        threads[t] = CreateThread(NULL, 0, hammer, &mismatches[t], 0, NULL);
    WaitForMultipleObjects(Threads, threads, TRUE, INFINITE);
    for (int t = 0; t < Threads; ++t)
        CloseHandle(threads[t]);
#else
    pthread_t threads[Threads];
    for (int t = 0; t < Threads; ++t)
        pthread_create(&threads[t], NULL, hammer, &mismatches[t]);
    for (int t = 0; t < Threads; ++t)
        pthread_join(threads[t], NULL);
#endif
    for (int t = 0; t < Threads; ++t)
        if (mismatches[t] != 0)
            fail("threads", "a call went wrong while others ran");
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        printf("usage: %s <library>\n", argv[0]);
        return 2;
    }
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(argv[1]);
    if (library)
        lookup = (LookupFunction)(void (*)(void))GetProcAddress(library, "GetChineseSName");
#else
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library)
        *(void**)&lookup = dlsym(library, "GetChineseSName");
#endif
    if (!library || !lookup) {
        printf("FAIL: cannot load GetChineseSName from %s\n", argv[1]);
        return 1;
    }

    for (int i = 0; i < CaseCount; ++i)
        checkCase(&cases[i], 0);

    /* null pointers are refused instead of crashing the caller */
    char buffer[BufferSize];
    memset(buffer, Fill, sizeof buffer);
    if (lookup(NULL, buffer) != -1 || buffer[0] != (char)Fill)
        fail("(null code)", "not refused");
    if (lookup("CHN", NULL) != -1)
        fail("(null buffer)", "not refused");

    checkThreads();

#if defined(_WIN32)
    FreeLibrary(library);
#else
    dlclose(library);
#endif
    printf("%s: %d failure(s)\n", failures ? "FAIL" : "PASS", failures);
    return failures ? 1 : 0;
}
