#include "kurivoapp.h"
#include "texts.h"
#include "skins.h"

int main(int argc, char **argv)
{
    // The tall phone's mail menu title ends in an ideographic space.
    return keitai::RunKurivo(argc, argv, SetupTallSkin, keitai::text::mailMenuTitleTall(), "kurivo-tall");
}
