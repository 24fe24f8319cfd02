#include "ImagingCore/PMOInternal.h"

PMOInternal::~PMOInternal() = default;

void PMOInternal::apply(ZGeneralPixelMap**, ZIntRect*, ZGeneralPixelMap**, ZIntVector2&, ZIntVector2&, int) {}
