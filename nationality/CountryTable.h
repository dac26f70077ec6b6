#ifndef NATIONALITY_COUNTRYTABLE_H
#define NATIONALITY_COUNTRYTABLE_H

/* The library's whole knowledge: one constant table, never written, hidden from the export list. */

#ifdef __cplusplus
extern "C" {
#endif

enum { COUNTRY_TABLE_ROWS = 256, COUNTRY_NAME_WIDTH = 128, COUNTRY_CODE_WIDTH = 16 };

/* Fixed-width, zero-filled fields; every field is NUL-terminated. */
struct CountryRecord {
    char name[COUNTRY_NAME_WIDTH];   /* Chinese short name, GBK */
    char alpha2[COUNTRY_CODE_WIDTH]; /* carried along, looked up by nothing */
    char alpha3[COUNTRY_CODE_WIDTH]; /* the lookup key, unique over the table */
};

extern const struct CountryRecord CountryTable[COUNTRY_TABLE_ROWS];

#ifdef __cplusplus
}
#endif

#endif
