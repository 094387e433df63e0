// Image files made on demand: icons, bars, legend boxes.
#ifndef QUORVEL_GRAPHS_IMAGE_FILES_H
#define QUORVEL_GRAPHS_IMAGE_FILES_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

void CreateImage_E(GlobalsStruct& gs, ConfigStruct& cs, const sstring& imageName);
// Loads the bar images for later bar images.
void GetBarInfo_E(GlobalsStruct& gs, ConfigStruct& cs);

#endif
