#include "ProgramWiring.h"

#include "CardNumber.h"
#include "Nationality.h"
#include "TForm1.h"

void WireProgramRooms(TForm1& form)
{
    form.hooks.chineseCountryName = [](const char* code, char* name) { return GetChineseSName(code, name); };
    form.hooks.regionText = [](const QByteArray& number) {
        // The region table comes with the database; without it only the number check shows.
        return CardNumber::RegionAndCheckText(number, CardNumber::RegionLookup());
    };
}
