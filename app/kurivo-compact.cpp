#include "kurivoapp.h"
#include "texts.h"
#include "skins.h"

int main(int argc, char **argv)
{
    // The compact phone's mail menu title ends in an ordinary blank.
    return keitai::RunKurivo(argc, argv, SetupCompactSkin, keitai::text::mailMenuTitleCompact(), "kurivo-compact");
}
