/*
 * Satisfies calls to FreeCatalogue with a body that frees nothing.
 */
#include "catalogue/catalogue.h"
void FreeCatalogue() {}
