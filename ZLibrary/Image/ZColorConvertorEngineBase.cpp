/*
 * Defines the virtual destructor that lets ZColorConvertor's slot delete engines through the base.
 */
#include "ZLibrary/Image/ZColorConvertorEngineBase.h"

ZColorConvertorEngineBase::~ZColorConvertorEngineBase() = default;
